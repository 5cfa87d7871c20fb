// The project's design and configuration sub-documents: made with or without their item,
// closed when their item leaves its collection, their windows' captions, and the refresh of
// the items that show a changed one.
#include "DocumentFixture.h"
#include "SubDocumentFakes.h"

#include "workspace/PelmTreeObjects.h"

#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

namespace {

using namespace doc_test;
using Calls = std::vector<std::string>;

// Opens a real project in a workspace, with recording factories in place of the design and
// configuration windows, and checks that the project's lists of sub-documents follow its items.
// The tests change items through the collections reached from `data`, then ask `project` for
// indices and counts, and read the factories' logs for the window calls that resulted. Collection
// positions start at 1 and sub-document indices at 0; a design of type n has its template in
// crossover n + 1. The logs add up, so a test clears them before the step it wants to look at.
class ProjectSubDocsTest : public WorkspaceTest
{
protected:
    ProjectSubDocsTest()
    {
        host.factories.Register(SubDocumentKind::SpeakerDesign, &designs);
        host.factories.Register(SubDocumentKind::BoxCfg, &configurations);
        EXPECT_TRUE(workspace->OnNewDocument());
        project = workspace->OpenProject(SaveProjectFile(folder.Path(), "Alpha").string());
        EXPECT_NE(project, nullptr);
        data = project->GetProject();
    }
    // The sub-documents log their closing into the factories.
    ~ProjectSubDocsTest() override { workspace->DeleteContents(); }

    com::ComPtr<ISpkrEQDesigns> Templates(LONG crossover)
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        com::ComPtr<ICrossoverConfig> config;
        com::ComPtr<ISpkrEQDesigns> templates;
        // The ASSERT_ macros return without a value, so a helper that returns a pointer has to use
        // EXPECT_.
        EXPECT_EQ(data->get_CrossoverConfigs(crossovers.Put()), S_OK);
        EXPECT_EQ(crossovers->get_Item(crossover, config.Put()), S_OK);
        EXPECT_EQ(config->get_SpkrEQDesigns(templates.Put()), S_OK);
        return templates;
    }
    // The crossover decides the design type the template fits: one made with crossover 2 is opened
    // with AddDesign(1, ...).
    com::ComPtr<ISpkrEQDesign> AddTemplate(LONG crossover, const char16_t* name)
    {
        com::ComPtr<ISpkrEQDesign> made;
        EXPECT_EQ(Templates(crossover)->Add(com::ComBstr(name), made.Put()), S_OK);
        return made;
    }
    com::ComPtr<IBoxCfgs> Boxes()
    {
        com::ComPtr<IBoxCfgs> boxes;
        EXPECT_EQ(data->get_BoxCfgs(boxes.Put()), S_OK);
        return boxes;
    }

    // Derived members are destroyed before the base class's workspace. The destructor therefore
    // empties the workspace first, while the factories can still log the Close calls.
    RecordingFactory designs;
    RecordingFactory configurations;
    CProjectDoc* project = nullptr;
    // Held without a reference of its own, so it is good only while `project` stays open.
    IProject* data = nullptr;
};

TEST_F(ProjectSubDocsTest, ADesignWithoutItemGetsANewUnnamedTemplateOfItsType)
{
    for (int type = 0; type < kRoomDesignType; ++type) {
        SCOPED_TRACE(type);
        // Each pass checks the whole log, so the calls of the pass before must be gone.
        designs.log = {};
        // Types 1 and 3 are shown, 0 and 2 stay hidden, so both ways are covered in one loop.
        const bool show = type % 2 == 1;
        const int index = project->AddDesign(type, show, nullptr);
        // One design is added per pass and none is closed, so the index keeps step with the type:
        // the pass for type 2 gets index 2.
        ASSERT_EQ(index, type);
        EXPECT_EQ(project->GetCurrentDesign(), type);
        EXPECT_EQ(project->GetDesignType(index), type);
        const auto templates = Templates(type + 1);
        ASSERT_EQ(pelm_tree::Count(templates.Get()), 1);
        com::ComPtr<ISpkrEQDesign> made;
        ASSERT_EQ(templates->get_Item(1, made.Put()), S_OK);
        EXPECT_EQ(pelm_tree::Name(made.Get()), u"");
        // Looking the template up by its pointer shows that the one in the collection is the one
        // the sub-document was made for.
        EXPECT_EQ(project->FindDesign(made.Get()), index);
        EXPECT_EQ(designs.log.calls, show ? Calls{"CreateFrame shown"} : Calls{});
    }
    // A room design needs its room EQ.
    EXPECT_EQ(project->AddDesign(kRoomDesignType, true, nullptr), -1);
    // The refused room design must leave no entry behind: the count is still that of types 0 to 3.
    EXPECT_EQ(project->GetDesignCount(), 4);
}

TEST_F(ProjectSubDocsTest, AConfigurationWithoutItemIsANewBox)
{
    ASSERT_EQ(project->AddBoxCfg(nullptr), 0);
    const auto boxes = Boxes();
    ASSERT_EQ(pelm_tree::Count(boxes.Get()), 1);
    com::ComPtr<IBoxCfg> box;
    ASSERT_EQ(boxes->get_Item(1, box.Put()), S_OK);
    EXPECT_EQ(pelm_tree::Name(box.Get()), u"New Box");
    EXPECT_EQ(project->FindBoxCfg(box.Get()), 0);
}

