/*
 * Checks printing from its arithmetic up to finished PDF files. MulDiv and the printer font
 * scaling are tested on plain numbers, with a fake device context giving the resolution. The other
 * tests send a PagesView through OnFilePrint or DoPreparePagination and compare the pages,
 * rectangles, messages and begin and end calls it recorded. The page range test also reads the PDF
 * back with the poppler tools. Margins and the abort flag are process-wide statics, which the
 * fixture sets before each of its tests.
 */
#include "print_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A printer of fixed resolution for the font arithmetic.
class FakePrintDC : public CPrintDC
{
public:
    explicit FakePrintDC(int dpi) : m_nDpi(dpi) {}
    int GetDeviceCaps(int index) const override
    {
        // A page of 8 x 11 inches: indexes other than the two resolutions and HORZRES get the
        // height.
        return index == LOGPIXELSX || index == LOGPIXELSY ? m_nDpi
               : index == HORZRES                         ? 8 * m_nDpi
                                                          : 11 * m_nDpi;
    }
    QPainter* GetPainter() override { return nullptr; }
    QPaintDevice* GetMetricsDevice() override { return nullptr; }
    bool StartDoc(const CString&) override { return true; }
    bool StartPage() override { return true; }
    bool EndPage() override { return true; }
    bool EndDoc() override { return true; }
    void AbortDoc() override {}
    int m_nDpi;
};

// Without this reset, a margin or a cancellation set by one test would still be in force when the
// next one starts. The guard is a member, so it outlives the views created in the test bodies.
struct PrintFixture : ::testing::Test
{
    void SetUp() override
    {
        ResetMargins();
        CTView::ms_bUserAbort = false;
    }
    std::string Pdf(const char* name) const { return (TestOutputFolder() / name).string(); }
    ApplicationGuard guard;
};

} // namespace

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case
    {
        int a, b, c, expected;
    };
    // 8 * 96 / 72 is 10.67 and gives 11; 7 * -3 / 2 is -10.5 and gives -11. A zero divisor gives
    // -1, which a caller can't tell from a true -1 such as -1 * 1 / 2. The last case has a product
    // of 2^40, so it must be held in more than 32 bits.
    for (const Case& c : {Case{8, 96, 72, 11}, Case{-11, 600, 96, -69}, Case{11, 600, 96, 69},
                          Case{1, 1, 2, 1}, Case{-1, 1, 2, -1}, Case{5, 3, 0, -1},
                          Case{7, -3, 2, -11}, Case{1 << 20, 1 << 20, 1 << 20, 1 << 20}}) {
        SCOPED_TRACE(std::to_string(c.a) + "*" + std::to_string(c.b) + "/" + std::to_string(c.c));
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected);
    }
}

TEST(CreatePrinterFont, ScalesAScreenFontToThePrintersResolution)
{
    const FakePrintDC printer(600);
    LOGFONT screen{};
    // A negative lfHeight asks for a character height rather than a cell height, and scaling must
    // keep the sign.
    screen.lfHeight = -MulDiv(8, 96, 72); // 8 points on a 96 dpi screen: -11
    screen.lfWidth = 4;
    std::strcpy(screen.lfFaceName, "DejaVu Sans");
    LOGFONT out{};
    // 600 / 96 = 6.25: the height becomes -68.75, rounded to -69, and the width 4 * 6.25 = 25.
    ASSERT_TRUE(CreatePrinterFont(printer, &screen, out, 96, 96));
    EXPECT_EQ(out.lfHeight, -69); // 6.25 times -11, rounded
    EXPECT_EQ(out.lfWidth, 25);
    EXPECT_STREQ(out.lfFaceName, "DejaVu Sans");
    // The short form names no screen resolution and gives the same height, so it works from 96
    // dpi.
    ASSERT_TRUE(CreatePrinterFont(printer, &screen).has_value());
    EXPECT_EQ(CreatePrinterFont(printer, &screen)->lfHeight, -69);

    std::strcpy(screen.lfFaceName, "SYSTEM");
    // The face name SYSTEM is refused. This form still fills in the result, with the screen font
    // as it was, while the optional form comes back empty.
    EXPECT_FALSE(CreatePrinterFont(printer, &screen, out));
    EXPECT_EQ(out.lfHeight, -11); // the unscaled description
    EXPECT_FALSE(CreatePrinterFont(printer, &screen).has_value());

    LOGFONT untouched{};
    untouched.lfHeight = 77;
    // Without a screen font there is nothing to copy, so the caller's structure keeps its
    // contents.
    EXPECT_FALSE(CreatePrinterFont(printer, nullptr, untouched));
    EXPECT_EQ(untouched.lfHeight, 77);
}

