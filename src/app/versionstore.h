#pragma once

#include <QString>
#include <optional>

#include "app/settings.h"

// The version of the program that ran last, as the text value "version" of
// the settings (app/settings.h).
namespace rankora {

inline constexpr const char* kVersionKey = settingKey::kLastVersion;

// The stored version; the empty text when none is stored, nothing when the
// settings cannot be read at all. A stored value that is not a text throws
// rankora::Error "Invalid data type for 'version'".
std::optional<QString> readStoredVersion();

// Stores the version; throws rankora::Error "Failed to set data for 'version'"
// when it cannot be written.
void storeVersion(const QString& version);

}  // namespace rankora
