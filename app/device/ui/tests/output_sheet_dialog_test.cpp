// The output property sheet as the user sees it: its pages, the Main Filter page's choices and
// panels, the crossover combo boxes, and the refusals that keep the sheet open.
#include "DeviceUiTestSupport.h"
#include "OutputSheetFixture.h"

#include "device/ui/BoxCfgPropFilter.h"
#include "device/ui/BoxCfgPropSCorrDlg.h"
#include "device/ui/BoxCfgPropXover.h"
#include "device/ui/CrossoverCombo.h"
#include "workspace/ui/PelmTreeCtrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <filesystem>

namespace {

using namespace output_sheet_test;

// Tests the output property sheet from opening to closing: which pages it has, how the Main Filter
// page swaps its panels, and when Apply or OK is refused. Make sets the output's kind and mode and
// builds a sheet without showing it, so that a test can add pages before Show. Choices are then
// made through the widgets, and the outcome is read from the sheet, the captured message boxes and
// the output itself. A recording page logs the calls the sheet makes, and the crossover combo is
// also tested alone on a slope list.
class SheetDialogTest : public OutputSheetFixture
{
protected:
    void SetUp() override
    {
        App();
        OutputSheetFixture::SetUp();
    }

    CBoxCfgPropSht& Make(int kind, LONG mode, unsigned hardware = 0)
    {
        // A new kind clears the output, so it is set only when it changes.
        LONG current = 0;
        EXPECT_EQ(output->get_ConfigID(&current), S_OK);
        if (current != kind) {
            EXPECT_EQ(output->put_ConfigID(kind), S_OK);
        }
        EXPECT_EQ(output->put_Mode(mode), S_OK);
        BoxCfgPropShtInputs inputs;
        inputs.configKind = kind;
        inputs.output = output.Get();
        inputs.root = project.Get();
        // Replaces just the low byte of the code version, so 14 makes it 0x0E; zero keeps the
        // default version.
        if (hardware)
            inputs.cachedInfo.m_unCodeVersion =
                (inputs.cachedInfo.m_unCodeVersion & ~0xFFu) | hardware;
        sheet = MakeBoxCfgPropSht(inputs);
        sheet->resize(640, 560);
        return *sheet;
    }
    void Show()
    {
        sheet->show();
        QApplication::processEvents();
    }
    // Relies on the Main Filter being page 0. Call Show first, because a page is initialised when
    // it is first shown.
    CBoxCfgPropFilter& MainFilter() const
    {
        return *static_cast<CBoxCfgPropFilter*>(sheet->GetPage(0));
    }
    void Shoot(const std::string& name)
    {
        // Lets pending layout and painting finish, so that the picture shows the current state.
        QApplication::processEvents();
        const std::filesystem::path folder =
            std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(sheet->grab().save(QString::fromStdString((folder / name).string())));
    }

    // Each Make replaces the sheet, so references to pages of an earlier one are then invalid.
    std::unique_ptr<CBoxCfgPropSht> sheet;
};

TEST_F(SheetDialogTest, HardwareVersion14ShowsOnlyTheMainFilter)
{
    ASSERT_EQ(output->put_Name(com::ComBstr(u"Left")), S_OK);
    Make(PQ_TRIAMP, PQ_FM_BYPASS, 14);
    ASSERT_EQ(sheet->Tabs()->count(), 1);
    EXPECT_EQ(sheet->Tabs()->tabText(0).toStdString(), "Main Filter");
    EXPECT_TRUE(sheet->windowTitle().endsWith(": Filter Properties"));
    Show();
    // The output was put in bypass above; opening the sheet on this hardware has moved it to
    // correction, which the first radio button shows.
    EXPECT_EQ(Mode(), PQ_FM_CORRECTION);
    EXPECT_TRUE(MainFilter().Radio(0)->isChecked());
}

// A page that records what the sheet asks of it.
class RecordingPage : public CBoxCfgPropPage
{
public:
    // Pages may share one log, which then gives the order of calls across them. The log is
    // borrowed and must live as long as the sheet calls the page.
    RecordingPage(const char* title, std::vector<std::string>* log)
        : CBoxCfgPropPage(QString::fromUtf8(title)), m_log(log), m_title(title)
    {
    }
    void OnInitDialog() override { m_log->push_back(m_title + " made"); }
    bool OnKillActive() override { return m_leave; }
    bool OnApply() override
    {
        m_log->push_back(m_title + " applied");
        return m_apply;
    }
    // Set to false, this keeps the user on the page; m_apply does the same for an apply.
    bool m_leave = true;
    bool m_apply = true;

private:
    std::vector<std::string>* m_log;
    std::string m_title;
};

TEST_F(SheetDialogTest, PagesAreMadeWhenShownAndApplyInOrder)
{
    Make(PQ_BIAMP, PQ_FM_BYPASS);
    std::vector<std::string> log;
    auto* second = new RecordingPage("Second", &log);
    auto* third = new RecordingPage("Third", &log);
    sheet->AddPage(second);
    // After the sheet's own pages.
    const int thirdIndex = sheet->AddPage(third);
    Show();
    // Showing the sheet initialises only the page in front, so neither added page has been made
    // yet.
    EXPECT_TRUE(log.empty());
    // The user moves to the third page and back; a page may keep the user on it.
    sheet->Tabs()->setCurrentIndex(thirdIndex);
    third->m_leave = false;
    sheet->Tabs()->setCurrentIndex(0);
    // Both are checked because the tab bar has already moved when the page refuses, and the sheet
    // must move it back.
    EXPECT_EQ(sheet->GetActiveIndex(), thirdIndex);
    EXPECT_EQ(sheet->Tabs()->currentIndex(), thirdIndex);
    third->m_leave = true;
    sheet->Tabs()->setCurrentIndex(0);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);

