#pragma once

// A speaker design document over a project made in place (DesignModelFixture.h), with a
// worker on the recording stand-in for Rindle whose passes the tests run themselves.
#include "DesignApp.h"
#include "DesignModelFixture.h"
#include "SpeakerFixture.h"

#include "design/ui/DesignFrame.h"
#include "design/ui/DesignSpkr.h"

#include <QApplication>

#include <filesystem>
#include <memory>

// <build>/screenshots/<name>.png.
inline QString ScreenshotFile(const std::string& name)
{
    const std::filesystem::path folder(SORVAN_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    return QString::fromStdString((folder / (name + ".png")).string());
}

class DesignUiFixture : public design_test::DesignModelFixture
{
protected:
    void SetUp() override
    {
        App();
        DesignModelFixture::SetUp();
        CDesignSpkr::SetWorkerFactory([this] {
            auto* made = new CDesignSpkrProcess(calls);
            workers.emplace_back(made);
            return made;
        });
        CDesignSpkr::SetWorkerStarter([](CDesignSpkrProcess&) {});
    }
    void TearDown() override
    {
        doc.reset();
        CDesignSpkr::SetWorkerFactory({});
        CDesignSpkr::SetWorkerStarter({});
        workers.clear();
        DesignModelFixture::TearDown();
    }

    // A design of the configuration with its fixed charts.
    CDesignSpkr& Open(LONG configId)
    {
        MakeDesign(configId);
        doc = std::make_unique<CDesignSpkr>(design.Get());
        EXPECT_TRUE(doc->CreatePlots(configId - 1));
        return *doc;
    }

    // The plots of data-model items in a chart; -1 when the chart is missing.
    int ItemPlots(int slot) const
    {
        const CDesignChartData* chart = doc->GetChart(slot);
        if (!chart)
            return -1;
        int count = 0;
        for (int p = 0; p < chart->GetPlotCount(); ++p)
            count += PelmCubeOf(chart->GetPlot(p)) ? 1 : 0;
        return count;
    }

    RecordingRindle calls;
    std::vector<TInstancePtr<CDesignSpkrProcess>> workers;
    std::unique_ptr<CDesignSpkr> doc;
};
