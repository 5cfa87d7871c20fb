// Writes the program's icon at the pixel sizes the desktop looks for: halvane-<size>.png in the
// given folder.
#include "halvane/ui/Icon.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_icons FOLDER\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    for (int size : {48, 128, 256}) {
        const QString file = QString::fromLocal8Bit(argv[1]) + "/halvane-" +
                             QString::number(size) + ".png";
        if (!HalvaneIconImage(size).save(file)) {
            std::fprintf(stderr, "generate_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
