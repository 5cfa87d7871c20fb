// Halvane: calibrates loudspeakers and rooms for the device.
#include "halvane/gui/Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return RunHalvane(QApplication::arguments());
}
