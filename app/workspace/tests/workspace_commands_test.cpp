/*
 * Runs the workspace's commands against real project files in a temporary folder and checks what
 * they change: the project list, the objects in a project, the library and the sub-documents
 * opened for items. The host is a fake that answers file prompts and warnings with prepared values
 * and records what it was asked. Sub-documents come from factories registered with the host by
 * kind, so a test can count or log them without windows. The fixture sets up the host before it
 * makes the workspace, and empties the workspace while the factories still exist.
 */
#include "ByteWriter.h"
#include "DocumentFixture.h"
#include "SubDocumentFakes.h"

#include "com/Bstr.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "shell/SubDocument.h"
#include "workspace/DragBlock.h"
#include "workspace/PelmTreeObjects.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <fstream>
#include <functional>

namespace {

using namespace doc_test;

// A design that only counts its closing.
class CountingDesign final : public ISubDocument
{
public:
    // Holds a reference to the factory's counter, so the factory must outlive the designs it made.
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
        // The design takes its identity from the item's own ID text, which lets the project match
        // a design to its item later.
        return std::make_unique<CountingDesign>(BlockIdFromText(text.Get()), closed);
    }
    int closed = 0;
};

// Answers the workspace's questions from public fields and keeps each prompt, warning and chosen
// microphone in a list. A test sets the answer before the command and reads the lists after it.
class FilesHost : public FakeHost
{
public:
    std::vector<std::string> PromptOpenFiles(const OpenFilesPrompt& prompt) override
    {
        prompts.push_back(prompt);
        return files;
    }
    std::string DefaultProjectFolder() const override { return projectFolder; }
    void RememberMicrophone(const std::string& id) override { microphones.push_back(id); }
    bool DeviceUnfitForCorrections() override { return unfit; }
    int AskWarning(UINT id, const std::string& text, UINT style) override
    {
        warnings.push_back({id, text, style});
        return warningAnswer;
    }

    struct Warning
    {
        UINT id;
        std::string text;
        UINT style;
    };
    std::vector<std::string> files;
    std::vector<OpenFilesPrompt> prompts;
    std::string projectFolder = "/projects";
    std::vector<std::string> microphones;
    bool unfit = false;
    std::vector<Warning> warnings;
    int warningAnswer = IDYES;
};

class WorkspaceCommandsTest : public testing::Test
{
protected:
    WorkspaceCommandsTest() : folder("workspace-commands")
    {
        // The paths and the factory are set before the workspace is built on the host, so it meets
        // a complete host from its first call.
        host.libraryPath = (folder.Path() / "namelib.pqs").string();
        host.defaultWorkspace = (folder.Path() / "Workspace.pqw").string();
        host.factories.Register(SubDocumentKind::SpeakerDesign, &designs);
        workspace = std::make_unique<CWorkspaceDoc>(host);
        EXPECT_TRUE(workspace->OnNewDocument());
    }
    // The contents go while the host and the factory are still alive, since closing a design
    // writes into the factory's counter.
    ~WorkspaceCommandsTest() override { workspace->DeleteContents(); }

    // Asks the way a menu would: UpdateCommand sets the state of the update object, and the answer
    // is read back from it.
    bool Enabled(UINT id)
    {
        CommandUpdate update(id);
        workspace->UpdateCommand(update);
        return update.IsEnabled();
    }

    // Members are destroyed in reverse order, so the workspace goes before the host and factory it
    // uses, and the folder with the files goes last.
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
    // Forgets messages from the setup, so the count below belongs to the insert command.
    sink.boxes.clear();

    // The files are given out of alphabetical order, with the open one in the middle. The result
    // Beta, Gamma, Alpha then proves that the given order is kept and that a refusal does not stop
    // the files after it.
    host.files = {c.string(), b.string(), a.string()};
    EXPECT_TRUE(Enabled(ID_WORKSPACE_INSERT_PROJECT));
    EXPECT_TRUE(workspace->RunCommand(ID_WORKSPACE_INSERT_PROJECT));
    EXPECT_EQ(ProjectNamesOf(*workspace), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
    // The one already open is refused with a message; the others still open.
    EXPECT_EQ(sink.boxes.size(), 1u);
    // The dialog offers several project files from the default project location.
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].title, "Insert Project into Workspace");
    EXPECT_EQ(host.prompts[0].filter, "Project Files (*.pqd)|*.pqd|All files (*.*)|*.*||");
    EXPECT_EQ(host.prompts[0].defaultExtension, "pqd");
    EXPECT_EQ(host.prompts[0].folder, "/projects");
    EXPECT_EQ(host.prompts[0].flags, 0x1206u); // overwrite, hide read-only, several, must exist
}