TEST_F(ProjectSubDocsTest, RemovingAnItemFromItsCollectionClosesItsSubDocument)
{
    // Front and Rear share crossover 2 and so type 1; Tri is the only one of type 2.
    const auto front = AddTemplate(2, u"Front");
    const auto rear = AddTemplate(2, u"Rear");
    const auto tri = AddTemplate(3, u"Tri");
    ASSERT_EQ(project->AddDesign(2, tri.Get()), 0); // another type: never looked at here
    ASSERT_EQ(project->AddDesign(1, front.Get()), 1);
    ASSERT_EQ(project->AddDesign(1, rear.Get()), 2);
    ASSERT_EQ(Templates(2)->Remove(1), S_OK); // Front
    // Tri was at 0, Front at 1 and Rear at 2. With Front closed, Rear moves down to 1 and Tri
    // keeps 0.
    ASSERT_EQ(project->GetDesignCount(), 2);
    EXPECT_EQ(project->FindDesign(rear.Get()), 1);
    EXPECT_EQ(project->FindDesign(tri.Get()), 0);
    // The log was never cleared, so this also shows that adding without the show argument creates
    // no frame.
    EXPECT_EQ(designs.log.calls, Calls{"Close"});

    com::ComPtr<IBoxCfg> one, two;
    ASSERT_EQ(Boxes()->Add(com::ComBstr(u"One"), one.Put()), S_OK);
    ASSERT_EQ(Boxes()->Add(com::ComBstr(u"Two"), two.Put()), S_OK);
    ASSERT_EQ(project->AddBoxCfg(one.Get()), 0);
    ASSERT_EQ(project->AddBoxCfg(two.Get()), 1);
    // This time the last item goes: Two, at position 2, had sub-document index 1, and One stays at
    // 0.
    ASSERT_EQ(Boxes()->Remove(2), S_OK);
    ASSERT_EQ(project->GetBoxCfgCount(), 1);
    EXPECT_EQ(project->FindBoxCfg(one.Get()), 0);
    EXPECT_EQ(configurations.log.calls, Calls{"Close"});
}

TEST_F(ProjectSubDocsTest, WindowCaptionsNameTheProjectOnceThereAreTwo)
{
    const auto front = AddTemplate(2, u"Front");
    const auto hidden = AddTemplate(4, u"Sub");
    ASSERT_EQ(project->AddDesign(1, true, front.Get()), 0);
    // Added without being shown, so it has no window and must not appear among the captions below.
    ASSERT_EQ(project->AddDesign(3, false, hidden.Get()), 1);
    com::ComPtr<IBoxCfg> box;
    ASSERT_EQ(Boxes()->Add(com::ComBstr(u"Setup"), box.Put()), S_OK);
    project->OpenBoxCfg(box.Get());
    // Opening the windows has logged calls of its own; only the caption calls are to be compared.
    designs.log.calls.clear();
    configurations.log.calls.clear();

    project->UpdateFrameCounts();
    // Only the windows there are get a caption; a configuration words its own.
    EXPECT_EQ(designs.log.calls, Calls{"Title Front - Biamp Calibration Template"});
    EXPECT_EQ(configurations.log.calls, Calls{"Title "});

    ASSERT_NE(workspace->OpenProject(SaveProjectFile(folder.Path(), "Beta").string()), nullptr);
    // Cleared after Beta is open, so that the caption below can only come from SetTitle.
    designs.log.calls.clear();
    // A new title is a reason to word the captions again.
    project->SetTitle("Living Room.pqd");
    EXPECT_EQ(designs.log.calls,
              Calls{"Title Living Room.pqd: Front - Biamp Calibration Template"});
}

TEST_F(ProjectSubDocsTest, AChangedMeasurementRefreshesTheLinksThatShowIt)
{
    // A measurement hangs at the end of a chain: library model, speaker, configuration,
    // measurement. The link in the experiment then points at it from another branch of the
    // project.
    const auto maker = class_test::AddMakerModel(host.library.Get());
    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfigs> configs;
    com::ComPtr<ISpkrEQConfig> config;
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<IMeasurement> measurement;
    ASSERT_EQ(data->get_SpeakerEQs(speakers.Put()), S_OK);
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Front"), maker.model.Get(), speaker.Put()), S_OK);
    ASSERT_EQ(speaker->get_SpkrEQConfigs(configs.Put()), S_OK);
    ASSERT_EQ(configs->Add(maker.modelConfig.Get(), config.Put()), S_OK);
    ASSERT_EQ(config->get_Measurements(measurements.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Woofer"), nullptr, measurement.Put()), S_OK);
    com::ComPtr<IExperiments> experiments;
    com::ComPtr<IExperiment> experiment;
    com::ComPtr<IExpMeasureLinks> links;
    com::ComPtr<IExpMeasureLink> link;
    ASSERT_EQ(data->get_Experiments(experiments.Put()), S_OK);
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
    ASSERT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
    ASSERT_EQ(links->Add(measurement.Get(), link.Put()), S_OK);

    ObjectHintRecorder hints;
    // The workspace is given the address of a local, so the view has to be removed before the test
    // body ends; the fixture empties the workspace only after that.
    workspace->AddView(&hints);
    ASSERT_EQ(measurement->put_Name(com::ComBstr(u"Bass")), S_OK);
    // Only the measurement was renamed. The hint for the link shows that the project looked up who
    // displays it.
    EXPECT_TRUE(hints.Has(HINT_ITEM_CHANGED, link.Get()));

    // The project's own writes, with its events suspended, refresh nothing beyond the item.
    hints.hints.clear();
    // False suspends the events and true resumes them, so the two calls must stay paired around
    // the write.
    project->SuspendEvents(false);
    ASSERT_EQ(measurement->put_Name(com::ComBstr(u"Low")), S_OK);
    project->SuspendEvents(true);
    EXPECT_TRUE(hints.Has(HINT_ITEM_CHANGED, measurement.Get()));
    EXPECT_FALSE(hints.Has(HINT_ITEM_CHANGED, link.Get()));
    workspace->RemoveView(&hints);
}

} // namespace
