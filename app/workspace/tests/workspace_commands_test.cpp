#include "DocumentFixture.h"

#include "com/Bstr.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "shell/SubDocument.h"
#include "workspace/DragBlock.h"
#include "workspace/PelmTreeObjects.h"

namespace {

using namespace doc_test;

// A design that only counts its closing.
class CountingDesign final : public ISubDocument
{
public:
    CountingDesign(GUID item, int& closed) : m_item(item), m_closed(closed) {}
    GUID ItemId() const override { return m_item; }
    QWidget* Window() const override { return nullptr; }
    void Serialize(CArchive&) override {}
    std::string Title() const override { return {}; }
    void Close() override { ++m_closed; }

private:
    GUID m_item;
    int& m_closed;
};

class CountingFactory final : public ISubDocumentFactory
{
public:
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override
    {
        auto collectable = com::QueryAs<_Collectable>(item);
        com::ComBstr text;
        EXPECT_EQ(collectable->get_ID(text.Put()), S_OK);
        return std::make_unique<CountingDesign>(BlockIdFromText(text.Get()), closed);
    }
    int closed = 0;
};

class FilesHost : public FakeHost
{
public:
    std::vector<std::string> PromptProjectFiles() override { return files; }
    std::vector<std::string> files;
};

class WorkspaceCommandsTest : public testing::Test
{
protected:
    WorkspaceCommandsTest() : folder("workspace-commands")
    {
        host.libraryPath = (folder.Path() / "namelib.pqs").string();
        host.defaultWorkspace = (folder.Path() / "Workspace.pqw").string();
        host.factories.Register(SubDocumentKind::SpeakerDesign, &designs);
        workspace = std::make_unique<CWorkspaceDoc>(host);
        EXPECT_TRUE(workspace->OnNewDocument());
    }
    ~WorkspaceCommandsTest() override { workspace->DeleteContents(); }

    bool Enabled(UINT id)
    {
        CommandUpdate update(id);
        workspace->UpdateCommand(update);
        return update.IsEnabled();
    }

