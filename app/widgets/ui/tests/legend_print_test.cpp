// The printed chart: one landscape page, the legend's table of the visible plots at the bottom,
// the chart above it.
#include "chart_window_fixture.h"

#include <QPrinter>

#include "tesk/TPreviewView.h"

#include <testing/TempFolder.h>

#include <array>
#include <cstdio>

namespace {

TEST(LegendPrintLayoutTest, VisibleRowsFromTheBottomUpUnderTheHeaderAndTheChartAbove)
{
    // 300 dpi: 1 mm is 11 pixels, 5 mm 59.
    const LegendPrintLayout layout =
        LayoutPrintedLegend(CRect(0, 0, 3000, 2000), 300, 300, 40, {50, 100, 30, 40}, {3, 2, 0});
    // The table spans 11 to 3000 - 11 = 2989. Each column but the name is its text width plus 59:
    // 50 gives 11 to 120, 40 gives 2890 to 2989, 30 gives 2801 to 2890. The name gets the rest,
    // 120 to 2801, whatever its own 100.
    EXPECT_EQ(layout.columnLeft, (std::vector<LONG>{11, 120, 2801, 2890, 2989}))
        << "the name column takes what the others leave";
    EXPECT_EQ(layout.inset, 11);
    ASSERT_EQ(layout.rows.size(), 3u);
    struct Row
    {
        int plot;
        LONG top, bottom;
    };
    // A row is the text height of 40 plus 11 above and below, so 62. The first listed plot ends at
    // 2000 - 11 = 1989 and starts at 1927; the next ends one pixel higher, at 1926.
    const std::array<Row, 3> expected = {Row{3, 1927, 1989}, Row{2, 1864, 1926},
                                         Row{0, 1801, 1863}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.rows[i].plot, expected[i].plot);
        EXPECT_EQ(layout.rows[i].rect, CRect(11, expected[i].top, 2989, expected[i].bottom));
    }
    // The header continues the same step above the last row: 1801 - 1 = 1800, less 62 is 1738. The
    // chart ends 11 above that, at 1727.
    EXPECT_EQ(layout.header, CRect(11, 1738, 2989, 1800));
    EXPECT_EQ(layout.table, CRect(11, 1738, 2989, 1989));
    EXPECT_EQ(layout.chart, CRect(0, 0, 3000, 1727));

    // Without visible plots only the header is left.
    const LegendPrintLayout empty =
        LayoutPrintedLegend(CRect(0, 0, 3000, 2000), 300, 300, 40, {50, 100, 30, 40}, {});
    EXPECT_TRUE(empty.rows.empty());
    // The header drops into the place of the bottom row.
    EXPECT_EQ(empty.table, CRect(11, 1927, 2989, 1989));
}

// Prints without the print dialog: the chart view's own preparation, as for a preview.
class PdfChartView final : public CTavoChartView
{
public:
    using CTavoChartView::CTavoChartView;
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        const BOOL preview = info->m_bPreview;
        // The preview flag is up during the base call alone, which is what skips the dialog; the
        // caller's value is put back so that the rest of the job runs as a real print.
        info->m_bPreview = TRUE;
        const BOOL prepared = CTavoChartView::OnPreparePrinting(info);
        info->m_bPreview = preview;
        // Read after the base call has prepared the job, and kept because the test can't reach the
        // print info afterwards.
        maxPage = info->GetMaxPage();
        return prepared;
    }
    UINT maxPage = 0;
};

// Returns what the command writes to its standard output; lines longer than the buffer arrive in
// pieces and are joined. The exit status is not looked at: a command that can't start gives an
// empty string, which the callers' searches then report.
std::string Output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

class LegendPrintTest : public ChartWindowFixture
{
};

