// The diagram control as the user sees it: the box layouts of the modes rendered offscreen, and
// the keys and double click reaching the model through the widget.
#include "device/ui/BoxCfgCtrl.h"

#include "BoxCfgDiagramSupport.h"
#include "DeviceUiTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

// Font configuration keeps a cache it never frees; it is not ours to mend. Defined once for all
// the window tests of this library.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name and drops leak reports whose stack passes
    // through the named library.
    return "leak:libfontconfig.so";
}

namespace {

using namespace boxcfg_diagram_test;

// Fills the fixture's configuration through its interfaces, so that a control given the document
// has named outputs, filters and an equaliser to draw.
class BoxCfgCtrlTest : public DiagramFixture
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is constructed.
        App();
        DiagramFixture::SetUp();
    }

    // Outputs that show each kind of line: crossover, correction, delay, limit filters.
    void Furnish(LONG mode)
    {
        // May be called again for another mode on the same configuration: the names, filters and
        // equaliser are then written over.
        SetMode(mode);
        ASSERT_EQ(config->put_Name(Text(u"Living Room")), S_OK);
        auto bank = BankOf(config.Get(), 0);
        ASSERT_EQ(bank->put_Name(Text(u"Movies")), S_OK);
        // Two bands of three values, frequency, band-edge ratio and gain: 60, 4, -3 and 250, 2,
        // 2.5.
        ASSERT_EQ(bank->put_EqualiserData(FloatMatrix(3, 2, {60, 4, -3, 250, 2, 2.5f})), S_OK);
        const bool tri = mode == PQ_BM_TRIAMP;
        for (LONG item : {1L, 4L}) {
            auto out = OutputOf(bank.Get(), item);
            ASSERT_EQ(out->put_Name(Text(item == 1 ? u"Front Left" : u"Front Right")), S_OK);
            ASSERT_EQ(out->put_Mode(PQ_FM_CROSSOVER), S_OK);
            // Only the left output gets a delay, so the picture shows an output with one beside an
            // output without.
            ASSERT_EQ(out->put_DelayMs(item == 1 ? 0.35f : 0.0f), S_OK);
            const SHORT drivers = tri ? 3 : 2;
            for (SHORT d = 1; d <= drivers; ++d) {
                ASSERT_EQ(out->put_FilterEnable(d, 1), S_OK);
                // The first driver is low-pass, the last high-pass and one between them band-pass.
                // With two drivers the second is already the last, so no band-pass is made.
                const LONG kind =
                    d == 1 ? PQ_LFM_LOWPASS : (d == drivers ? PQ_LFM_HIGHPASS : PQ_LFM_BANDPASS);
                ASSERT_EQ(out->put_FilterMode(d, kind), S_OK);
                // Lo is the corner of a low-pass and Hi that of a high-pass; a band-pass uses
                // both. In tri-amp driver 1 ends at 300, driver 2 runs from 300 to 2500 and driver
                // 3 starts at 2500, so neighbours meet.
                ASSERT_EQ(out->put_FilterFrequencyHi(d, d == 2 && tri ? 300.0f : 2500.0f), S_OK);
                ASSERT_EQ(out->put_FilterFrequencyLo(d, d == 1 ? 300.0f : 2500.0f), S_OK);
                ASSERT_EQ(out->put_FilterSlopeHi(d, 24), S_OK);
                ASSERT_EQ(out->put_FilterSlopeLo(d, 24), S_OK);
            }
        }
        // In the two bi-amp modes output 2 is free for a subwoofer, which brings in the correction
        // and an 80 Hz low-pass.
        if (mode != PQ_BM_TRIAMP) {
            auto sub = OutputOf(bank.Get(), 2);
            ASSERT_EQ(sub->put_Name(Text(u"Subwoofer")), S_OK);
            ASSERT_EQ(sub->put_Correction(correction.Get()), S_OK);
            ASSERT_EQ(sub->put_Mode(PQ_FM_CORRECTION), S_OK);
            ASSERT_EQ(sub->put_FilterEnable(1, 1), S_OK);
            ASSERT_EQ(sub->put_FilterMode(1, PQ_LFM_LOWPASS), S_OK);
            ASSERT_EQ(sub->put_FilterFrequencyLo(1, 80), S_OK);
            ASSERT_EQ(sub->put_FilterSlopeLo(1, 24), S_OK);
        }
    }
};