TEST_F(WorkspaceCommandsTest, SaveIsOffUntilTheListOrAProjectChanges)
{
    ASSERT_NE(workspace->OpenProject(SaveProjectFile(folder.Path(), "Alpha").string()), nullptr);
    // Save depends on two things, the list's change and each project's own. Opening a project may
    // have touched either, so both are cleared to get a known start.
    workspace->SetProjectListChanged(false);
    workspace->GetProjectDoc(0)->SetModifiedFlag(false);
    EXPECT_FALSE(Enabled(ID_WORKSPACE_SAVE));
    EXPECT_TRUE(Enabled(ID_WORKSPACE_SAVE_AS));
    EXPECT_TRUE(Enabled(ID_WORKSPACE_CLOSE));

    workspace->GetProjectDoc(0)->SetModifiedFlag(true);
    EXPECT_TRUE(Enabled(ID_WORKSPACE_SAVE));
    workspace->GetProjectDoc(0)->SetModifiedFlag(false);
    // The project's flag was cleared just before, so Save is on here because of the list alone.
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
    // Collections count from 1, so this is the second crossover configuration. Its designs are
    // added as type 1 below, one less than the configuration's number.
    ASSERT_EQ(crossovers->get_Item(2, biamp.Put()), S_OK);
    com::ComPtr<ISpkrEQDesigns> templates;
    ASSERT_EQ(biamp->get_SpkrEQDesigns(templates.Put()), S_OK);
    com::ComPtr<ISpkrEQDesign> front, rear;
    ASSERT_EQ(templates->Add(com::ComBstr(u"Front"), front.Put()), S_OK);
    ASSERT_EQ(templates->Add(com::ComBstr(u"Rear"), rear.Put()), S_OK);
    // AddDesign returns the new design's index. Rear is added first on purpose: deleting index 0
    // must close the gap behind it.
    ASSERT_EQ(project->AddDesign(1, rear.Get()), 0);
    ASSERT_EQ(project->AddDesign(1, front.Get()), 1);

    EXPECT_TRUE(workspace->CanDeleteItem(rear.Get()));
    workspace->OnDeleteItem(rear.Get());
    EXPECT_EQ(designs.closed, 1);
    ASSERT_EQ(project->GetDesignCount(), 1);
    // Front was at index 1 and has moved to 0, so an index kept from before a deletion no longer
    // fits. Look the design up again with FindDesign.
    EXPECT_EQ(CWorkspaceDoc::FindDesign(*project, front.Get()), 0);
    LONG count = 0;
    // The deletion reaches the project's data as well as the window: one of the two templates is
    // left in the collection, and it is Front.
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
    // The template object is still alive through `front`, but its project is no longer open in the
    // workspace, and that alone takes Open away.
    EXPECT_FALSE(workspace->CanOpenTemplateItem(front.Get()));
}

// A workspace with one open project and recording factories of every kind.
class ItemCommandsTest : public WorkspaceCommandsTest
{
protected:
    ItemCommandsTest()
    {
        // The base fixture has already registered its counting factory for speaker designs. This
        // later registration takes its place, so in these tests designs are recorded in
        // `speakerDesigns` and not in `designs`.
        host.factories.Register(SubDocumentKind::SpeakerDesign, &speakerDesigns);
        host.factories.Register(SubDocumentKind::RoomDesign, &roomDesigns);
        host.factories.Register(SubDocumentKind::BoxCfg, &configurations);
        host.factories.Register(SubDocumentKind::Viewer, &viewers);
        project = workspace->OpenProject(SaveProjectFile(folder.Path(), "Alpha").string());
        EXPECT_NE(project, nullptr);
        // Borrowed from the project document and not held by a reference here, so it is usable as
        // long as that document stays open.
        data = project->GetProject();
    }
    // The sub-documents log their closing into the factories.
    ~ItemCommandsTest() override { workspace->DeleteContents(); }