TEST_F(LegendPrintTest, ThePrintoutIsLandscapeAndListsTheVisiblePlotsOnly)
{
    PdfChartView* printed = nullptr;
    CTavoFrame* frame =
        MakeFrame({"Measurements"}, true, [&](QWidget* parent, CTavoChartData& data) {
            printed = new PdfChartView(data, m_subDoc, parent);
            return printed;
        });
    // The maker fills the pointer while the tab is being built, so it must be set by now.
    ASSERT_NE(printed, nullptr);
    TInstancePtr<CPelmCube> pair = DecayCube(0.3, 2);
    TInstancePtr<CPelmCube> room = DecayCube(0.85);
    AddDecayPlot(*m_data[0], *pair, "Left woofer", RGB(0, 80, 200), 0, 0);
    AddDecayPlot(*m_data[0], *pair, "Hidden tweeter", RGB(200, 40, 0), 1, 1)->Show(FALSE);
    AddDecayPlot(*m_data[0], *room, "Listening position", RGB(0, 150, 60), 2);
    // Sent once all plots, including the hidden one, are in place, since the legend is told of the
    // chart as a whole.
    Legend(frame, 0)->OnUpdate(0x111, m_data[0].get());
    printed->OnInitialUpdate();
    QApplication::processEvents();

    const sorvan::testing::TempFolder folder("legend-print");
    const std::string pdf = folder.File("chart.pdf");
    QPrinter& printer = *printed->GetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(300);
    // Set against the expected result, so that a landscape page can only come from the view's own
    // printing.
    printer.setPageOrientation(QPageLayout::Portrait);
    printed->OnFilePrint();
    EXPECT_EQ(printed->maxPage, 1u);
    EXPECT_EQ(printed->GetPrintedPages(), std::vector<UINT>{1});

    const std::string info = Output("pdfinfo '" + pdf + "'");
    int width = 0, height = 0;
    const std::size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos) << info;
    // Blanks in the format match any run of spaces. The sizes must be whole points: at a fraction
    // the scan would stop after the first number and return 1.
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %d x %d", &width, &height), 2);
    EXPECT_GT(width, height) << "landscape whatever the printer's default";
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;

    // The layout option keeps the text in its place on the page, so an earlier position in the
    // output means higher up in the table. The final dash sends the text to standard output, where
    // Output reads it.
    const std::string text = Output("pdftotext -layout '" + pdf + "' -");
    for (const char* shown : {"Plot Name", "Left woofer", "Listening position", "Smooth", "Scale"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    EXPECT_EQ(text.find("Hidden tweeter"), std::string::npos) << "hidden plots are not listed";
    // The last plot is at the bottom of the table.
    EXPECT_LT(text.find("Left woofer"), text.find("Listening position"));

    const std::string picture = (ScreenshotFolder() / "legend-print").string();
    // With -singlefile the tool adds just ".png" to the name and no page number, which the check
    // below relies on.
    Output("pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + picture + "'");
    EXPECT_TRUE(std::filesystem::exists(picture + ".png"));
}

TEST_F(LegendPrintTest, ThePreviewShowsTheLandscapePageInAWindowOfItsShape)
{
    CTavoFrame* frame = MakeFrame({"Measurements"});
    auto* view = View(frame, 0);
    TInstancePtr<CPelmCube> room = DecayCube(0.85);
    AddDecayPlot(*m_data[0], *room, "Listening position", RGB(0, 150, 60), 0);
    Legend(frame, 0)->OnUpdate(0x111, m_data[0].get());
    view->GetPrinter()->setPageOrientation(QPageLayout::Portrait);
    ASSERT_TRUE(view->DoPrintPreviewEx());
    CTPreviewView* preview = view->GetPreview();
    ASSERT_NE(preview, nullptr);
    QApplication::processEvents();
    // The preview must have turned the view's own printer, which was set to portrait above.
    EXPECT_EQ(view->GetPrinter()->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_GT(preview->width(), preview->height());
    const CRect page = preview->PageRect(0);
    EXPECT_GT(page.Width(), page.Height());
    // The page fills the window's width but for the gaps.
    EXPECT_GT(page.Width(), preview->width() * 9 / 10);
    EXPECT_TRUE(preview->grab().save(
        QString::fromStdString((ScreenshotFolder() / "chart-print-preview.png").string())));
    // Closed here, and its events handled, while the frame and the view still exist.
    preview->close();
    QApplication::processEvents();
}

} // namespace
