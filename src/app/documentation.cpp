#include "app/documentation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace rankora {

namespace {

QStringList candidates() {
    const QDir bin(QCoreApplication::applicationDirPath());
    return {QDir::cleanPath(bin.filePath(QStringLiteral("../share/doc/rankora/rankora.html"))),
            QDir::cleanPath(bin.filePath(QStringLiteral("doc/rankora.html")))};
}

}  // namespace

QString installedDocumentation() {
    for (const QString& file : candidates())
        if (QFileInfo(file).isFile()) return file;
    return {};
}

QString expectedDocumentationPlace() {
    return QDir::toNativeSeparators(candidates().front());
}

}  // namespace rankora
