#include "app/versionstore.h"

#include <QCoreApplication>
#include <QVariant>

#include "core/error.h"

namespace rankora {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::VersionStore)
};

QString key() {
    return QString::fromLatin1(kVersionKey);
}

}  // namespace

std::optional<QString> readStoredVersion() {
    const Settings settings;
    if (!settings.readable()) return std::nullopt;
    const QVariant value = settings.value(kVersionKey);
    if (!value.isValid()) return QString();
    if (value.typeId() != QMetaType::QString)
        throw Error(Texts::tr("Invalid data type for '%1'").arg(key()).toStdString());
    return value.toString();
}

void storeVersion(const QString& version) {
    Settings settings;
    if (!settings.write({{kVersionKey, version}}))
        throw Error(Texts::tr("Failed to set data for '%1'").arg(key()).toStdString());
}

}  // namespace rankora
