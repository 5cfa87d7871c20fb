// The viewer wizard's decisions: the tree's flags per item kind, the destination list and
// where Finish sends the chosen items.
#include "workspace/ViewerWizModel.h"

#include "PelmTreeFixture.h"

#include "workspace/PelmTreeModel.h"

#include "shell/MessageSink.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// An object may answer to more than one interface, so the order in which ItemFilter asks for them
// decides the code. The table fixes the outcome for each kind, and reordering those questions can
// change it.
TEST(ViewerWizModel, EachItemKindGetsTheFlagsOfTheFirstKindItAnswers)
{
    PelmTreeFixture m;
    com::ComPtr<IData> data;
    ASSERT_EQ(m.project->get_Data(data.Put()), S_OK);
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(m.project->get_Experiments(experiments.Put()), S_OK);
    const struct
    {
        const char* name;
        IUnknown* object;
        // The code concerns the item itself and takes no account of its parent: a device
        // configuration gets 15 although its collection gets 0. The next test shows that the
        // collection's 0 still keeps it out of the tree.
        BYTE code;
    } cases[] = {
        {"experiments", experiments.Get(), 0},
        {"data", data.Get(), 0},
        {"device configurations", m.boxCfgs.Get(), 0},
        {"speakers", m.speakers.Get(), 5},
        {"rooms", m.rooms.Get(), 5},
        {"room position", m.position.Get(), 9},
        {"room", m.room.Get(), 13},
        {"speaker configuration", m.speakerConfig.Get(), 13},
        {"speaker", m.speaker.Get(), 12},
        {"speaker configurations", m.speakerConfigs.Get(), 12},
        {"measurements", m.measurements.Get(), 12},
        {"room positions", m.positions.Get(), 12},
        {"room measurements", m.roomMeasurements.Get(), 12},
        {"project root", m.projectRoot.Get(), 4},
        {"measurement", m.measurement.Get(), 15},
        {"room measurement", m.roomMeasurement.Get(), 15},
        {"device configuration", m.boxCfg.Get(), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CViewerWizModel::ItemFilter(c.object), c.code);
    }
}

TEST(ViewerWizModel, TheTreeOffersPositionsAndMeasurementsButNothingUnderHiddenCollections)
{
    PelmTreeFixture m;
    CPelmTreeModel tree;
    // The callback and the check boxes are set before SetRoot hands over the project, so the
    // filter is in place when the tree receives its items.
    tree.SetItemCallback(&CViewerWizModel::ItemFilter);
    tree.EnableCheckBoxes(true);
    tree.SetRoot(m.project.Get(), "Project");
    EXPECT_NE(tree.FindItem(m.position.Get()), nullptr);
    EXPECT_NE(tree.FindItem(m.measurement.Get()), nullptr);
    EXPECT_EQ(tree.FindItem(m.link.Get()), nullptr) << "measurement link of an experiment";
    EXPECT_EQ(tree.FindItem(m.boxCfg.Get()), nullptr);
}

// Stands in for the windows that Finish works with. Its public fields set what exists (a panel,
// open viewers, leave to create) and record what was shown, created and filled, so a test can
// check the destination without a window.
class FakeViewerSite : public IViewerWizSite
{
public:
    CTavoViewerSubDoc* ControlPanelViewer() override { return panel; }
    void ShowControlPanel() override { ++panelShown; }
    CTavoViewerSubDoc* NewViewer() override
    {
        ++newViewers;
        // New viewers are numbered from 101, which keeps them apart from the panel (0) and the
        // open viewer (3) of these tests. The attempt is counted even when creation is refused.
        return canCreate ? Fake(100 + newViewers) : nullptr;
    }
    CTavoViewerSubDoc* FindViewer(int number) override
    {
        // A viewer counts as open when its number is in the map, whatever the stored bool says. To
        // close one, remove the entry, as the tests do with clear(); storing false would leave it
        // open.
        return open.count(number) ? Fake(number) : nullptr;
    }
    void AddItem(CTavoViewerSubDoc& viewer, _Collectable* item) override
    {
        added.push_back({&viewer, item});
    }
    // Distinct addresses standing for viewers; never dereferenced.
    CTavoViewerSubDoc* Fake(int n) { return reinterpret_cast<CTavoViewerSubDoc*>(&places[n]); }

    std::map<int, char> places;
    CTavoViewerSubDoc* panel = nullptr;
    std::map<int, bool> open;
    bool canCreate = true;
    int panelShown = 0;
    int newViewers = 0;
    // Plain pointers that own nothing. They stay usable after Finish because the fixture's tree
    // holds the measurements for the whole test.
    std::vector<std::pair<CTavoViewerSubDoc*, _Collectable*>> added;
};

