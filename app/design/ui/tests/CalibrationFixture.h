/*
 * Prepares and clears away the surroundings of each calibration wizard test. The constructor puts
 * hooks into program-wide state, opens a saved project and fills it with measurements. The hooks
 * refer to members of the fixture, so the destructor ends the wizard and the designs first and
 * takes the hooks out afterwards. Tests steer the wizard through info and activeConfig, and read
 * storedConfigs and calls to see what it did.
 */
#pragma once

// A workspace with one project holding a tri-amp speaker of "Tavo" "Arc 5" with two measurements
// of one experiment (the three-way speaker of TriAmpStereo.h), the calibration wizard's services
// on a device description the test sets, and speaker designs whose workers run on the recording
// stand-in for Rindle.
#include "DesignApp.h"
#include "DesignModelFixture.h"
#include "DocumentFixture.h"
#include "SpeakerFixture.h"

#include "design/DesignSpkr.h"
#include "design/ui/SpkrAnalysisWiz.h"

#include "shell/SubDocument.h"
#include "shell/ThreadRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <filesystem>
#include <string>

class CalibrationFixture : public doc_test::WorkspaceTest
{
protected:
    CalibrationFixture()
    {
        // Qt needs its application object before the first widget is made.
        App();
        // Workers run once the program's window is up.
        StartupGate().SetEvent();
        info.m_bIdentified = 1;
        SpkrAnalysisWizServices services;
        // The hooks read the members at each call, so a test can change info or activeConfig after
        // construction and the wizard sees the new value.
        services.cachedBoxInfo = [this] { return info; };
        services.activeConfig = [this] { return activeConfig; };
        services.setActiveConfig = [this](int config) { storedConfigs.push_back(config); };
        services.calls = &calls;
        SetSpkrAnalysisWizServices(std::move(services));
        host.wizards.Register(WizardKind::SpkrAnalysis, SpkrAnalysisWizEntry());
        host.factories.Register(SubDocumentKind::SpeakerDesign, &factory);
        CDesignSpkr::SetWorkerFactory([this] { return new CDesignSpkrProcess(calls); });
        // The estimate finds the three-way speaker's crossovers.
        calls.handlers["estimatexover"] = [](const std::vector<numrt::Array>&) {
            return std::vector<numrt::Array>{numrt::row({412, 3015}), numrt::row({54, 71}),
                                             numrt::row({2.0, 3.0}), numrt::row({47, 20000})};
        };
        EXPECT_TRUE(workspace->OnNewDocument());
        document = workspace->OpenProject(
            doc_test::SaveProjectFile(folder.Path(), "Calibration").string());
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // doesn't allow. The measurements are added in a void method for that reason, and a failed
        // ASSERT there ends only that method.
        EXPECT_NE(document, nullptr);
        AddTriAmpMeasurements();
    }
    ~CalibrationFixture() override
    {
        // The wizard works on the project, so it is cancelled and given 50 ms of events before the
        // project is deleted.
        CancelSpkrAnalysisWiz();
        Pump(50);
        // The designs and their workers go with the project.
        workspace->DeleteContents();
        // The factory and the calls are members, so their registrations must be withdrawn before
        // the members are destroyed.
        host.factories.Register(SubDocumentKind::SpeakerDesign, nullptr);
        CDesignSpkr::SetWorkerFactory({});
        SetSpkrAnalysisWizServices({});
    }