    // Apply reaches only the pages made so far; one that refuses takes the sheet to it.
    third->m_apply = false;
    // Nothing was edited, so the button is enabled by hand; a click on a disabled button would do
    // nothing.
    sheet->ApplyButton()->setEnabled(true);
    sheet->ApplyButton()->click();
    // The second page was never shown, so it is neither made nor applied.
    EXPECT_EQ(log, (std::vector<std::string>{"Third made", "Third applied"}));
    EXPECT_EQ(sheet->GetActiveIndex(), thirdIndex);
    EXPECT_TRUE(sheet->IsApplyEnabled());
    third->m_apply = true;
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(Mode(), PQ_FM_BYPASS);
}

TEST_F(SheetDialogTest, ADisabledOutputOpensWithBothPanelsHidden)
{
    Make(PQ_TRIAMP, PQ_FM_DISABLE);
    Show();
    EXPECT_TRUE(MainFilter().Radio(3)->isChecked());
    EXPECT_FALSE(sheet->Model().IsFilterActive());
    // isHidden tells that the panel itself was hidden; isVisible would also be false just because
    // a parent is not shown.
    EXPECT_TRUE(MainFilter().Chooser()->isHidden());
    EXPECT_TRUE(MainFilter().Crossover()->isHidden());
    // Choosing crossover shows its panel in the chooser's place and enables Apply.
    MainFilter().Radio(1)->click();
    EXPECT_TRUE(MainFilter().Crossover()->isVisible());
    EXPECT_TRUE(MainFilter().Chooser()->isHidden());
    // With a common parent, one panel can take the other's place in the layout.
    EXPECT_EQ(MainFilter().Crossover()->parentWidget(), MainFilter().Chooser()->parentWidget());
    EXPECT_TRUE(sheet->IsApplyEnabled());
}

TEST_F(SheetDialogTest, SingleDriversCannotChooseACrossover)
{
    for (int kind : {PQ_SINGLEAMP, PQ_SUBWOOFER}) {
        SCOPED_TRACE(kind);
        Make(kind, PQ_FM_BYPASS);
        Show();
        EXPECT_FALSE(MainFilter().Radio(1)->isEnabled());
        EXPECT_EQ(MainFilter().Radio(2)->text().toStdString(),
                  "&Bypass correction for this loudspeaker, but still use limit filters");
        EXPECT_TRUE(MainFilter().Radio(2)->isChecked());
    }
}

TEST_F(SheetDialogTest, AnUnrealisableCrossoverKeepsTheSheetOnTheMainFilter)
{
    Make(PQ_TRIAMP, PQ_FM_CROSSOVER);
    sheet->AddPage(new CBoxCfgPropPage(QStringLiteral("Other")));
    Show();
    CBoxCfgPropXover& panel = *MainFilter().Crossover();
    ASSERT_TRUE(panel.isVisible());
    // A slope typed outside the list is red, shows no delay and cannot be applied.
    CCrossoverCombo* slope = panel.SlopeCombo(1);
    slope->lineEdit()->setText(QString());
    // Qt sends textEdited only for the user's own typing and not for setText, so the test sends it
    // itself.
    slope->lineEdit()->textEdited(QString());
    EXPECT_EQ(panel.DelayEdit(1)->text().toStdString(), "???");
    // Leaves the Main Filter first, so that ending on page 0 shows that the refusal brought the
    // sheet back.
    sheet->SetActivePage(1);
    sheet->accept();
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, kXoverUnrealisableText);
    EXPECT_EQ(sink.boxes[0].style, MB_ICONWARNING);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 0);
    EXPECT_TRUE(sheet->isVisible());
    // Rejected is also a dialog's result before it closes, so it counts only together with the
    // visible sheet above.
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

