#pragma once

// What the tests of the data-model controls share: the application and where pictures go.
#include <QApplication>
#include <QString>

#include <filesystem>

// Font configuration keeps a cache it never frees; it is not ours to mend. Defined once, in the
// tests of the combo.
extern "C" const char* __lsan_default_suppressions();

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "workspace_ui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals go before a static one would.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// <build>/screenshots/<name>.png.
inline QString ScreenshotFile(const char* name)
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return QString::fromStdString((folder / (std::string(name) + ".png")).string());
}
