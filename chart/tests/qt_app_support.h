#pragma once

// The one application object the widget tests need (made once, whichever test asks first).
#include <QApplication>

#include <filesystem>

inline void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "Tesk_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// Pictures for a reader: <build>/chart/test_output.
inline std::filesystem::path TestOutputFolder()
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR) / ".." / "chart" / "test_output";
    std::filesystem::create_directories(folder);
    return folder;
}

// A first member (or base) for fixtures that hold widgets.
struct ApplicationGuard
{
    ApplicationGuard() { EnsureApplication(); }
};
