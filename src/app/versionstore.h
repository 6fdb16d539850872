#pragma once

#include <QString>
#include <optional>

// The one thing the program keeps between runs: the version of the program
// that ran last, as the text value "version" of
// QSettings("Velmor Research", "Rankora") (on Linux
// ~/.config/Velmor Research/Rankora.conf, on Windows the registry key
// HKEY_CURRENT_USER\Software\Velmor Research\Rankora).
namespace rankora {

inline constexpr const char* kSettingsOrganization = "Velmor Research";
inline constexpr const char* kSettingsApplication = "Rankora";
inline constexpr const char* kVersionKey = "version";

// The stored version; the empty text when none is stored, nothing when the
// settings cannot be read at all. A stored value that is not a text throws
// rankora::Error "Invalid data type for 'version'".
std::optional<QString> readStoredVersion();

// Stores the version; throws rankora::Error "Failed to set data for 'version'"
// when it cannot be written.
void storeVersion(const QString& version);

}  // namespace rankora