TEST_F(SheetDialogTest, TheComboShowsItsListAndPaintsTypedSlopesRed)
{
    CCrossoverSlopeList list;
    // From 12 to 48 in steps of 12: the four entries 12, 24, 36 and 48, at indexes 0 to 3.
    list.FillSlopes(12, 48, 12);
    CCrossoverCombo combo(&list, true);
    combo.SetHighlightInvalid(true);
    int changes = 0;
    combo.m_onChanged = [&] { ++changes; };
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(3).toStdString(), "48");
    EXPECT_EQ(combo.itemData(3).toUInt(), 48u);
    EXPECT_EQ(combo.currentIndex(), -1);

    // Sends the signal of a user's pick, which setting the index from code would not. Index 2 is
    // 12 + 2 * 12 = 36.
    combo.activated(2);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.GetValue(), 36.0f);
    EXPECT_FALSE(combo.IsShowingInvalid());

    const struct
    {
        const char* text;
        // An entry matches by its text and not its number: "48.0" is red although it equals 48,
        // while a trailing space is forgiven.
        bool red;
    } typed[] = {{"9", true}, {"48 ", false}, {"48.0", true}, {"24", false}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.text);
        combo.lineEdit()->setText(t.text);
        combo.lineEdit()->textEdited(t.text);
        EXPECT_EQ(list.EditText(), t.text);
        EXPECT_EQ(combo.IsShowingInvalid(), t.red);
        EXPECT_EQ(combo.lineEdit()->palette().color(QPalette::Text) == QColor(255, 0, 0), t.red);
    }
    // One change from the pick and four from the typed texts; red ones count too.
    EXPECT_EQ(changes, 5);
    // A list refilled by its owner shows anew and keeps the chosen value.
    list.SelectValue(48);
    // Now 12 to 120, ten entries. The list changed behind the combo, so Sync must rebuild the
    // items and find 48 again.
    list.FillSlopes(12, 120, 12);
    combo.Sync();
    EXPECT_EQ(combo.count(), 10);
    EXPECT_EQ(combo.currentText().toStdString(), "48");
}

TEST_F(SheetDialogTest, ATriAmpOutputWithACorrectionAndWithACrossover)
{
    auto config = AddSpeaker(u"Studio Monitor", PQ_TRIAMP);
    // Two corrections, so that the chooser has to pick out the chosen one and cannot pass by
    // showing the only one.
    AddCorrection(config.Get(), u"Listening Position");
    auto chosen = AddCorrection(config.Get(), u"Near Field");
    ASSERT_EQ(output->put_Name(com::ComBstr(u"Left Front")), S_OK);
    // Must precede the correction, since a new kind clears the output. Make then finds the kind
    // already set and leaves the correction alone.
    ASSERT_EQ(output->put_ConfigID(PQ_TRIAMP), S_OK);
    ASSERT_EQ(output->put_Correction(chosen.Get()), S_OK);
    Make(PQ_TRIAMP, PQ_FM_CORRECTION);
    Show();
    CBoxCfgPropSCorrDlg& chooser = *MainFilter().Chooser();
    ASSERT_TRUE(chooser.isVisible());
    chooser.Tree()->ExpandEverything();
    EXPECT_EQ(chooser.CorrectionLabel()->text().toStdString(), "Near Field");
    auto* item = chooser.Model().Tree().FindItem(chosen.Get());
    ASSERT_TRUE(item);
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(item));
    Shoot("output-main-filter.png");

    MainFilter().Radio(1)->click();
    ASSERT_TRUE(MainFilter().Crossover()->isVisible());
    EXPECT_EQ(MainFilter().Crossover()->RowLabel(0)->text().toStdString(), "Woofer/Midrange");
    Shoot("output-crossover.png");

    // OK writes the crossover and the mode, and closes the sheet.
    sheet->accept();
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(Mode(), PQ_FM_CROSSOVER);
    // Channel 2 is the midrange, which has a crossover on either side and so needs a band pass.
    EXPECT_EQ(EnableAndMode(2), std::make_pair(LONG{1}, LONG{PQ_LFM_BANDPASS}));
}

} // namespace
