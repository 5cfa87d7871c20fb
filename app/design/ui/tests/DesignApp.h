#pragma once

// The one application of the design windows' tests.
#include <QApplication>

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "design_ui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals go before a static one would.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}