    sorvan::testing::TempFolder folder;
    ScriptedSink sink;
    FilesHost host;
    CountingFactory designs;
    std::unique_ptr<CWorkspaceDoc> workspace;
};

TEST_F(WorkspaceCommandsTest, InsertProjectOpensEveryFileInOrderAndRefusesOneAlreadyOpen)
{
    const fs::path a = SaveProjectFile(folder.Path(), "Alpha");
    const fs::path b = SaveProjectFile(folder.Path(), "Beta");
    const fs::path c = SaveProjectFile(folder.Path(), "Gamma");
    ASSERT_NE(workspace->OpenProject(b.string()), nullptr);
    sink.boxes.clear();

    host.files = {c.string(), b.string(), a.string()};
    EXPECT_TRUE(Enabled(ID_WORKSPACE_INSERT_PROJECT));
    EXPECT_TRUE(workspace->RunCommand(ID_WORKSPACE_INSERT_PROJECT));
    EXPECT_EQ(ProjectNamesOf(*workspace), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
    // The one already open is refused with a message; the others still open.
    EXPECT_EQ(sink.boxes.size(), 1u);
}

TEST_F(WorkspaceCommandsTest, SaveIsOffUntilTheListOrAProjectChanges)
{
    ASSERT_NE(workspace->OpenProject(SaveProjectFile(folder.Path(), "Alpha").string()), nullptr);
    workspace->SetProjectListChanged(false);
    workspace->GetProjectDoc(0)->SetModifiedFlag(false);
    EXPECT_FALSE(Enabled(ID_WORKSPACE_SAVE));
    EXPECT_TRUE(Enabled(ID_WORKSPACE_SAVE_AS));
    EXPECT_TRUE(Enabled(ID_WORKSPACE_CLOSE));

    workspace->GetProjectDoc(0)->SetModifiedFlag(true);
    EXPECT_TRUE(Enabled(ID_WORKSPACE_SAVE));
    workspace->GetProjectDoc(0)->SetModifiedFlag(false);
    workspace->SetProjectListChanged(true);
    EXPECT_TRUE(Enabled(ID_WORKSPACE_SAVE));

    // Saving under the workspace's name clears the list's change.
    workspace->SetPathName(host.defaultWorkspace);
    EXPECT_TRUE(workspace->RunCommand(ID_WORKSPACE_SAVE));
    EXPECT_TRUE(fs::exists(host.defaultWorkspace));
    EXPECT_FALSE(workspace->ProjectListChanged());
    EXPECT_FALSE(Enabled(ID_WORKSPACE_SAVE));

    // Close empties the workspace; with no root nothing of it is on.
    EXPECT_TRUE(workspace->RunCommand(ID_WORKSPACE_CLOSE));
    EXPECT_EQ(workspace->GetProjectCount(), 0);
    EXPECT_FALSE(Enabled(ID_WORKSPACE_SAVE_AS));
}

TEST_F(WorkspaceCommandsTest, DeleteClosesTheTemplatesWindowAndRemovesItButSparesBanks)
{
    CProjectDoc* project = workspace->OpenProject(SaveProjectFile(folder.Path(), "Alpha").string());
    ASSERT_NE(project, nullptr);
    IProject* data = project->GetProject();
    com::ComPtr<ICrossoverConfigs> crossovers;
    ASSERT_EQ(data->get_CrossoverConfigs(crossovers.Put()), S_OK);
    com::ComPtr<ICrossoverConfig> biamp;
    ASSERT_EQ(crossovers->get_Item(2, biamp.Put()), S_OK);
    com::ComPtr<ISpkrEQDesigns> templates;
    ASSERT_EQ(biamp->get_SpkrEQDesigns(templates.Put()), S_OK);
    com::ComPtr<ISpkrEQDesign> front, rear;
    ASSERT_EQ(templates->Add(com::ComBstr(u"Front"), front.Put()), S_OK);
    ASSERT_EQ(templates->Add(com::ComBstr(u"Rear"), rear.Put()), S_OK);
    ASSERT_EQ(project->AddDesign(1, rear.Get()), 0);
    ASSERT_EQ(project->AddDesign(1, front.Get()), 1);

    EXPECT_TRUE(workspace->CanDeleteItem(rear.Get()));
    workspace->OnDeleteItem(rear.Get());
    EXPECT_EQ(designs.closed, 1);
    ASSERT_EQ(project->GetDesignCount(), 1);
    EXPECT_EQ(CWorkspaceDoc::FindDesign(*project, front.Get()), 0);
    LONG count = 0;
    ASSERT_EQ(templates->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    com::ComPtr<ISpkrEQDesign> left;
    ASSERT_EQ(templates->get_Item(1, left.Put()), S_OK);
    EXPECT_EQ(pelm_tree::Name(left.Get()), u"Front");

    // A bank of a configuration is never deleted here, nor a root or nothing.
    com::ComPtr<IBoxCfgs> boxes;
    ASSERT_EQ(data->get_BoxCfgs(boxes.Put()), S_OK);
    com::ComPtr<IBoxCfg> box;
    ASSERT_EQ(boxes->Add(com::ComBstr(u"Box"), box.Put()), S_OK);
    com::ComPtr<IBoxCfgBank> bank;
    ASSERT_EQ(box->get_Bank(1, bank.Put()), S_OK);
    EXPECT_FALSE(workspace->CanDeleteItem(bank.Get()));
    EXPECT_FALSE(workspace->CanDeleteItem(data));
    EXPECT_FALSE(workspace->CanDeleteItem(nullptr));
    EXPECT_TRUE(workspace->CanDeleteItem(box.Get()));

    // Open is offered by kind, for a project that is open and a design without a window.
    EXPECT_TRUE(workspace->CanOpenTemplateItem(front.Get()));
    EXPECT_FALSE(workspace->CanOpenTemplateItem(box.Get()));
    EXPECT_TRUE(workspace->CanOpenBoxCfgItem(box.Get()));
    EXPECT_FALSE(workspace->CanOpenBoxCfgItem(front.Get()));
    EXPECT_FALSE(workspace->CanViewItem(nullptr));
    // A bank is viewed only once its data is valid; a new one has none.
    EXPECT_FALSE(workspace->CanViewItem(bank.Get()));
    workspace->RemoveProject(0);
    EXPECT_FALSE(workspace->CanOpenTemplateItem(front.Get()));
}

} // namespace
