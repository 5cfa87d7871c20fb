// Halvane: calibrates loudspeakers and rooms for the device.
#include "halvane/ui/Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    // Help and version need no display.
    if (AsksOnlyForText(arguments))
        return PrintCommandLineText(argc, argv);
    QApplication application(argc, argv);
    return RunHalvane(QApplication::arguments());
}