// Installs itself as the message sink for its lifetime and leaves none behind. Two of these at
// once would disturb each other, as the first one destroyed clears the sink.
class RecordingMessages : public IMessageSink
{
public:
    RecordingMessages() { SetMessageSink(this); }
    ~RecordingMessages() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT style, UINT) override
    {
        texts.push_back(text);
        styles.push_back(style);
        return IDOK;
    }
    std::vector<std::string> texts;
    std::vector<UINT> styles;
};

class ViewerWizFinishTest : public testing::Test
{
protected:
    std::vector<com::ComPtr<_Collectable>> Two()
    {
        return {com::QueryAs<_Collectable>(m.measurement.Get()),
                com::QueryAs<_Collectable>(m.measurement2.Get())};
    }
    // Finish receives an index into this list: 0 is a new viewer, 1 the control panel and 2 the
    // open viewer numbered 3.
    std::vector<ViewerWizDestination> destinations{
        {kViewerWizNewViewer}, {kViewerWizControlPanel}, {"Viewer (3)", 3}};
    PelmTreeFixture m;
    FakeViewerSite site;
    RecordingMessages messages;
};

TEST_F(ViewerWizFinishTest, WithoutItemsABlankViewerOpensWhateverIsSelected)
{
    // With no items the index is not used as a destination: -1, which selects nothing, gives the
    // same result as the three valid rows. Each round opens one viewer, hence four in the end.
    for (int index : {-1, 0, 1, 2}) {
        SCOPED_TRACE(index);
        site.added.clear();
        EXPECT_EQ(CViewerWizModel::Finish(index, destinations, {}, site),
                  ViewerWizOutcome::NewViewer);
        EXPECT_TRUE(site.added.empty());
    }
    EXPECT_EQ(site.newViewers, 4);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ViewerWizFinishTest, ItemsGoInOrderToOneNewViewerOrToTheOpenOneChosen)
{
    EXPECT_EQ(CViewerWizModel::Finish(0, destinations, Two(), site), ViewerWizOutcome::NewViewer);
    ASSERT_EQ(site.added.size(), 2u);
    EXPECT_EQ(site.added[0].first, site.added[1].first) << "one viewer for both";
    EXPECT_TRUE(com::IsSameObject(site.added[0].second, m.measurement.Get()));
    EXPECT_TRUE(com::IsSameObject(site.added[1].second, m.measurement2.Get()));

    site.added.clear();
    site.open[3] = true;
    EXPECT_EQ(CViewerWizModel::Finish(2, destinations, Two(), site), ViewerWizOutcome::OpenViewer);
    // The count is still 1 from the first Finish, since the site is shared by the three steps of
    // this test.
    EXPECT_EQ(site.newViewers, 1) << "no new window";
    ASSERT_EQ(site.added.size(), 2u);
    EXPECT_EQ(site.added[0].first, site.Fake(3));

    // Closed while the page was open: nothing is added anywhere.
    site.added.clear();
    site.open.clear();
    // The list still names viewer 3, but the site no longer finds it. The choice is looked up when
    // Finish runs, and no new viewer is opened in its place.
    EXPECT_EQ(CViewerWizModel::Finish(2, destinations, Two(), site), ViewerWizOutcome::Nothing);
    EXPECT_TRUE(site.added.empty());
    EXPECT_EQ(site.newViewers, 1);
}

TEST_F(ViewerWizFinishTest, TheControlPanelTakesTheItemsOrItsAbsenceIsReported)
{
    EXPECT_EQ(CViewerWizModel::Finish(1, destinations, Two(), site),
              ViewerWizOutcome::NoControlPanel);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Problem Loading Data into Equaliser");
    // The style combines icon and button bits, so the icon part is masked out before it is
    // compared.
    EXPECT_EQ(messages.styles[0] & MB_ICONERROR, MB_ICONERROR);
    EXPECT_TRUE(site.added.empty());
    EXPECT_EQ(site.panelShown, 0);
    EXPECT_EQ(site.newViewers, 0);

    site.panel = site.Fake(0);
    EXPECT_EQ(CViewerWizModel::Finish(1, destinations, Two(), site),
              ViewerWizOutcome::ControlPanel);
    EXPECT_EQ(site.added.size(), 2u);
    // The panel is brought up once for the whole set, not once for each of the two items.
    EXPECT_EQ(site.panelShown, 1);
}

TEST_F(ViewerWizFinishTest, ALinkIsReplacedByItsTarget)
{
    const auto link = com::QueryAs<_Collectable>(m.link.Get());
    ASSERT_TRUE(link);
    EXPECT_EQ(CViewerWizModel::Finish(0, destinations, {link}, site), ViewerWizOutcome::NewViewer);
    ASSERT_EQ(site.added.size(), 1u);
    // Compared as objects and not as pointers, because one object can be reached through different
    // interface pointers.
    EXPECT_TRUE(com::IsSameObject(site.added[0].second, m.measurement.Get()));
}

} // namespace
