// Writes the program's picture as PNG files for installation:
//   rankora-icon OUTDIR SIZE...
// gives OUTDIR/rankora-SIZE.png for every size. Run by the build.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <cstdio>

#include "app/programpicture.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rankora-icon OUTDIR SIZE...\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "rankora-icon: cannot create %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "rankora-icon: '%s' is not a size from 8 to 1024\n", argv[i]);
            return 2;
        }
        const QString file = dir.filePath(QStringLiteral("rankora-%1.png").arg(size));
        if (!rankora::programPicture(size).save(file, "PNG")) {
            std::fprintf(stderr, "rankora-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
