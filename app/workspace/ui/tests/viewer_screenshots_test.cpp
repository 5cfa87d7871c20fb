// Pictures of a viewer with two measurements of the simulated three-way speakers, smoothed by
// Rindle itself: one per view type, and its printout.
#include "ControlsTestSupport.h"
#include "ViewerFixture.h"

#include "../../../shell/tests/FakePoster.h"

#include "workspace/ui/TavoViewerDlgBar.h"
#include "workspace/ui/TavoViewerFrame.h"

#include "devsim/SpeakerRoom.h"
#include "widgets/ui/TavoChartViewModel.h"
#include "widgets/ui/TavoLegendView.h"
#include "shell/ThreadRegistry.h"
#include "tesk/TView.h"

#include <QMdiArea>
#include <QPrinter>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace viewer_test;

// The left or right speaker's woofer, tweeter and mid-range (outputs 0, 4, 2 and 1, 5, 3 of the
// tri-amp layout), as a measurement of the simulated device gives them back, heard from the
// distance given.
std::vector<std::vector<double>> ThreeWay(int side, double distance)
{
    SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
    for (OutputModel& output : room.outputs)
        output.distanceM = distance;
    std::vector<std::vector<double>> columns;
    for (int output : {0 + side, 4 + side, 2 + side})
        columns.push_back(room.Response(output, 8192, 48000));
    return columns;
}

