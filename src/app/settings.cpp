#include "app/settings.h"

namespace rankora {

Settings::Settings()
    : store_(QString::fromLatin1(kSettingsOrganization),
             QString::fromLatin1(kSettingsApplication)) {}

bool Settings::readable() const {
    return store_.status() == QSettings::NoError;
}

QVariant Settings::value(const char* key) const {
    return store_.value(QString::fromLatin1(key));
}

bool Settings::write(std::initializer_list<std::pair<const char*, QVariant>> values) {
    if (!store_.isWritable()) return false;
    for (const auto& [key, value] : values) store_.setValue(QString::fromLatin1(key), value);
    store_.sync();
    return store_.status() == QSettings::NoError;
}

}  // namespace rankora