TEST_F(BoxCfgCtrlTest, EachModeIsDrawnWithItsBoxes)
{
    const struct
    {
        LONG mode;
        const char* name;
    } modes[] = {{PQ_BM_TRIAMP, "config-diagram-triamp"},
                 {PQ_BM_BIAMPSTEREO, "config-diagram-biampstereo"},
                 {PQ_BM_BIAMPMONO, "config-diagram-biampmono"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        Furnish(m.mode);
        CBoxCfgCtrl control;
        control.resize(900, 560);
        control.Model().m_bSelectable = TRUE;
        control.SetDocument(doc.get());
        // Selects a box other than the one at row 1, index 3, whose unselected colour is sampled
        // below.
        control.Model().SelectFilter(1, 0);
        const QImage picture = control.grab().toImage();
        // Saved before the colour checks, so a failing run still leaves its picture to look at.
        EXPECT_TRUE(picture.save(ScreenshotFile(m.name)));
        // The background shows between the boxes, the filters' colour inside an unselected one.
        const BoxCfgScheme scheme = control.Model().GetScheme();
        // The mask drops the alpha byte. The scheme's colours are split into channels because
        // COLORREF keeps red in the lowest byte and QRgb keeps blue there.
        EXPECT_EQ(picture.pixelColor(5, 300).rgb() & 0xFFFFFF,
                  QColor(GetRValue(scheme.colors[0]), GetGValue(scheme.colors[0]),
                         GetBValue(scheme.colors[0]))
                          .rgb() &
                      0xFFFFFF);
        const CRect right = control.Model().GetFilter(1, 3)->GetRect(control.ClientRect());
        // Six pixels in from the bottom right corner, to sample the fill rather than the border or
        // the text.
        EXPECT_EQ(picture.pixelColor(right.right - 6, right.bottom - 6).rgb() & 0xFFFFFF,
                  QColor(GetRValue(scheme.colors[2]), GetGValue(scheme.colors[2]),
                         GetBValue(scheme.colors[2]))
                          .rgb() &
                      0xFFFFFF);
    }
}

TEST_F(BoxCfgCtrlTest, KeysAndDoubleClicksReachTheModel)
{
    Furnish(PQ_BM_BIAMPMONO);
    CBoxCfgCtrl control;
    control.resize(600, 400);
    control.Model().m_bSelectable = TRUE;
    control.SetDocument(doc.get());
    std::vector<std::pair<int, int>> notified;
    // Records each selection the model reports, so the order of the moves can be compared as well
    // as the last one.
    control.Model().m_onSelChange = [&](int row, int index) { notified.emplace_back(row, index); };
    int opened = 0;
    control.Model().m_onOpenOutput = [&](const BoxCfgOutputRequest&) {
        ++opened;
        return false;
    };
    QTest::keyClick(&control, Qt::Key_Right);
    QTest::keyClick(&control, Qt::Key_Down);
    QTest::keyClick(&control, Qt::Key_Return);
    // Right selects (1, 0) and Down moves to (1, 1). Return adds no selection change but asks once
    // for the output to be opened.
    EXPECT_EQ(notified, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}));
    EXPECT_EQ(opened, 1);
    const CRect left = control.Model().GetFilter(1, 3)->GetRect(control.ClientRect());
    QTest::mouseDClick(&control, Qt::LeftButton, {}, QPoint(left.left + 5, left.top + 5));
    // One double click does both: it selects the box under the pointer and brings the open
    // requests to two.
    EXPECT_EQ(notified.back(), std::make_pair(1, 3));
    EXPECT_EQ(opened, 2);
    control.SetOnPropertyPage(true);
    QTest::mouseDClick(&control, Qt::LeftButton, {}, QPoint(left.left + 5, left.top + 5));
    // On a property page the same double click must open nothing, so the count stays at two.
    EXPECT_EQ(opened, 2);
}

} // namespace
