#include "app/versionstore.h"

#include <QVariant>

#include "core/error.h"

namespace rankora {

namespace {

std::string keyName() {
    return kVersionKey;
}

}  // namespace

std::optional<QString> readStoredVersion() {
    const Settings settings;
    if (!settings.readable()) return std::nullopt;
    const QVariant value = settings.value(kVersionKey);
    if (!value.isValid()) return QString();
    if (value.typeId() != QMetaType::QString)
        throw Error("Invalid data type for '" + keyName() + "'");
    return value.toString();
}

void storeVersion(const QString& version) {
    Settings settings;
    if (!settings.write({{kVersionKey, version}}))
        throw Error("Failed to set data for '" + keyName() + "'");
}

}  // namespace rankora
