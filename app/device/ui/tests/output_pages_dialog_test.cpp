// The output sheet's limit-filter, time/level and advanced pages as the user sees them: in the
// sheet of a tri-amp output, their refusals keeping the sheet open on them, and what they show.
#include "DeviceUiTestSupport.h"
#include "OutputSheetFixture.h"

#include "device/ui/BoxCfgPropAlign.h"
#include "device/ui/BoxCfgPropLmtFilters.h"
#include "device/ui/BoxCfgPropTweaks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

using namespace output_sheet_test;

// Opens the output sheet on a project's output and works its later pages through their real
// controls. Make configures the output and shows the sheet, and Show brings one page forward and
// returns it as its own type. The tests then change controls and read the output back, to see what
// an apply wrote or what a refusal kept out. Fixed page services stand behind the pages for the
// length of each test.
class PagesDialogTest : public OutputSheetFixture
{
protected:
    void SetUp() override
    {
        App();
        OutputSheetFixture::SetUp();
        // The pages take these from a shared place and not from the sheet's inputs, so TearDown
        // replaces them with empty ones for the next test.
        SetBoxCfgPageServices(
            {[](float) { return Device(); }, [] { return 0; }, [] { return 20000.0f; }});
    }
    void TearDown() override { SetBoxCfgPageServices({}); }
    static CBoxInfo Device()
    {
        CBoxInfo info;
        info.m_bIdentified = 1;
        // Gives 0x20440002. The low byte is the hardware version, here 2; with 14 the sheet would
        // carry the Main Filter page alone.
        info.m_unCodeVersion = (2u << 28) | (0x44u << 16) | 2u;
        return info;
    }
    CBoxCfgPropSht& Make(int kind)
    {
        // The kind comes first, because setting a new kind clears the output and would undo the
        // mode and the name.
        EXPECT_EQ(output->put_ConfigID(kind), S_OK);
        EXPECT_EQ(output->put_Mode(PQ_FM_BYPASS), S_OK);
        EXPECT_EQ(output->put_Name(com::ComBstr(u"Front left")), S_OK);
        BoxCfgPropShtInputs inputs;
        inputs.configKind = kind;
        inputs.output = output.Get();
        inputs.root = project.Get();
        inputs.cachedInfo = Device();
        inputs.targetInfo = Device();
        sheet = MakeBoxCfgPropSht(inputs);
        sheet->resize(700, 560);
        sheet->show();
        QApplication::processEvents();
        return *sheet;
    }
    template <class Page> Page& Show(int index)
    {
        // A page is initialised when its tab is first shown, so its controls can be used only
        // after this.
        sheet->Tabs()->setCurrentIndex(index);
        QApplication::processEvents();
        auto* page = dynamic_cast<Page*>(sheet->GetPage(index));
        EXPECT_NE(page, nullptr);
        return *page;
    }

    CaptureSink boxes;
    std::unique_ptr<CBoxCfgPropSht> sheet;
};

