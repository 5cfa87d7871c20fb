// The program as it runs, its main window closed once the start-up is over: prints
// "closed <seconds>" on the monotonic clock the moment it asks the window to close, so that the
// script beside it times the close to the process's exit.
#include "halvane/ui/Program.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void CloseWhenShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
            std::printf("closed %.6f\n", Now());
            std::fflush(stdout);
            w->close();
            return;
        }
    }
    QTimer::singleShot(50, CloseWhenShown);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const char* delay = std::getenv("SHUTDOWN_CLOSE_AFTER_MS");
    QTimer::singleShot(delay ? std::atoi(delay) : 2000, CloseWhenShown);
    return RunHalvane(QApplication::arguments());
}