    // Builds two linked chains: maker, model and tri-amp model configuration in the library, then
    // a speaker with that configuration in the project. Both measurements belong to one
    // experiment, which is given the same model configuration. Each step needs the object made by
    // the one before, hence ASSERT throughout.
    void AddTriAmpMeasurements()
    {
        IProject* project = document->GetProject();
        com::ComPtr<IManufacturers> makers;
        com::ComPtr<IManufacturer> maker;
        com::ComPtr<IModels> models;
        com::ComPtr<IModel> model;
        com::ComPtr<IModelConfigs> modelConfigs;
        com::ComPtr<IConfigs> configs;
        com::ComPtr<IConfig> triamp;
        ASSERT_EQ(host.library->get_Manufacturers(makers.Put()), S_OK);
        ASSERT_EQ(makers->Add(com::ComBstr(u"Tavo"), maker.Put()), S_OK);
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(com::ComBstr(u"Arc 5"), model.Put()), S_OK);
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        ASSERT_EQ(host.library->get_Configs(configs.Put()), S_OK);
        ASSERT_EQ(configs->get_Item(PQ_TRIAMP, triamp.Put()), S_OK);
        ASSERT_EQ(modelConfigs->Add(triamp.Get(), modelConfig.Put()), S_OK);
        com::ComPtr<ISpeakerEQs> speakers;
        com::ComPtr<ISpeakerEQ> speaker;
        com::ComPtr<ISpkrEQConfigs> speakerConfigs;
        com::ComPtr<ISpkrEQConfig> config;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        ASSERT_EQ(speakers->Add(com::ComBstr(u"Front"), model.Get(), speaker.Put()), S_OK);
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(modelConfig.Get(), config.Put()), S_OK);
        ASSERT_EQ(config->get_Measurements(measurements.Put()), S_OK);
        com::ComPtr<IExperiments> experiments;
        ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
        ASSERT_EQ(experiment->put_ModelConfig(modelConfig.Get()), S_OK);
        const char16_t* names[] = {u"Left", u"Right"};
        for (int s = 0; s < 2; ++s) {
            // A reference to the member, so Put() fills left on the first pass and right on the
            // second, and the tests can use both later.
            com::ComPtr<IMeasurement>& m = s == 0 ? left : right;
            ASSERT_EQ(measurements->Add(com::ComBstr(names[s]), experiment.Get(), m.Put()), S_OK);
            ASSERT_EQ(m->put_Data(design_test::SpeakerData(s, 3)), S_OK);
            ASSERT_EQ(m->put_SampleRate(48000), S_OK);
            ASSERT_EQ(m->put_MeasureStart(5.5f), S_OK);
            ASSERT_EQ(m->put_MeasureEnd(11.5f), S_OK);
        }
    }

    // The full name of the measurements' model configuration, as the proposed name shows it.
    std::string ConfigPrefix() const
    {
        com::ComBstr full;
        modelConfig->get_FQName(full.Put());
        std::string prefix = com::Utf8FromBstr(full.Get());
        // Slashes become underscores, so "A/B" is expected as "A_B".
        std::replace(prefix.begin(), prefix.end(), '/', '_');
        return prefix;
    }

    // Processes events for at least the given time. processEvents() returns at once when nothing
    // is pending, so the loop keeps turning until the clock runs out.
    static void Pump(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Events until the condition holds or the time is up; whether it holds. A loaded machine
    // runs the program's own timers late.
    template <class Condition>
    static bool PumpUntil(Condition condition, int ms)
    {
        // The condition is tested before any event is processed, so one that already holds costs
        // no time. It is evaluated once more at the end, so it must bear being called repeatedly.
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }

    void Save(QWidget* widget, const std::string& name)
    {
        // Handles pending events first, so that outstanding layout and paint work is done before
        // the picture is taken.
        QApplication::processEvents();
        const std::filesystem::path shots = SORVAN_SCREENSHOT_DIR;
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(
            widget->grab().save(QString::fromStdString((shots / (name + ".png")).string())));
    }

    // The template the project holds by name, or null.
    com::ComPtr<ISpkrEQDesign> TemplateNamed(const std::u16string& name) const
    {
        // Only tri-amp templates are searched. The collection counts from 1, so with two designs
        // the loop asks for items 1 and 2.
        auto designs = CSpkrAnalysisWizModel::TemplatesOf(document->GetProject(), PQ_TRIAMP);
        LONG count = 0;
        designs->get_Count(&count);
        for (LONG n = 1; n <= count; ++n) {
            com::ComPtr<ISpkrEQDesign> design;
            designs->get_Item(n, design.Put());
            if (speaker_test::NameOf(design.Get()) == name)
                return design;
        }
        return {};
    }

    CBoxInfo info;
    // Starts as the configuration the measurements are made for; a test that changes it should do
    // so before the configuration page is reached.
    int activeConfig = PQ_TRIAMP;
    std::vector<int> storedConfigs;
    // The wizard's services and the design workers share this one recorder, so it holds the calls
    // of both.
    RecordingRindle calls;
    CDesignSpkrFactory factory;
    // Owned by the workspace and no longer valid after DeleteContents().
    CProjectDoc* document = nullptr;
    com::ComPtr<IModelConfig> modelConfig;
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<IExperiment> experiment;
    com::ComPtr<IMeasurement> left, right;
};
