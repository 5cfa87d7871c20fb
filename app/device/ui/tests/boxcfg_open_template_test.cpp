// The configuration window through its project document: Open Template opens the template of
// the profile's corrected speaker in the speaker design window the program uses, and closing the
// window leaves its view state for the project to save.
#include "BoxCfgWindowSupport.h"

#include "DocumentFixture.h"

#include "design/Design.h"
#include "design/DesignSpkr.h"
#include "design/ui/DesignFrame.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"

namespace {

using namespace boxcfg_window_test;
using boxcfg_commands::ID_OPEN_TEMPLATE;

// WithApplication is the first base, so the application exists before the MDI area and the other
// members are constructed. The fixture owns the factories that the workspace's host knows by plain
// pointer, and opens a saved project for the tests to work in.
class OpenTemplateWindowTest : public WithApplication, public doc_test::WorkspaceTest
{
protected:
    OpenTemplateWindowTest()
    {
        area.resize(1000, 700);
        area.show();
        // The services are filled before the factory is built from them.
        services.host = &docHost;
        services.mdiArea = [this] { return &area; };
        // This setting belongs to the class, not to a window, and captures the fixture; the
        // destructor has to clear it.
        CDesignFrame::SetMdiArea([this] { return &area; });
        factory = std::make_unique<CBoxCfgSubDocFactory>(services);
        host.factories.Register(SubDocumentKind::BoxCfg, factory.get());
        host.factories.Register(SubDocumentKind::SpeakerDesign, &designs);
        // ASSERT macros return from the function and cannot be used in a constructor, so the tests
        // check the project again before they use it.
        EXPECT_TRUE(workspace->OnNewDocument());
        project = workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Demo").string());
        EXPECT_NE(project, nullptr);
    }
    ~OpenTemplateWindowTest() override
    {
        // Closes the documents and their windows first, while the MDI area, services and factories
        // they use still exist; members are destroyed only after this body.
        workspace->DeleteContents();
        host.factories.Register(SubDocumentKind::SpeakerDesign, nullptr);
        CDesignFrame::SetMdiArea({});
    }

