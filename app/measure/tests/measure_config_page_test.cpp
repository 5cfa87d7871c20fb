// The configuration page of the speaker measurement wizard, driven without its window: the
// diagram's mode and boxes per arrangement, the clicked speaker and the buttons.
#include "measure/SpkrMeasureWizCfgModel.h"
#include "measure/SpkrMeasureWizSimple1Model.h"

#include "ClassTestSupport.h"

#include "device/BoxCfgCtrlFilter.h"
#include "widgets/WizardModel.h"
#include "pelmo/TypeLibEnums.h"

#include <gtest/gtest.h>

namespace {

// Drives the configuration page's model on a real diagram model, with a stub document that holds
// nothing but a box configuration. The fixture builds a chain in which each object is constructed
// from the one before: project, box configuration, document, diagram, page. The page shares the
// fixture's row and position, which play the part of the sheet's remembered speaker. Tests
// activate the page for an arrangement, perhaps click a speaker, then read the result back from
// the diagram, the text and the button flags.
class Diagram final : public IBoxCfgDiagramDoc
{
public:
    explicit Diagram(IBoxCfg* config) : m_config(config) {}
    IBoxCfg* GetBoxCfg() override { return m_config; }
    int GetCurrentProfile() override { return 0; }
    // FALSE with the three arrays untouched tells the diagram that there is no equaliser data.
    BOOL GetEqualiserData(int, numrt::Array&, numrt::Array&, numrt::Array&) override
    {
        return FALSE;
    }
    void AssignSpeaker(int, int, ISpeakerEQ*) override {}
    void AssignCorrection(int, int, ICorrection*) override {}

private:
    // Held as a plain pointer without a reference of its own, so the owner must outlive the
    // document. It is null in the test without a configuration.
    IBoxCfg* m_config;
};

class ConfigPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controlPanel = class_test::NewProject();
        boxCfg = AddTempBoxCfg(controlPanel.Get());
        document = std::make_unique<Diagram>(boxCfg.Get());
        diagram = std::make_unique<CBoxCfgCtrlModel>(document.get());
        page = std::make_unique<CSpkrMeasureWizCfgModel>(*diagram, row, position);
    }
    // 'h' hidden, 'g' greyed, '-' usable, ' ' no box; rows 0 and 1, positions 0 to 3.
    std::string Boxes() const
    {
        // Four characters for row 0, a bar, then four for row 1, so row 1 position p stands at
        // index 5 + p.
        std::string boxes;
        for (int r = 0; r < CBoxCfgCtrlModel::kRows; ++r) {
            for (int i = 0; i < CBoxCfgCtrlModel::kPositions; ++i) {
                const CBoxCfgCtrlFilter* filter = diagram->GetFilter(r, i);
                // The null test must come first because the other two dereference the filter. A
                // box both hidden and greyed reads as 'h'.
                boxes += !filter                ? ' '
                         : !filter->IsVisible() ? 'h'
                         : !filter->IsEnabled() ? 'g'
                                                : '-';
            }
            boxes += r == 0 ? "|" : "";
        }
        return boxes;
    }

    // Declared in order of dependence: members are destroyed in reverse, so the page goes before
    // the diagram, and the diagram before the document and configuration it points into.
    com::ComPtr<IProject> controlPanel;
    com::ComPtr<IBoxCfg> boxCfg;
    std::unique_ptr<Diagram> document;
    std::unique_ptr<CBoxCfgCtrlModel> diagram;
    int row = 1;
    // -1 means that no speaker is chosen.
    int position = -1;
    std::unique_ptr<CSpkrMeasureWizCfgModel> page;
};