// Shows a maximised viewer in an MDI area of fixed size, with a left and a right three-way
// measurement in it. The worker is the real one on its own thread, so SetUp waits for its results
// before a test takes a picture, and TearDown waits for it to stop.
class ViewerScreenshots : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        App();
        // The gate is set and the registry opened before the viewer exists, so both are ready when
        // the first AddItem gives the worker something to do.
        StartupGate().SetEvent();
        GetThreadRegistry().Open();
        area.resize(1180, 820);
        area.show();
        AddSpeakerAndConfig(u"Left", PQ_TRIAMP);
        // A measurement goes under the configuration added last, so each side's measurement has to
        // follow its own AddSpeakerAndConfig.
        left = AddMeasurement(u"Sweep", 48000, ThreeWay(0, 1.0));
        AddSpeakerAndConfig(u"Right", PQ_TRIAMP);
        // The right speaker is heard from twice as far: lower, later and with an earlier echo.
        right = AddMeasurement(u"Sweep", 48000, ThreeWay(1, 2.0));
        viewer = new CTavoViewerSubDoc;
        ASSERT_TRUE(viewer->CreateFrame(true, &area));
        viewer->GetFrame()->showMaximized();
        viewer->AddItem(left.Get(), 0, false);
        viewer->AddItem(right.Get(), 0, false);
        // Every plot's faces come back from the worker.
        CTavoChartData& data = viewer->GetChartData();
        // Asks the worker for the state of each request rather than looking at the plots, because
        // the results reach the plots only through the command dispatched further down. Plots of
        // another type have no smoothing key and are passed over.
        auto pending = [&] {
            for (int i = 0; i < data.GetPlotCount(); ++i)
                if (auto* plot = dynamic_cast<CTavoPlot*>(data.GetPlot(i));
                    viewer->GetWorker()->GetState(plot->m_wSmoothingKey) != 3)
                    return true;
            return false;
        };
        // At most 3000 waits of 10 ms, 30 seconds in all; the assertion after the loop turns a
        // stuck worker into a failure instead of a hang.
        for (int i = 0; i < 3000 && pending(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(pending());
        // FakePoster stands in for the main window's queue, so the command is dispatched by hand,
        // once, after every request is done.
        GetCommandTargetMap().DispatchWorkerCommand(ID_VIEWER_SMOOTHED, viewer->GetTargetId());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Deleting the frame ends the viewer as well, so the worker is given a reference of its
        // own first. It then has up to 5 seconds to stop. When SetUp failed before the viewer was
        // made, both steps are skipped.
        TInstancePtr<CTavoViewerProcess> worker(viewer ? viewer->GetWorker() : nullptr);
        if (viewer && viewer->GetFrame())
            delete viewer->GetFrame();
        for (int i = 0; worker && i < 1000 && worker->IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The chart sits in the first tab pane; the cast gives null if that pane holds another kind of
    // view.
    CTavoChartView* Chart() const
    {
        return dynamic_cast<CTavoChartView*>(viewer->GetFrame()->GetTabPane(0, 0));
    }

    QApplication& app = App(); // before any widget of the fixture
    FakePoster poster;
    QMdiArea area;
    CTavoViewerSubDoc* viewer = nullptr; // owned by its frame
    com::ComPtr<IMeasurement> left, right;
};

TEST_F(ViewerScreenshots, EachViewType)
{
    // Two measurements of three columns each make six plots.
    ASSERT_EQ(viewer->GetChartData().GetPlotCount(), 6);
    // The title names the items in the order in which they were added.
    EXPECT_EQ(viewer->GetFrame()->windowTitle().toStdString(),
              "Viewer (" + std::to_string(viewer->GetNumber()) + ") [" +
                  CTavoViewerModel::DisplayName(left.Get()) + "][" +
                  CTavoViewerModel::DisplayName(right.Get()) + "]");
    const char* names[] = {"impulse", "step", "frequency", "phase", "groupdelay"};
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(names[type]);
        // The names above are in the order of the view type numbers, so type 2 is saved as the
        // frequency picture.
        Chart()->Model().SwitchToViewType(type);
        QApplication::processEvents();
        // The viewer's limits start empty: the axes come from the data.
        const CZoomData axes = Chart()->GetChartCtrl()->GetAxes();
        EXPECT_LT(axes.m_fXMin, axes.m_fXMax);
        EXPECT_LT(axes.m_fYMin, axes.m_fYMax);
        const QImage picture = area.grab().toImage();
        EXPECT_TRUE(picture.save(ScreenshotFile((std::string("viewer-") + names[type]).c_str())));
    }
}

TEST_F(ViewerScreenshots, CursorLinesBesideTheChart)
{
    Chart()->Model().SwitchToViewType(2);
    CChartCtrl& chart = *Chart()->GetChartCtrl();
    // Room above the plots for the banner.
    CZoomData axes = chart.GetAxes();
    // Only the vertical limits are replaced; the horizontal ones stay as the chart took them from
    // the data.
    axes.m_fYMin = -120;
    axes.m_fYMax = 60;
    chart.SetAxes(axes);
    chart.ShowVertCursors();
    chart.SetCursorsAt(200, 2500);
    chart.Invalidate(TRUE);
    QApplication::processEvents();
    // The rectangle is read only after the repaint requested above has been processed.
    ASSERT_FALSE(chart.GetInfoRect().IsRectEmpty());
    EXPECT_TRUE(area.grab().toImage().save(ScreenshotFile("chart-info-text")));
}

TEST_F(ViewerScreenshots, PrintedInLandscape)
{
    const std::filesystem::path png = ScreenshotFile("viewer-print").toStdString();
    const std::filesystem::path pdf = std::filesystem::path(png).replace_extension(".pdf");
    // A PDF left by an earlier run would satisfy the check that the file exists even if nothing
    // had been printed.
    std::filesystem::remove(pdf);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // QPrinter starts in portrait and nothing else here turns the page, so the checks that it is
    // wider than high depend on this call.
    PrepareChartPrinter(printer);
    CTavoChartView* chart = Chart();
    // The chart came up empty and took its axes from the plots as they arrived.
    const CZoomData axes = chart->GetChartCtrl()->GetAxes();
    EXPECT_LT(axes.m_fXMin, axes.m_fXMax);
    {
        // The block ends the device context before the PDF is looked for and converted.
        QPrinterDC dc(&printer);
        CPrintInfo info;
        ASSERT_TRUE(dc.StartDoc("Viewer"));
        // LOGPIXELSX is in dots per inch, so the margin is half an inch: 150 dots at a resolution
        // of 300.
        const int margin = dc.GetDeviceCaps(LOGPIXELSX) / 2;
        info.m_rectDraw = CRect(margin, margin, dc.GetDeviceCaps(HORZRES) - margin,
                                dc.GetDeviceCaps(VERTRES) - margin);
        EXPECT_GT(info.m_rectDraw.Width(), info.m_rectDraw.Height());
        // The view is taken through a print job by hand, and the order matters: begin, prepare the
        // context, print inside a started page, and end only after the document is closed.
        chart->OnBeginPrinting(&dc, &info);
        chart->OnPrepareDC(&dc, &info);
        ASSERT_TRUE(dc.StartPage());
        chart->OnPrint(&dc, &info);
        dc.EndPage();
        dc.EndDoc();
        chart->OnEndPrinting(&dc, &info);
    }
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // With -singlefile pdftoppm adds .png to the name it is given, so it gets the path without the
    // extension and writes the very file that is loaded below. The test needs that tool on the
    // path.
    const std::string stem = std::filesystem::path(png).replace_extension().string();
    ASSERT_EQ(
        std::system(
            ("pdftoppm -png -r 60 -singlefile '" + pdf.string() + "' '" + stem + "'").c_str()),
        0);
    const QImage page(QString::fromStdString(png.string()));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());
}

} // namespace