TEST_F(PagesDialogTest, TheSheetOfATriAmpOutputCarriesThePagesInOrder)
{
    Make(PQ_TRIAMP);
    ASSERT_EQ(sheet->GetPageCount(), 4);
    const char* titles[] = {"Main Filter", "Limit Filters", "Time/Level", "Advanced"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sheet->Tabs()->tabText(i), titles[i]);

    auto& limit = Show<CBoxCfgPropLmtFilters>(1);
    auto* low = static_cast<QCheckBox*>(limit.Control(IDC_LMT_LP_ENABLE));
    // Ticking the low pass must free its own fields and leave those of the high pass disabled.
    low->click();
    EXPECT_TRUE(limit.Model().LowPass().enabled);
    EXPECT_TRUE(limit.Control(IDC_LMT_LP_FREQ)->isEnabled());
    EXPECT_FALSE(limit.Control(IDC_LMT_HP_FREQ)->isEnabled());
    EXPECT_TRUE(sheet->IsApplyEnabled());
    EXPECT_TRUE(SaveScreenshot(*sheet, "output-limit"));

    auto& align = Show<CBoxCfgPropAlign>(2);
    EXPECT_EQ(align.DistanceRadio()->text(), "M&etres");
    align.DelayEdit()->setText("10");
    // Switching to metres converts the value in place: 10 ms at 0.331 m per ms is 3.31 m. The
    // output still stores milliseconds, so the apply below must give 10 again.
    align.DistanceRadio()->click();
    EXPECT_EQ(align.DelayEdit()->text(), "3.31");
    EXPECT_TRUE(SaveScreenshot(*sheet, "output-time-level"));

    auto& tweaks = Show<CBoxCfgPropTweaks>(3);
    EXPECT_TRUE(tweaks.Control(IDC_TWEAK_MID_POLARITY_LABEL)->isVisible());
    static_cast<QRadioButton*>(tweaks.Control(IDC_TWEAK_TWEETER_PROCESS[2]))->click();
    EXPECT_TRUE(SaveScreenshot(*sheet, "output-advanced"));

    // Writes what the pages hold to the output. Channel 3 is the tweeter: its third process choice
    // arrives as PQ_TWEAK_OFF, and a low pass without a high pass as PQ_LFM_LOWPASS.
    ASSERT_TRUE(sheet->ApplyPages());
    LONG tweak = -1;
    ASSERT_EQ(output->get_FilterTweak(3, &tweak), S_OK);
    EXPECT_EQ(tweak, PQ_TWEAK_OFF);
    float delay = 0;
    ASSERT_EQ(output->get_DelayMs(&delay), S_OK);
    EXPECT_NEAR(delay, 10.0f, 1e-3);
    LONG mode = -1;
    ASSERT_EQ(output->get_FilterMode(3, &mode), S_OK);
    EXPECT_EQ(mode, PQ_LFM_LOWPASS);
}

TEST_F(PagesDialogTest, UnrealisableLimitFiltersKeepTheSheetOnTheirPage)
{
    Make(PQ_TRIAMP);
    auto& limit = Show<CBoxCfgPropLmtFilters>(1);
    static_cast<QCheckBox*>(limit.Control(IDC_LMT_LP_ENABLE))->click();
    // Linear phase at 20 Hz and 96 dB/octave needs far more than the tweeter's channel has.
    static_cast<QLineEdit*>(limit.Control(IDC_LMT_LP_FREQ))->setText("20");
    limit.Model().LowPass().slopes.SetEditText("96");
    // The slope was set in the list behind the combo, which shows it only after Sync.
    static_cast<CCrossoverCombo*>(limit.Control(IDC_LMT_LP_SLOPE))->Sync();
    // Either sign will do: the delay is marked red, or 96 is not among the slopes offered.
    EXPECT_TRUE(limit.Model().IsRed(IDC_LMT_LP_MAXDELAY) ||
                !limit.Model().LowPass().slopes.IsTextInList());

    // Leaving is allowed; OK is not.
    Show<CBoxCfgPropAlign>(2);
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
    // Drops earlier messages, so that the single box counted below comes from OK.
    boxes.boxes.clear();
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, kUnrealisableLimitFilters);
    LONG enabled = -1;
    ASSERT_EQ(output->get_FilterEnable(3, &enabled), S_OK);
    // The low pass is ticked on the page, yet the refused OK has written nothing of it to the
    // output.
    EXPECT_EQ(enabled, 0);
}

TEST_F(PagesDialogTest, ASubwooferShowsASinglePolarityGroup)
{
    Make(PQ_SUBWOOFER);
    // Qt calls a widget visible only if its parents are shown too, so the page must be in front
    // before visibility means anything.
    auto& tweaks = Show<CBoxCfgPropTweaks>(3);
    auto* woofer = static_cast<QGroupBox*>(tweaks.Control(IDC_TWEAK_WOOFER_POLARITY_LABEL));
    EXPECT_EQ(woofer->title(), "Subwoofer");
    EXPECT_TRUE(woofer->isVisible());
    for (int hidden : {IDC_TWEAK_TWEETER_POLARITY_LABEL, IDC_TWEAK_MID_POLARITY_LABEL,
                       IDC_TWEAK_WOOFER_PROCESS_LABEL, IDC_TWEAK_TEXTS[0]}) {
        SCOPED_TRACE(hidden);
        EXPECT_FALSE(tweaks.Control(hidden)->isVisible());
    }
}

} // namespace