    // The crossover number counts from 1. The design type that a project later reports for such a
    // template is one less: 2 gives type 1 and 3 gives type 2.
    com::ComPtr<ISpkrEQDesign> AddTemplate(LONG crossover, const char16_t* name)
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        com::ComPtr<ICrossoverConfig> config;
        com::ComPtr<ISpkrEQDesigns> templates;
        com::ComPtr<ISpkrEQDesign> made;
        EXPECT_EQ(data->get_CrossoverConfigs(crossovers.Put()), S_OK);
        EXPECT_EQ(crossovers->get_Item(crossover, config.Put()), S_OK);
        EXPECT_EQ(config->get_SpkrEQDesigns(templates.Put()), S_OK);
        EXPECT_EQ(templates->Add(com::ComBstr(name), made.Put()), S_OK);
        return made;
    }
    com::ComPtr<IBoxCfg> AddBox(const char16_t* name)
    {
        com::ComPtr<IBoxCfgs> boxes;
        com::ComPtr<IBoxCfg> box;
        EXPECT_EQ(data->get_BoxCfgs(boxes.Put()), S_OK);
        EXPECT_EQ(boxes->Add(com::ComBstr(name), box.Put()), S_OK);
        return box;
    }
    // A speaker of the library's model with one configuration holding one measurement.
    com::ComPtr<IMeasurement> AddMeasurement()
    {
        // The maker, the speaker and its configuration are kept in the fixture's members, so a
        // test can rename the model or look for the configuration after this call. A second call
        // would replace them.
        maker = class_test::AddMakerModel(host.library.Get());
        com::ComPtr<ISpeakerEQs> speakers;
        com::ComPtr<ISpkrEQConfigs> configs;
        com::ComPtr<IMeasurements> measurements;
        com::ComPtr<IMeasurement> measurement;
        EXPECT_EQ(data->get_SpeakerEQs(speakers.Put()), S_OK);
        EXPECT_EQ(speakers->Add(com::ComBstr(u"Front"), maker.model.Get(), speaker.Put()), S_OK);
        EXPECT_EQ(speaker->get_SpkrEQConfigs(configs.Put()), S_OK);
        EXPECT_EQ(configs->Add(maker.modelConfig.Get(), speakerConfig.Put()), S_OK);
        EXPECT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
        EXPECT_EQ(measurements->Add(com::ComBstr(u"Woofer"), nullptr, measurement.Put()), S_OK);
        return measurement;
    }

    RecordingFactory speakerDesigns;
    RecordingFactory roomDesigns;
    RecordingFactory configurations;
    RecordingFactory viewers;
    CProjectDoc* project = nullptr;
    IProject* data = nullptr;
    class_test::MakerModel maker;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
};

using Calls = std::vector<std::string>;

TEST_F(ItemCommandsTest, OpenOnATemplateWarnsWithoutAFitDeviceAndOpensItsDesign)
{
    struct Case
    {
        const char* name;
        bool unfit;
        int answer;
        bool warned;
        // The design opens when the device is fit, whatever the prepared answer, or when the user
        // says yes. The first row holds IDNO to show that an answer to a question not asked has no
        // effect.
        bool opened;
    };
    const Case cases[] = {
        {"device fit: no question", false, IDNO, false, true},
        {"no device, yes: opened", true, IDYES, true, true},
        {"no device, no: nothing", true, IDNO, true, false},
    };
    std::u16string name = u"T0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps the digit so the cases use T1, T2 and T3. Each gets a template of its own, since
        // one opened in an earlier case would already have a design.
        ++name[1];
        const auto design = AddTemplate(2, name.c_str());
        host.unfit = c.unfit;
        host.warningAnswer = c.answer;
        host.warnings.clear();
        // Clears the count and the calls together, so `made` can be compared with 0 or 1 in each
        // case.
        speakerDesigns.log = {};
        workspace->OnOpenTemplateItem(design.Get());
        ASSERT_EQ(host.warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(host.warnings[0].id, 51484u);
            EXPECT_EQ(host.warnings[0].text, kConnectBeforeCalculating);
            EXPECT_EQ(host.warnings[0].style, static_cast<UINT>(MB_YESNO));
        }
        EXPECT_EQ(speakerDesigns.log.made, c.opened ? 1 : 0);
        // A negative index means that the project holds no design for the template, which is
        // expected when the user said no.
        const int index = project->FindDesign(design.Get());
        EXPECT_EQ(index >= 0, c.opened);
        if (c.opened) {
            // Made and refreshed, then given its window and refreshed again.
            EXPECT_EQ(speakerDesigns.log.calls, (Calls{"Refresh", "CreateFrame shown", "Refresh"}));
            EXPECT_EQ(project->GetDesignType(index), 1);
            // Open is not offered again while the window is there.
            EXPECT_FALSE(workspace->CanOpenTemplateItem(design.Get()));
        }
    }
}

