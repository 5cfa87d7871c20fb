#pragma once

// The recording paint target of the picture check, and where the chart's pictures go.
#include "chart_test_support.h"
#include "tesk/ChartRecorder.h"

#include <filesystem>
#include <string>
#include <vector>

// The named pictures of the chart for a reader and for later comparison:
// <build>/screenshots/<name>.png.
inline std::filesystem::path ScreenshotFolder()
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR) / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}
