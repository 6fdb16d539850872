#include "app/versionstore.h"

#include <QSettings>
#include <QVariant>

#include "core/error.h"

namespace rankora {

namespace {

QString key() {
    return QString::fromLatin1(kVersionKey);
}

}  // namespace

std::optional<QString> readStoredVersion() {
    const QSettings settings(QString::fromLatin1(kSettingsOrganization),
                             QString::fromLatin1(kSettingsApplication));
    if (settings.status() != QSettings::NoError) return std::nullopt;
    const QVariant value = settings.value(key());
    if (!value.isValid()) return QString();
    if (value.typeId() != QMetaType::QString)
        throw Error("Invalid data type for '" + key().toStdString() + "'");
    return value.toString();
}

void storeVersion(const QString& version) {
    QSettings settings(QString::fromLatin1(kSettingsOrganization),
                       QString::fromLatin1(kSettingsApplication));
    bool ok = settings.isWritable();
    if (ok) {
        settings.setValue(key(), version);
        settings.sync();
        ok = settings.status() == QSettings::NoError;
    }
    if (!ok) throw Error("Failed to set data for '" + key().toStdString() + "'");
}

}  // namespace rankora