TEST_F(PrintFixture, A300DpiPageWithOneInchMarginsDrawsInsetBy300Pixels)
{
    PagesView view(1, Pdf("print_one_page.pdf"));
    QPrinterDC dc(view.GetPrinter());
    const int horz = dc.GetDeviceCaps(HORZRES), vert = dc.GetDeviceCaps(VERTRES);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 300);
    EXPECT_EQ(horz, 2550); // US Letter at 300 dpi
    EXPECT_EQ(vert, 3300);
    EXPECT_EQ(PageRectWithMargins(dc), CRect(300, 300, horz - 300, vert - 300));

    // Half an inch is 150 pixels. The rectangle is worked out from the margins at the time of the
    // call, so a change takes effect at once.
    CTPreviewView::m_cxLeftMargin = 0.5;
    CTPreviewView::m_cyBottomMargin = 0.251; // 75.3 pixels: rounded to 75
    EXPECT_EQ(PageRectWithMargins(dc), CRect(150, 300, horz - 300, vert - 75));
    CTPreviewView::m_cyBottomMargin = 0.2517; // 75.51: rounded up
    EXPECT_EQ(PageRectWithMargins(dc).bottom, vert - 76);
}

TEST_F(PrintFixture, EveryPageGetsItsHeaderAndFooterStrips)
{
    PagesView view(2, Pdf("print_two_pages.pdf"));
    view.OnFilePrint();
    ASSERT_EQ(view.GetPrintedPages(), (std::vector<UINT>{1, 2}));
    const int horz = 2550, vert = 3300;
    ASSERT_EQ(view.m_headers.size(), 2u);
    // Header, drawing area and footer share the left and right margins and divide the sheet by
    // height: 0 to 300, 300 to 3000 and 3001 to 3300. The footer starts one pixel below the bottom
    // of the drawing area.
    EXPECT_EQ(view.m_drawRects[0], CRect(300, 300, horz - 300, vert - 300));
    EXPECT_EQ(view.m_headers[0], CRect(300, 0, horz - 300, 300));
    EXPECT_EQ(view.m_footers[0], CRect(300, vert - 300 + 1, horz - 300, vert));
    EXPECT_EQ(view.m_nBegun, 1);
    EXPECT_EQ(view.m_nEnded, 1);
    EXPECT_TRUE(view.m_messages.empty());
    EXPECT_TRUE(std::filesystem::exists(Pdf("print_two_pages.pdf")));
}