TEST_F(ItemCommandsTest, OpenDesignBringsAnOpenWindowToTheTopAndSkipsAnUnknownItem)
{
    const auto design = AddTemplate(3, u"Tri");
    project->OpenDesign(design.Get());
    // Drops the calls of the first opening, so what remains shows that the second brings up the
    // window without refreshing or creating it again.
    speakerDesigns.log.calls.clear();
    project->OpenDesign(design.Get());
    EXPECT_EQ(speakerDesigns.log.calls, Calls{"ActivateFrame"});
    EXPECT_EQ(project->GetDesignCount(), 1);
    EXPECT_EQ(project->GetDesignType(0), 2);
    // A configuration is no calibration template: no design is made for it.
    project->OpenDesign(AddBox(u"Box").Get());
    EXPECT_EQ(project->GetDesignCount(), 1);
}

TEST_F(ItemCommandsTest, OpenOnAConfigurationOpensItsWindowOnceWithoutMarkingTheProject)
{
    const auto box = AddBox(u"Setup");
    // Adding the configuration is a change to the project, so the flag is cleared after it. What
    // is checked later then concerns opening alone.
    project->SetModifiedFlag(false);
    ASSERT_TRUE(workspace->CanOpenBoxCfgItem(box.Get()));
    workspace->OnOpenBoxCfgItem(box.Get());
    EXPECT_EQ(configurations.log.made, 1);
    EXPECT_EQ(configurations.log.calls, Calls{"CreateFrame shown"});
    EXPECT_FALSE(project->IsModified());
    EXPECT_FALSE(workspace->CanOpenBoxCfgItem(box.Get()));
    // A second open finds the same sub-document and brings it up.
    workspace->OnOpenBoxCfgItem(box.Get());
    EXPECT_EQ(configurations.log.made, 1);
    EXPECT_EQ(configurations.log.calls.back(), "ActivateFrame");
    EXPECT_EQ(project->GetBoxCfgCount(), 1);
    // Something else is not opened as a configuration.
    workspace->OnOpenBoxCfgItem(AddTemplate(1, u"Single").Get());
    // A template handed to this command is ignored and the count stays at 1, even though the
    // command is called directly, without asking CanOpenBoxCfgItem first.
    EXPECT_EQ(configurations.log.made, 1);
}

TEST_F(ItemCommandsTest, ViewShowsTheLinksTargetInANewViewerWithItsWindow)
{
    const auto measurement = AddMeasurement();
    com::ComPtr<IExperiments> experiments;
    com::ComPtr<IExperiment> experiment;
    com::ComPtr<IExpMeasureLinks> links;
    com::ComPtr<IExpMeasureLink> link;
    ASSERT_EQ(data->get_Experiments(experiments.Put()), S_OK);
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
    ASSERT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
    ASSERT_EQ(links->Add(measurement.Get(), link.Put()), S_OK);

    workspace->OnViewItem(link.Get());
    ASSERT_EQ(viewers.log.made, 1);
    // The window is made before the item is added. That order matters for the failure case below,
    // where no window means that no item is added.
    EXPECT_EQ(viewers.log.calls, (Calls{"CreateFrame shown", "AddItem 0.000000 plain"}));
    // The viewer was given the measurement itself and not the link, so the link was followed on
    // the way.
    EXPECT_TRUE(pelm_tree::IsSame(viewers.last->added.Get(), measurement.Get()));

    // A room's measurement is drawn without the extra plot style; a viewer whose window
    // cannot be made is given nothing to show.
    com::ComPtr<IRoomEQs> rooms;
    com::ComPtr<IRoomEQ> room;
    com::ComPtr<IRoomPositions> positions;
    com::ComPtr<IRoomPosition> position;
    ASSERT_EQ(data->get_Rooms(rooms.Put()), S_OK);
    ASSERT_EQ(rooms->Add(com::ComBstr(u"Den"), room.Put()), S_OK);
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    ASSERT_EQ(positions->Add(com::ComBstr(u"Sofa"), position.Put()), S_OK);
    viewers.log.calls.clear();
    viewers.framesFail = true;
    workspace->OnViewItem(position.Get());
    EXPECT_EQ(viewers.log.made, 2);
    // The style is turned off before the window is attempted, and no AddItem follows the failed
    // window.
    EXPECT_EQ(viewers.log.calls, (Calls{"Style off", "CreateFrame shown"}));

    // The viewers go with the workspace's contents.
    viewers.log.calls.clear();
    workspace->DeleteContents();
    // Two closings for two viewers: the one whose window failed was still kept by the workspace
    // and has to be closed with the rest.
    EXPECT_EQ(viewers.log.calls, (Calls{"Close", "Close"}));
}

