#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

// What the program keeps between runs, all in one store:
// QSettings("Velmor Research", "Rankora") (on Linux
// ~/.config/Velmor Research/Rankora.conf, on Windows the registry key
// HKEY_CURRENT_USER\Software\Velmor Research\Rankora).
namespace rankora {

inline constexpr const char* kSettingsOrganization = "Velmor Research";
inline constexpr const char* kSettingsApplication = "Rankora";

// The keys of the store, every one the program uses.
namespace settingKey {
inline constexpr const char* kLastVersion = "version";       // the program that ran last
inline constexpr const char* kLink = "link/backend";         // the link: "files", "calc", "excel"
inline constexpr const char* kCalcConnection = "link/calc";  // soffice's --accept text
inline constexpr const char* kRecentWorkbooks = "recent/workbooks";  // newest first
inline constexpr const char* kTableGroups = "table/groups";          // "rows" or "columns"
inline constexpr const char* kTableEmptyCells = "table/emptyCells";  // "replace" or "drop"
inline constexpr const char* kWindowGeometry = "window/geometry";    // QWidget::saveGeometry()
inline constexpr const char* kWindowPage = "window/page";            // the page in front, from 0
}  // namespace settingKey

// The store, opened for as long as the object lives.
class Settings {
  public:
    Settings();

    // False when the store cannot be read at all (no access, a file that
    // cannot be parsed).
    bool readable() const;
    // A key's value; an invalid QVariant when none is stored.
    QVariant value(const char* key) const;
    QString text(const char* key) const { return value(key).toString(); }
    // Stores the values and writes them out at once; false when the store
    // cannot be written.
    bool write(std::initializer_list<std::pair<const char*, QVariant>> values);

  private:
    QSettings store_;
};

}  // namespace rankora