TEST_F(PrintFixture, APageRangeFromThreeToOnePrintsThreeTwoOne)
{
    const std::string pdf = Pdf("print_range_3_to_1.pdf");
    // Removes the result of an earlier run, so that the checks below read this run's file.
    std::filesystem::remove(pdf);
    PagesView view(3, pdf);
    // A first page above the last one is no error: the job counts down.
    view.m_nFrom = 3;
    view.m_nTo = 1;
    view.SetDocumentTitle("Room response, left and right speakers"); // 38 characters
    view.OnFilePrint();
    EXPECT_EQ(view.GetPrintedPages(), (std::vector<UINT>{3, 2, 1}));
    // The job is spooled under the title's first 31 characters.
    EXPECT_EQ(view.GetPrinter()->docName(), "Room response, left and right s");
    EXPECT_EQ(view.GetPrinter()->docName().size(), 31);

    // The checks above need no tools and have run by now; just the reading of the PDF is skipped.
    if (!HaveTool("pdftotext") || !HaveTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    const std::string text = RunTool("pdftotext -layout '" + pdf + "' -");
    // The page body holds a bare number, so "Page 3" comes from the header or footer the base
    // class draws. The order in the text is the order of the sheets.
    const auto p3 = text.find("Page 3"), p2 = text.find("Page 2"), p1 = text.find("Page 1");
    // npos is the largest value, so a missing "Page 2" would pass the comparison with p3 if it
    // were not ruled out first.
    ASSERT_NE(p3, std::string::npos);
    ASSERT_NE(p2, std::string::npos);
    ASSERT_NE(p1, std::string::npos);
    EXPECT_LT(p3, p2);
    EXPECT_LT(p2, p1);
    // The header carries the whole title, the job name only its start.
    EXPECT_NE(text.find("Room response, left and right speakers"), std::string::npos);
    const std::string info = RunTool("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos);
    // The line break belongs to the match: it shows that the title ends after 31 characters.
    EXPECT_NE(info.find("Title:           Room response, left and right s\n"), std::string::npos);
    // The pictures for a reader: print_range_3_to_1-1.png is page 3.
    const std::string png = (TestOutputFolder() / "print_range_3_to_1").string();
    RunTool("pdftoppm -r 40 -png '" + pdf + "' '" + png + "'");
    EXPECT_TRUE(std::filesystem::exists(png + "-1.png"));
}

TEST_F(PrintFixture, WithoutPagesNothingIsPrinted)
{
    const std::string pdf = Pdf("print_no_pages.pdf");
    // A file left by an earlier run would make the last check fail.
    std::filesystem::remove(pdf);
    PagesView view(0, pdf);
    view.OnFilePrint();
    EXPECT_TRUE(view.GetPrintedPages().empty());
    EXPECT_TRUE(view.m_drawRects.empty());
    // OnEndPrinting is still called, so a view can release there what it set up for the job.
    EXPECT_EQ(view.m_nEnded, 1);
    EXPECT_TRUE(view.m_messages.empty());
    // No job was started: no blank document is written.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(PrintFixture, ACancelledPrintDialogDoesNothing)
{
    PagesView view(2, Pdf("print_cancelled_dialog.pdf"));
    view.m_bPrepare = FALSE;
    view.OnFilePrint();
    EXPECT_TRUE(view.GetPrintedPages().empty());
    // Refusing in OnPreparePrinting comes before OnBeginPrinting, so neither call of the pair is
    // made.
    EXPECT_EQ(view.m_nBegun, 0);
    EXPECT_EQ(view.m_nEnded, 0);
}

TEST_F(PrintFixture, CancellingFromTheStatusDialogStopsAfterThatPage)
{
    PagesView view(4, Pdf("print_cancelled.pdf"));
    view.m_nCancelOnPage = 2;
    view.OnFilePrint();
    // Page 2 raises the abort flag while it is drawn. It still counts as printed, and pages 3 and
    // 4 are not begun.
    EXPECT_EQ(view.GetPrintedPages(), (std::vector<UINT>{1, 2}));
    EXPECT_EQ(view.m_nEnded, 1);
    EXPECT_TRUE(view.isEnabled());
}

TEST_F(PrintFixture, AJobThatCannotStartSaysSoAndCleansUp)
{
    // The folder does not exist, so the PDF can't be opened for writing.
    PagesView view(2, "/no/such/folder/print.pdf");
    view.OnFilePrint();
    EXPECT_TRUE(view.GetPrintedPages().empty());
    EXPECT_EQ(view.m_messages, std::vector<std::string>{"Could not start print job."});
    // OnBeginPrinting comes before the job is started, so the failure must still be matched by
    // OnEndPrinting.
    EXPECT_EQ(view.m_nBegun, 1);
    EXPECT_EQ(view.m_nEnded, 1);
    EXPECT_TRUE(view.isEnabled());
}

TEST_F(PrintFixture, PaginationTakesTheDefaultPrinterAndCountsThePages)
{
    PagesView view(5, Pdf("print_pagination.pdf"));
    CPrintInfo info;
    ASSERT_TRUE(view.DoPreparePagination(&info));
    EXPECT_EQ(info.GetMaxPage(), 5u);
    EXPECT_TRUE(info.m_bContinuePrinting);
    EXPECT_FALSE(info.m_bPreview);
    // The drawing rectangle is ready before any page is drawn, so a view can work out its page
    // breaks from it.
    EXPECT_EQ(info.m_rectDraw, CRect(300, 300, 2550 - 300, 3300 - 300));
    // The same info is used again: its flag is true from the first call, so the second must clear
    // it. Having no pages shows in the flag, not in the return value.
    PagesView empty(0, Pdf("print_pagination.pdf"));
    ASSERT_TRUE(empty.DoPreparePagination(&info));
    EXPECT_FALSE(info.m_bContinuePrinting);
}
