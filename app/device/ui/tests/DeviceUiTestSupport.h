#pragma once

// The one application of the device windows' tests, whichever test of the program comes first.
#include <QApplication>

// Font configuration keeps a cache it never frees; it is not ours to mend. Defined once, in the
// output sheet's tests.
extern "C" const char* __lsan_default_suppressions();

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "halvane_device_ui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals go before a static one would.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}
