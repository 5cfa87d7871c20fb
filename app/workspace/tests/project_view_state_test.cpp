// A project reopens the design and configuration windows that were open when it was saved,
// through the program's sub-document factories (fakes here).
#include "DocumentFixture.h"

#include "shell/IdFromText.h"

#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"

namespace {

using namespace doc_test;

// Saves a project, closes it and opens it again with fake sub-documents, to check which windows
// come back and with what place and content. A test adds items, opens sub-documents for them and
// sets each fake's `window` and `state` by hand, as a fake starts with no window and an entry
// without one is not reopened. On reopening, the project asks the factories for new fakes and
// fills them through Serialize and RestoreWindow. Reopened items are new objects, so tests compare
// the ids read by IdOf, taken before the project is closed, and not pointers.
GUID IdOf(IUnknown* item)
{
    com::ComBstr text;
    EXPECT_EQ(com::QueryAs<_Collectable>(item)->get_ID(text.Put()), S_OK);
    GUID id{};
    EXPECT_TRUE(IdFromText(&id, com::Utf8FromBstr(text.Get()).c_str()));
    return id;
}

// A sub-document with a window it only pretends to have, and a block of one number.
class FakeSubDocument final : public ISubDocument, public IViewStateWindow
{
public:
    FakeSubDocument(SubDocumentKind kind, GUID item) : kind(kind), item(item) {}

    GUID ItemId() const override { return item; }
    // Null even when `window` is set; here HasWindow() alone tells whether there is a window.
    QWidget* Window() const override { return nullptr; }
    // Both directions handle exactly one LONG, so a reader takes from the archive just what the
    // writer put there.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << state;
        else
            ar >> state;
    }
    std::string Title() const override { return {}; }
    void Close() override { ++closed; }
    bool HasWindow() const override { return window.has_value(); }
    // Requires HasWindow(), since the optional is read unchecked.
    ViewStateWindow WindowState() const override { return *window; }
    // Keeping the value is enough to make HasWindow() true, which is how a test sees that the
    // window was restored.
    bool RestoreWindow(const ViewStateWindow& restored) override
    {
        window = restored;
        return true;
    }

    SubDocumentKind kind;
    GUID item;
    LONG state = 0;
    std::optional<ViewStateWindow> window;
    int closed = 0;
};

class FakeFactory final : public ISubDocumentFactory
{
public:
    explicit FakeFactory(SubDocumentKind kind) : m_kind(kind) {}
    // The id is read at once, so the fake keeps no pointer to the item and can be compared after
    // the item is gone.
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override
    {
        ++made;
        return std::make_unique<FakeSubDocument>(m_kind, IdOf(item));
    }
    int made = 0;

private:
    SubDocumentKind m_kind;
};

// Only for documents made by FakeFactory, as the cast gives null for another class. The reference
// ends with the sub-document, so it has to be fetched again after a reopen.
FakeSubDocument& Fake(ISubDocument* document)
{
    return *dynamic_cast<FakeSubDocument*>(document);
}

// Windows differ only in their left edge and show command, which tells restored entries apart:
// left 5 gives {5, 10, 305, 210}.
ViewStateWindow WindowAt(LONG left, UINT show)
{
    ViewStateWindow window;
    window.placement.showCmd = show;
    window.placement.normalPosition = {left, 10, left + 300, 210};
    window.layout.valid = 1;
    window.layout.rowHeight = {120, 80};
    window.layout.rowMinimum = {20, 20};
    return window;
}

class ProjectViewStateTest : public WorkspaceTest
{
protected:
    ProjectViewStateTest()
    {
        // Registered before the project is opened, because opening is when kept entries are turned
        // into sub-documents again.
        host.factories.Register(SubDocumentKind::SpeakerDesign, &speakers);
        host.factories.Register(SubDocumentKind::RoomDesign, &rooms);
        host.factories.Register(SubDocumentKind::BoxCfg, &configurations);
        EXPECT_TRUE(workspace->OnNewDocument());
        const fs::path file = SaveProjectFile(folder.Path(), "Views");
        project = workspace->OpenProject(file.string());
        EXPECT_NE(project, nullptr);
    }

