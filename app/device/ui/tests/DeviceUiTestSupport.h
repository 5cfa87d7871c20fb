#pragma once

// What the device windows' tests share: one application for every test file, and where the
// pictures go.
#include <QApplication>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>

// Font configuration keeps a cache it never frees while the application lives to the end; it
// is not ours to mend. Defined once, in the wizard's tests.
extern "C" const char* __lsan_default_suppressions();

inline QApplication& App()
{
    // A test file that made its own comes first.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "halvane_device_ui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals go before a static one would.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Saves <build>/screenshots/<name>.png.
inline bool SaveScreenshot(QWidget& widget, const std::string& name)
{
    App().processEvents();
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()));
}
