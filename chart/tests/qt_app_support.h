#pragma once

// The application the widget tests need, and where their pictures go.
#include "chart_test_support.h"

#include <QApplication>

#include <filesystem>

// The test program's one application (deleted by the test environment at the end).
inline void EnsureApplication()
{
    if (QCoreApplication::instance() == nullptr)
        TestApp();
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