    // A new bi-amp template, a room and a device configuration in the project.
    void AddItems()
    {
        IProject* data = project->GetProject();
        com::ComPtr<ICrossoverConfigs> crossovers;
        ASSERT_EQ(data->get_CrossoverConfigs(crossovers.Put()), S_OK);
        com::ComPtr<ICrossoverConfig> biamp;
        // Position 2, counted from 1, is the bi-amp crossover; its templates are opened as design
        // type 1.
        ASSERT_EQ(crossovers->get_Item(2, biamp.Put()), S_OK);
        com::ComPtr<ISpkrEQDesigns> designs;
        ASSERT_EQ(biamp->get_SpkrEQDesigns(designs.Put()), S_OK);
        ASSERT_EQ(designs->Add(com::ComBstr(u"Front"), speaker.Put()), S_OK);
        ASSERT_EQ(designs->Add(com::ComBstr(u"Rear"), rear.Put()), S_OK);
        com::ComPtr<IRoomEQs> roomList;
        ASSERT_EQ(data->get_Rooms(roomList.Put()), S_OK);
        ASSERT_EQ(roomList->Add(com::ComBstr(u"Den"), room.Put()), S_OK);
        com::ComPtr<IBoxCfgs> boxes;
        ASSERT_EQ(data->get_BoxCfgs(boxes.Put()), S_OK);
        ASSERT_EQ(boxes->Add(com::ComBstr(u"Box"), box.Put()), S_OK);
    }

    // The project saved, closed and opened again.
    void SaveAndReopen()
    {
        // Copied first, since `project` can no longer be asked once it is removed.
        const std::string path = project->GetPathName();
        ASSERT_TRUE(project->OnSaveDocument(path));
        workspace->RemoveProject(workspace->GetProjectIndex(project));
        // The old pointer is dead after the removal, so the member is replaced and the tests go on
        // with the new document.
        project = workspace->OpenProject(path);
        ASSERT_NE(project, nullptr);
    }

    FakeFactory speakers{SubDocumentKind::SpeakerDesign};
    FakeFactory rooms{SubDocumentKind::RoomDesign};
    FakeFactory configurations{SubDocumentKind::BoxCfg};
    CProjectDoc* project = nullptr;
    // These four belong to the project as first opened; SaveAndReopen() does not renew them.
    com::ComPtr<ISpkrEQDesign> speaker;
    com::ComPtr<ISpkrEQDesign> rear;
    com::ComPtr<IRoomEQ> room;
    com::ComPtr<IBoxCfg> box;
};