    QMdiArea area;
    FakeDocHost docHost;
    BoxCfgDocServices services;
    std::unique_ptr<CBoxCfgSubDocFactory> factory;
    CDesignSpkrFactory designs;
    CProjectDoc* project = nullptr;
};

TEST_F(OpenTemplateWindowTest, OpenTemplateOpensTheSpeakersTemplateInItsDesignWindow)
{
    ASSERT_NE(project, nullptr);
    IProject* data = project->GetProject();
    // The speaker refers to a catalogue model, so the library needs one before the project can
    // hold the speaker.
    const auto maker = class_test::AddMakerModel(host.library.Get());
    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfigs> speakerConfigs;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<IMeasurement> measurement;
    com::ComPtr<ICorrections> corrections;
    com::ComPtr<ICorrection> correction;
    ASSERT_EQ(data->get_SpeakerEQs(speakers.Put()), S_OK);
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Front"), maker.model.Get(), speaker.Put()), S_OK);
    ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
    ASSERT_EQ(speakerConfigs->Add(maker.modelConfig.Get(), speakerConfig.Put()), S_OK);
    ASSERT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Woofer"), nullptr, measurement.Put()), S_OK);
    ASSERT_EQ(speakerConfig->get_Corrections(corrections.Put()), S_OK);
    // The correction is made from the measurement just added, which ends the chain from speaker
    // through its configuration to the correction.
    ASSERT_EQ(corrections->Add(com::ComBstr(u"Flat"), measurement.Get(), correction.Put()), S_OK);

    LONG type = 0;
    // The configuration's type is the key for what follows: it picks the crossover configuration
    // that holds the templates and is given to the output later.
    ASSERT_EQ(speakerConfig->get_ConfigID(&type), S_OK);
    com::ComPtr<ICrossoverConfigs> crossovers;
    com::ComPtr<ICrossoverConfig> crossover;
    com::ComPtr<ISpkrEQDesigns> templates;
    com::ComPtr<ISpkrEQDesign> design;
    com::ComPtr<ISpkrCorrectionGroups> groups;
    com::ComPtr<ISpkrCorrectionGroup> group;
    com::ComPtr<ISpkrCorrectionLinks> links;
    com::ComPtr<ISpkrCorrectionLink> link;
    ASSERT_EQ(data->get_CrossoverConfigs(crossovers.Put()), S_OK);
    ASSERT_EQ(crossovers->get_Item(type, crossover.Put()), S_OK);
    ASSERT_EQ(crossover->get_SpkrEQDesigns(templates.Put()), S_OK);
    // The template sits under the crossover configuration of the speaker's own type.
    ASSERT_EQ(templates->Add(com::ComBstr(u"Front template"), design.Put()), S_OK);
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    ASSERT_EQ(groups->Add(com::ComBstr(u"Group 1"), group.Put()), S_OK);
    ASSERT_EQ(group->get_SpkrCorrectionLinks(links.Put()), S_OK);
    // This link ties the template to the correction; without it nothing set up here would lead
    // from the output's correction to this design.
    ASSERT_EQ(links->Add(correction.Get(), link.Put()), S_OK);

    com::ComPtr<IBoxCfgs> boxes;
    com::ComPtr<IBoxCfg> config;
    ASSERT_EQ(data->get_BoxCfgs(boxes.Put()), S_OK);
    ASSERT_EQ(boxes->Add(com::ComBstr(u"Living room"), config.Put()), S_OK);
    project->OpenBoxCfg(config.Get());
    ASSERT_EQ(project->GetBoxCfgCount(), 1);
    auto* doc = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(0));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->Frame(), nullptr);
    // The design is not open yet, so finding it later proves that the command opened it.
    ASSERT_EQ(project->FindDesign(design.Get()), -1);
    // The current profile's first output uses the correction.
    com::ComPtr<IBoxCfgSpkrs> outputs;
    com::ComPtr<IBoxCfgSpkr> output;
    com::ComPtr<IBoxCfgBank> bank = doc->Model().GetBank(-1);
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->get_Spkrs(outputs.Put()), S_OK);
    ASSERT_EQ(outputs->get_Item(1, output.Put()), S_OK);
    // The output gets the same type as the speaker's configuration and is switched to correction
    // mode, so that it really uses the linked correction.
    ASSERT_EQ(output->put_ConfigID(type), S_OK);
    ASSERT_EQ(output->put_Correction(correction.Get()), S_OK);
    ASSERT_EQ(output->put_Mode(PQ_FM_CORRECTION), S_OK);

    EXPECT_TRUE(doc->Frame()->RunCommand(ID_OPEN_TEMPLATE));
    // An empty list means that the command raised no message on its way.
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    const int index = project->FindDesign(design.Get());
    // Fatal on failure, because the index is used to fetch the design on the next line.
    ASSERT_GE(index, 0);
    EXPECT_NE(project->GetDesign(index)->Window(), nullptr);
    EXPECT_EQ(project->GetDesignCount(), 1);
    // A second time the window is brought up, not made again.
    EXPECT_TRUE(doc->Frame()->RunCommand(ID_OPEN_TEMPLATE));
    // Still one design: the second run found the open one.
    EXPECT_EQ(project->GetDesignCount(), 1);
}

TEST_F(OpenTemplateWindowTest, ClosingTheWindowMarksTheProjectModified)
{
    ASSERT_NE(project, nullptr);
    com::ComPtr<IBoxCfgs> boxes;
    com::ComPtr<IBoxCfg> config;
    ASSERT_EQ(project->GetProject()->get_BoxCfgs(boxes.Put()), S_OK);
    ASSERT_EQ(boxes->Add(com::ComBstr(u"Living room"), config.Put()), S_OK);
    project->OpenBoxCfg(config.Get());
    auto* doc = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(0));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->Frame(), nullptr);
    // Adding the configuration changed the project. Saving clears that mark, so a modified project
    // at the end can only come from closing the window.
    ASSERT_TRUE(project->FileSave());
    ASSERT_FALSE(project->IsModified());

    // The window's splitters now hold a layout the saved project does not have.
    doc->Frame()->close();
    // Deferred deletes are sent by name, since processEvents alone does not deliver them when no
    // event loop is running.
    App().sendPostedEvents(nullptr, QEvent::DeferredDelete);
    App().processEvents();
    // The document outlives its window and must have let go of the pointer once the frame is
    // deleted.
    EXPECT_EQ(doc->Frame(), nullptr);
    EXPECT_TRUE(project->IsModified());
    // The view state is handed over silently, with no question or warning to the user.
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
}

} // namespace