TEST_F(ItemCommandsTest, SampleRateCommandsOfferOnlyTheOtherRate)
{
    const auto measurement = AddMeasurement();
    ASSERT_EQ(measurement->put_SampleRate(48000), S_OK);
    struct Case
    {
        // A rate is offered when it differs from the current one. A measurement at 44100 is
        // neither of the two, so 48000 is offered to it as well.
        LONG current;
        UINT id;
        bool enabled;
    };
    const Case cases[] = {{48000, ID_ITEM_SAMPLERATE_96K, true},
                          {48000, ID_ITEM_SAMPLERATE_48K, false},
                          {96000, ID_ITEM_SAMPLERATE_96K, false},
                          {96000, ID_ITEM_SAMPLERATE_48K, true},
                          {44100, ID_ITEM_SAMPLERATE_48K, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        SCOPED_TRACE(c.id);
        ASSERT_EQ(measurement->put_SampleRate(c.current), S_OK);
        // CanSetSampleRate takes the rate and not the command, so the command's id is translated
        // here.
        const LONG rate = c.id == ID_ITEM_SAMPLERATE_96K ? 96000 : 48000;
        EXPECT_EQ(CWorkspaceDoc::CanSetSampleRate(measurement.Get(), rate), c.enabled);
    }
    workspace->SetSampleRate(measurement.Get(), 96000);
    LONG rate = 0;
    ASSERT_EQ(measurement->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 96000);
    // Only a measurement has these commands.
    EXPECT_FALSE(CWorkspaceDoc::CanSetSampleRate(AddBox(u"Box").Get(), 48000));
    EXPECT_FALSE(CWorkspaceDoc::CanSetSampleRate(nullptr, 48000));
}

TEST_F(ItemCommandsTest, CalibrateRoomShowsANewRoomDesign)
{
    com::ComPtr<IRoomEQs> rooms;
    com::ComPtr<IRoomEQ> room;
    ASSERT_EQ(data->get_Rooms(rooms.Put()), S_OK);
    ASSERT_EQ(rooms->Add(com::ComBstr(u"Den"), room.Put()), S_OK);
    ASSERT_TRUE(CWorkspaceDoc::CanCalibrateRoom(room.Get()));
    EXPECT_FALSE(CWorkspaceDoc::CanCalibrateRoom(AddBox(u"Box").Get()));
    workspace->CalibrateRoom(room.Get());
    EXPECT_EQ(roomDesigns.log.made, 1);
    EXPECT_EQ(roomDesigns.log.calls, Calls{"CreateFrame shown"});
    ASSERT_EQ(project->GetDesignCount(), 1);
    // A room design is kept in the same list as the speaker designs and told apart by its type;
    // the check after this confirms that the speaker factory was not used for it.
    EXPECT_EQ(project->GetDesignType(0), kRoomDesignType);
    EXPECT_EQ(speakerDesigns.log.made, 0);
}

TEST_F(ItemCommandsTest, ARenamedModelOrMakerRefreshesTheSpeakerConfigurationsThatShowIt)
{
    // Called for what it leaves in the fixture, namely `maker` and `speakerConfig`; the returned
    // measurement is not needed.
    AddMeasurement();
    ObjectHintRecorder hints;
    workspace->AddView(&hints);
    struct Case
    {
        const char* name;
        std::function<HRESULT()> rename;
    };
    com::ComPtr<IModels> models;
    com::ComPtr<IManufacturer> manufacturer;
    // Climbs from the model to the collection that holds it and from there to the manufacturer, so
    // the renamed maker is the one above the speaker's model.
    ASSERT_EQ(maker.model->get_Parent(models.Put()), S_OK);
    ASSERT_EQ(models->get_Parent(manufacturer.Put()), S_OK);
    const Case cases[] = {
        {"model", [&] { return maker.model->put_Name(com::ComBstr(u"Model II")); }},
        {"maker", [&] { return manufacturer->put_Name(com::ComBstr(u"Maker II")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hints.hints.clear();
        project->SetModifiedFlag(false);
        ASSERT_EQ(c.rename(), S_OK);
        // The hint names the speaker configuration and not the renamed library object, as the
        // configuration is what displays the name. The maker's row shows that a change one level
        // above the model arrives too.
        EXPECT_TRUE(hints.Has(HINT_ITEM_CHANGED, speakerConfig.Get()));
        EXPECT_TRUE(project->IsModified());
    }
    // Another model's change leaves the speaker alone.
    const auto other = class_test::AddMakerModel(host.library.Get());
    hints.hints.clear();
    project->SetModifiedFlag(false);
    ASSERT_EQ(other.model->put_Name(com::ComBstr(u"Elsewhere")), S_OK);
    EXPECT_FALSE(project->IsModified());
    // The recorder is a local object while the workspace lives until the fixture is destroyed, so
    // it must be taken off the list of views before the test returns.
    workspace->RemoveView(&hints);
}

// A microphone calibration file of the serial number.
std::string WriteMicrophoneFile(const fs::path& path, const std::string& serial)
{
    // Binary mode keeps the line ends and the bytes of the body as written; text mode could alter
    // them on some platforms.
    std::ofstream out(path, std::ios::binary);
    out << "(\n(mode binary)\n(struct real)\n(dmode stream)\n(dtype bit24)\n(vsize 2)\n"
        << "(serialnum " << serial << ")\n)\n";
    const std::vector<BYTE> body = ByteWriter().Long(8388608).Long(4194304).Bytes();
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<long>(body.size()));
    return path.string();
}

TEST_F(WorkspaceCommandsTest, InstallMicrophoneTakesSeveralFilesAndRemembersTheirFolder)
{
    // Opening a file for writing does not create its folder, so the folder must be there before
    // the two files are written.
    fs::create_directories(folder.Path() / "mics");
    host.files = {WriteMicrophoneFile(folder.Path() / "mics" / "a.mic", "SN-1"),
                  WriteMicrophoneFile(folder.Path() / "mics" / "b.mic", "SN-2")};
    ASSERT_TRUE(Enabled(ID_WORKSPACE_INSTALL_MICROPHONE));
    EXPECT_TRUE(workspace->OnInstallMicrophone());
    com::ComPtr<IMicrophones> microphones;
    ASSERT_EQ(host.library->get_Microphones(microphones.Put()), S_OK);
    EXPECT_EQ(pelm_tree::Count(microphones.Get()), 2);
    // The last new microphone becomes the selected one.
    com::ComVariant last;
    // The lookup hands back a variant holding a dispatch pointer, so the microphone's own
    // interface has to be asked for before its ID can be read.
    ASSERT_EQ(microphones->FindName(com::ComBstr(u"SN-2"), &last), S_OK);
    com::ComBstr lastId;
    ASSERT_EQ(com::QueryAs<IMicrophone>(last.pdispVal)->get_ID(lastId.Put()), S_OK);
    // Two microphones were installed but one ID was remembered, that of the last, so the host is
    // told once per command and not once per file.
    EXPECT_EQ(host.microphones, std::vector<std::string>{com::Utf8FromBstr(lastId.Get())});
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].filter, "Microphone Files (*.mic)|*.mic|All Files (*.*)|*.*||");
    EXPECT_EQ(host.prompts[0].defaultExtension, ".mic");
    EXPECT_EQ(host.prompts[0].flags, 0x1204u); // hide read-only, several, must exist

    // The next dialog opens where the files were; installing them again adds nothing.
    EXPECT_TRUE(workspace->RunCommand(ID_WORKSPACE_INSTALL_MICROPHONE));
    ASSERT_EQ(host.prompts.size(), 2u);
    // The folder comes from the files chosen last time, with a closing slash, and replaces
    // whatever folder the first dialog started from.
    EXPECT_EQ(host.prompts[1].folder, (folder.Path() / "mics").string() + "/");
    EXPECT_EQ(pelm_tree::Count(microphones.Get()), 2);
    // One message for each file on the second run. The total of 2 also shows that the first
    // installation raised no message.
    EXPECT_EQ(sink.boxes.size(), 2u); // both already installed
}

} // namespace
