// Halvane: calibrates loudspeakers and rooms for the device.
#include "halvane/ui/Program.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt ends the process with abort() when no window system can be reached; while the application
// object is being built that is the only fatal message there is, so say so and end as an error.
void NoDisplayHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler != nullptr)
            g_previousHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "halvane: no display could be opened (%s)\n",
                 text.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    // Help and version need no display.
    if (AsksOnlyForText(arguments))
        return PrintCommandLineText(argc, argv);
    g_previousHandler = qInstallMessageHandler(NoDisplayHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    return RunHalvane(QApplication::arguments());
}
