/*
 * Builds a live window tree for tests. SetUp makes the Qt application and the MDI area, MakeFrame
 * adds a frame whose tabs draw chart data held by the fixture, and AddPlots fills that data with
 * plots taken from synthetic cubes. Tests need this order, since widgets need the application and
 * AddPlots reads the data and the frame that MakeFrame left behind. The sub-document shared by the
 * views records what they send, for the assertions. DecayCube and AddDecayPlot also serve tests
 * that fill a chart by hand.
 */
#pragma once

// A chart frame of a sub-document whose views hear each other's hints, with plots of decaying
// impulses, for the tests of the chart windows' commands, drops and printing.
#include "widgets/SubDocObject.h"
#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/TavoFrame.h"
#include "widgets/ui/TavoLegendView.h"

#include <QApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline void EnsureChartApplication()
{
    // QApplication holds a reference to argc and uses argv for as long as it lives, so both are
    // static.
    static int argc = 1;
    static char name[] = "halvane_widgets_ui_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
}

// The sub-document base's own hint broadcast, with the hints and modifications counted.
class BroadcastingSubDoc final : public CSubDocObject
{
public:
    float GetSampleRate() const override { return sampleRate; }
    void SetWorkspaceModified() override { ++modified; }
    void UpdateOtherViews(int hint) override
    {
        // Recorded before the broadcast, so a hint that a view raises while handling this one is
        // listed after it.
        hints.push_back(hint);
        CSubDocObject::UpdateOtherViews(hint);
    }
    bool CanAcceptItem(IUnknown* item) override
    {
        // Each question counts, refused or not. With wanted left null nothing is acceptable,
        // because a null item is refused first.
        ++acceptQuestions;
        return item != nullptr && item == wanted;
    }
    void AcceptItem(IUnknown* item) override { accepted.push_back(item); }

    float sampleRate = 48000;
    int modified = 0;
    std::vector<int> hints;
    IUnknown* wanted = nullptr;
    int acceptQuestions = 0;
    std::vector<IUnknown*> accepted;
};

// Each channel has 1024 samples, stored one channel after the other, with the impulse in the first
// 32. The factor (1 - decay) brings their sum close to 1 / (c + 1): with decay 0.3 channel 0
// starts 0.7, 0.21 and channel 1 starts 0.35, 0.105, so the second channel is half as strong.
inline TInstancePtr<CPelmCube> DecayCube(double decay, int channels = 1)
{
    std::vector<double> x(static_cast<std::size_t>(1024 * channels), 0.0);
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < 32; ++i)
            x[static_cast<std::size_t>(1024 * c) + i] =
                std::pow(decay, static_cast<double>(i)) * (1 - decay) / (c + 1);
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    cube->SetSource(CMklArray(1024, channels, x.data(), nullptr), 48000);
    cube->CalculateViews(1.0);
    return cube;
}

// The returned pointer stays usable after the plot joined the chart data, so a caller can still
// hide it, for example.
inline CTavoPlot* AddDecayPlot(CTavoChartData& data, CPelmCube& cube, const char* name,
                               COLORREF colour, int style, int channel = 0)
{
    auto* plot = new CTavoPlot;
    cube.AttachToPlot(plot, 2, channel);
    plot->TakeCopies();
    plot->SetTitle(name);
    plot->SetPenStyle(colour, style, 1, 2);
    data.AddPlot(plot);
    return plot;
}

inline std::filesystem::path ScreenshotFolder()
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

class ChartWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first: Qt aborts when a widget is built without an application.
        EnsureChartApplication();
        m_area = std::make_unique<QMdiArea>();
        m_area->resize(820, 600);
        m_area->show();
        CChartAxisState& axes = m_subDoc.AxisState();
        axes.m_fLimits[0][0] = 20;
        axes.m_fLimits[0][1] = 20000;
        axes.m_fLimits[1][0] = -40;
        axes.m_fLimits[1][1] = 10;
        axes.m_fLimits[2][0] = 0;
        axes.m_fLimits[2][1] = 5;
        axes.m_fLimits[3][0] = -0.1f;
        axes.m_fLimits[3][1] = 0.3f;
    }

    using ViewMaker = std::function<CTavoChartView*(QWidget*, CTavoChartData&)>;

    // A frame of the sub-document with one chart per title, each with a legend.
    CTavoFrame* MakeFrame(const std::vector<std::string>& titles, bool withTabs = true,
                          ViewMaker makeView = {})
    {
        // Each call appends to m_data, while AddPlots takes the index in m_data as the tab number
        // of the sub-document's frame, so the two match for a single MakeFrame call.
        auto* frame = new CTavoFrame(withTabs);
        frame->SetSubDoc(&m_subDoc);
        m_subDoc.SetFrame(frame);
        m_area->addSubWindow(frame);
        frame->resize(780, 560);
        for (const std::string& title : titles) {
            auto data = std::make_unique<CTavoChartData>();
            data->SetTitle(title.c_str());
            // The lambdas capture the bare pointer because the unique_ptr moves into m_data below;
            // the object keeps its address when that vector grows.
            CTavoChartData* shown = data.get();
            EXPECT_TRUE(frame->AddChartTab(
                shown,
                [this, shown, makeView](QWidget* parent) -> CChartView* {
                    if (makeView)
                        return makeView(parent, *shown);
                    return new CTavoChartView(*shown, m_subDoc, parent);
                },
                true,
                [this](QWidget* parent, CTavoChartData& d) {
                    return new CTavoLegendView(d, m_subDoc, true, parent);
                }));
            m_data.push_back(std::move(data));
        }
        frame->show();
        QApplication::processEvents();
        return frame;
    }

    static CTavoChartView* View(CTavoFrame* frame, int tab, int row = 0)
    {
        return dynamic_cast<CTavoChartView*>(frame->GetTabPane(tab, row));
    }
    static CTavoLegendView* Legend(CTavoFrame* frame, int tab)
    {
        return dynamic_cast<CTavoLegendView*>(frame->GetTabLegend(tab));
    }

    // Two woofers and the room on the first chart, the left woofer again on the second; each
    // legend told.
    void AddPlots()
    {
        m_cubes.push_back(DecayCube(0.3, 2));
        m_cubes.push_back(DecayCube(0.85));
        AddDecayPlot(*m_data[0], *m_cubes[0], "Left woofer", RGB(0, 80, 200), 0, 0);
        AddDecayPlot(*m_data[0], *m_cubes[0], "Right woofer", RGB(200, 40, 0), 1, 1);
        AddDecayPlot(*m_data[0], *m_cubes[1], "Room", RGB(0, 150, 60), 2);
        if (m_data.size() > 1)
            AddDecayPlot(*m_data[1], *m_cubes[0], "Left woofer", RGB(0, 80, 200), 0, 0);
        for (std::size_t tab = 0; tab < m_data.size(); ++tab)
            if (auto* legend = dynamic_cast<CTavoLegendView*>(
                    m_subDoc.GetFrame()->GetTabLegend(static_cast<int>(tab))))
                legend->OnUpdate(0x111, m_data[tab].get());
    }

    // Members are destroyed from the last to the first, so the area goes with its frames and views
    // before the chart data and the sub-document they refer to.
    BroadcastingSubDoc m_subDoc;
    std::vector<std::unique_ptr<CTavoChartData>> m_data;
    std::unique_ptr<QMdiArea> m_area;
    std::vector<TInstancePtr<CPelmCube>> m_cubes;
};