TEST_F(ConfigPageTest, EachArrangementSetsTheProfileModeAndItsBoxes)
{
    struct Case
    {
        LONG configId;
        LONG mode;
    };
    for (const Case c :
         {Case{PQ_SINGLEAMP, PQ_BM_FULLRANGEMONO}, Case{PQ_BIAMP, PQ_BM_BIAMPMONO},
          Case{PQ_TRIAMP, PQ_BM_TRIAMP}, Case{PQ_SUBWOOFER, PQ_BM_FULLRANGESTEREO}}) {
        SCOPED_TRACE(c.configId);
        page->OnSetActive(c.configId);
        // Preset to a value no case expects, so a call that leaves it unwritten cannot pass.
        LONG mode = -1;
        ASSERT_EQ(diagram->GetBank()->get_Config(&mode), S_OK);
        EXPECT_EQ(mode, c.mode);
        const auto layout = CSpkrMeasureWizCfgModel::LayoutOf(c.configId);
        for (const auto& box : layout.hidden) {
            // The pairs are row, then position. A place with no box at all counts as hidden too.
            const CBoxCfgCtrlFilter* filter = diagram->GetFilter(box.first, box.second);
            EXPECT_TRUE(!filter || !filter->IsVisible()) << box.first << "," << box.second;
        }
        // Row 0 is never chosen: all its boxes are greyed.
        for (int i = 0; i < CBoxCfgCtrlModel::kPositions; ++i) {
            const CBoxCfgCtrlFilter* filter = diagram->GetFilter(0, i);
            EXPECT_TRUE(!filter || !filter->IsEnabled()) << i;
        }
        EXPECT_TRUE(diagram->m_bSelectable);
        EXPECT_EQ(page->Buttons(), PSWIZB_BACK); // no speaker chosen yet
    }
    // A subwoofer hides the left and right speakers.
    page->OnSetActive(PQ_SUBWOOFER);
    const std::string boxes = Boxes();
    // Indices 0 and 3 are positions 0 and 3 of row 0; 5 and 8 are the same positions of row 1,
    // past the bar at index 4.
    EXPECT_EQ(boxes[0], 'h');
    EXPECT_EQ(boxes[3], 'h');
    EXPECT_EQ(boxes[5], 'h');
    EXPECT_EQ(boxes[8], 'h');
}

TEST_F(ConfigPageTest, TheSelectionTextAndNextFollowEachClick)
{
    page->OnSetActive(PQ_BIAMP);
    EXPECT_EQ(page->SelectionText(), "Current selection: None selected");
    struct Case
    {
        int position;
        const char* label;
        bool next;
    };
    // The deselecting click comes last, to show that Next is taken away again after it was given.
    const Case cases[] = {{0, "Left Speaker", true},
                          {1, "Mono or Left Subwoofer", true},
                          {2, "Right Subwoofer", true},
                          {3, "Right Speaker", true},
                          {-1, "None selected", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        page->OnSelectSpeaker(1, c.position);
        EXPECT_EQ(page->SelectionText(), std::string("Current selection: ") + c.label);
        EXPECT_EQ(page->Buttons(), PSWIZB_BACK | (c.next ? PSWIZB_NEXT : 0u));
        // The click is written through to the fixture's variable, which is what lets the choice
        // outlive the page.
        EXPECT_EQ(position, c.position);
    }
    // The sheet's selection is chosen again on the next visit.
    page->OnSelectSpeaker(1, 3);
    page->OnSetActive(PQ_BIAMP);
    EXPECT_EQ(diagram->GetSelectedIndex(), 3);
    EXPECT_EQ(page->Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
}

TEST_F(ConfigPageTest, WithoutAConfigurationOnlyBackIsLeft)
{
    // A document whose GetBoxCfg returns null, in place of the fixture's working one.
    Diagram empty(nullptr);
    CBoxCfgCtrlModel bare(&empty);
    // Set before the page is built and activated; a valid position alone must not bring Next back.
    position = 3; // even with a remembered speaker
    CSpkrMeasureWizCfgModel failing(bare, row, position);
    failing.OnSetActive(PQ_BIAMP);
    EXPECT_EQ(failing.Buttons(), PSWIZB_BACK);
}

} // namespace