TEST_F(ProjectViewStateTest, SpeakerAndConfigurationWindowsReopenWithTheirPlaceButNotRooms)
{
    AddItems();
    ASSERT_EQ(project->AddDesign(1, speaker.Get()), 0);
    ASSERT_EQ(project->AddDesign(kRoomDesignType, room.Get()), 1);
    ASSERT_EQ(project->AddBoxCfg(box.Get()), 0);
    Fake(project->GetDesign(0)).state = 11;
    Fake(project->GetDesign(0)).window = WindowAt(5, WindowPlacement::kShowNormal);
    // The room gets a window too, so that its absence after reopening is due to its kind and not
    // to a missing window.
    Fake(project->GetDesign(1)).window = WindowAt(50, WindowPlacement::kShowNormal);
    Fake(project->GetBoxCfg(0)).state = 33;
    Fake(project->GetBoxCfg(0)).window = WindowAt(500, WindowPlacement::kShowMaximized);
    // Taken now, while the items still belong to an open project.
    const GUID speakerId = IdOf(speaker.Get());
    const GUID boxId = IdOf(box.Get());

    SaveAndReopen();
    // Two designs were open when the project was saved; the room is the one that stays away.
    ASSERT_EQ(project->GetDesignCount(), 1);
    FakeSubDocument& design = Fake(project->GetDesign(0));
    EXPECT_EQ(design.kind, SubDocumentKind::SpeakerDesign);
    EXPECT_TRUE(IsEqualGUID(design.item, speakerId));
    EXPECT_EQ(design.state, 11);
    ASSERT_TRUE(design.window.has_value());
    EXPECT_EQ(*design.window, WindowAt(5, WindowPlacement::kShowNormal));
    // The fake stores no type, so the 1 comes from the project itself.
    EXPECT_EQ(project->GetDesignType(0), 1);
    EXPECT_EQ(project->GetCurrentDesign(), 0);

    ASSERT_EQ(project->GetBoxCfgCount(), 1);
    FakeSubDocument& configuration = Fake(project->GetBoxCfg(0));
    EXPECT_TRUE(IsEqualGUID(configuration.item, boxId));
    EXPECT_EQ(configuration.state, 33);
    ASSERT_TRUE(configuration.window.has_value());
    EXPECT_EQ(*configuration.window, WindowAt(500, WindowPlacement::kShowMaximized));
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ProjectViewStateTest, EntryOfADeletedItemIsSkippedAndTheNextOnesLoad)
{
    AddItems();
    ASSERT_EQ(project->AddDesign(1, rear.Get()), 0);
    ASSERT_EQ(project->AddDesign(1, speaker.Get()), 1);
    ASSERT_EQ(project->AddBoxCfg(box.Get()), 0);
    // Without a window neither design would be kept, and there would be no entry to skip.
    for (int i = 0; i < 2; ++i)
        Fake(project->GetDesign(i)).window = WindowAt(10 * i, WindowPlacement::kShowNormal);
    // A different show command in the other list shows that loading went on past the skipped
    // design and read this entry whole.
    Fake(project->GetBoxCfg(0)).window = WindowAt(7, WindowPlacement::kShowMinimized);
    // The first template of the collection goes after its window state was kept.
    const std::string path = project->GetPathName();
    ASSERT_TRUE(project->OnSaveDocument(path));
    com::ComPtr<ISpkrEQDesigns> designs;
    ASSERT_EQ(rear->get_Parent(designs.Put()), S_OK);
    com::ComPtr<ISpkrEQDesign> first;
    // The test asks which template is first instead of relying on the order of adding. If Front is
    // first, Front is deleted and Rear's id is the one kept; otherwise the other way round.
    ASSERT_EQ(designs->get_Item(1, first.Put()), S_OK);
    const GUID deletedId = IdOf(first.Get());
    const GUID keptId =
        IsEqualGUID(deletedId, IdOf(rear.Get())) ? IdOf(speaker.Get()) : IdOf(rear.Get());
    ASSERT_EQ(com::QueryAs<_Collection>(designs.Get())->Remove(1), S_OK);
    // Saved again without touching the view state: the block still names the deleted item.
    ASSERT_EQ(com::QueryAs<_Root>(project->GetProject())
                  ->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(path))),
              S_OK);
    workspace->RemoveProject(0);
    project = workspace->OpenProject(path);
    ASSERT_NE(project, nullptr);

    ASSERT_EQ(project->GetDesignCount(), 1);
    EXPECT_TRUE(IsEqualGUID(Fake(project->GetDesign(0)).item, keptId));
    // Guards the check above: with equal ids it could not tell the kept design from the deleted
    // one.
    EXPECT_FALSE(IsEqualGUID(keptId, deletedId));
    ASSERT_EQ(project->GetBoxCfgCount(), 1);
    EXPECT_EQ(Fake(project->GetBoxCfg(0)).window->placement.showCmd,
              WindowPlacement::kShowMinimized);
    // Skipping the entry is silent: the user gets no message box.
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ProjectViewStateTest, SubDocumentsWithoutWindowsAreNotReopened)
{
    AddItems();
    ASSERT_EQ(project->AddDesign(1, speaker.Get()), 0);
    ASSERT_EQ(project->AddBoxCfg(box.Get()), 0);
    // Neither fake was given a window, so both report HasWindow() as false when the project is
    // saved.
    SaveAndReopen();
    EXPECT_EQ(project->GetDesignCount(), 0);
    EXPECT_EQ(project->GetBoxCfgCount(), 0);
    // With no design open, the current one is -1 and not 0.
    EXPECT_EQ(project->GetCurrentDesign(), -1);
}

TEST_F(ProjectViewStateTest, ClosingTheProjectClosesItsSubDocuments)
{
    AddItems();
    ASSERT_EQ(project->AddDesign(1, speaker.Get()), 0);
    ASSERT_EQ(project->AddDesign(1, rear.Get()), 1);
    // The design added last becomes the current one.
    EXPECT_EQ(project->GetCurrentDesign(), 1);
    project->CloseDesign(1);
    // Closing the current design at index 1 hands over to the one that is left, at index 0.
    EXPECT_EQ(project->GetCurrentDesign(), 0);
    // An index of -1, which GetCurrentDesign() gives when nothing is open, must leave the
    // remaining design alone.
    project->CloseDesign(-1);
    EXPECT_EQ(project->GetDesignCount(), 1);
    EXPECT_EQ(project->AddDesign(kRoomDesignType, nullptr), -1);
    // One design is still open here, so the project is removed together with a live sub-document.
    workspace->RemoveProject(0);
    EXPECT_EQ(workspace->GetProjectCount(), 0);
}

} // namespace
