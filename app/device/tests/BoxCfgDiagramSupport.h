/*
 * Gives the diagram tests real data-model objects behind a fake document. DiagramFixture builds
 * the project objects in SetUp and hands the configuration to FakeDiagramDoc, which reads
 * equaliser data from it but only notes assignments as text. A test drives the diagram code and
 * then compares the recorded lists with what it expects. RecordingSink is not part of the fixture;
 * a test that expects messages creates its own.
 */
#pragma once

// What the configuration diagram's tests share: a document over a data-model configuration that
// records what the boxes assign, a message sink that keeps the texts, and a project holding a
// configuration, a speaker with a configuration of the catalogue's kind, and its correction.
#include "device/BoxCfgCtrlModel.h"
#include "device/BoxCfgServices.h"

#include "BoxCfgTestSupport.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/MessageSink.h"

#include <string>
#include <vector>

namespace boxcfg_diagram_test {

using namespace boxcfg_test;

// Assignments are not carried out: the configuration stays as it was, and a test checks the order
// and targets of the calls instead.
class FakeDiagramDoc final : public IBoxCfgDiagramDoc
{
public:
    explicit FakeDiagramDoc(IBoxCfg* config) : m_config(config) {}
    IBoxCfg* GetBoxCfg() override { return m_config; }
    int GetCurrentProfile() override { return m_profile; }
    BOOL GetEqualiserData(int profile, numrt::Array& f, numrt::Array& g, numrt::Array& w) override
    {
        return ReadBoxCfgEqualiserData(m_config, profile, f, g, w);
    }
    void AssignSpeaker(int profile, int position, ISpeakerEQ*) override
    {
        // Profile 0, position 1 is recorded as "speaker 0 1". The speaker passed in is not
        // recorded, so a test cannot tell from this which one it was.
        m_assigned.push_back("speaker " + std::to_string(profile) + " " + std::to_string(position));
    }
    void AssignCorrection(int profile, int position, ICorrection*) override
    {
        m_assigned.push_back("correction " + std::to_string(profile) + " " +
                             std::to_string(position));
    }
    bool IsControlPanelDoc() override { return m_bControlPanel; }
    void OnEqualiserStored(int profile) override { m_stored.push_back(profile); }

    // A plain pointer that holds no reference; in the fixture, the config member keeps the object
    // alive.
    IBoxCfg* m_config;
    int m_profile = 0;
    bool m_bControlPanel = false;
    std::vector<std::string> m_assigned;
    std::vector<int> m_stored; // profiles told of new equaliser points
};

// Installs itself for its own lifetime. The destructor sets the sink to null and does not bring
// back an earlier one, so two must not overlap.
class RecordingSink final : public IMessageSink
{
public:
    RecordingSink() { SetMessageSink(this); }
    ~RecordingSink() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT, UINT helpContext) override
    {
        m_texts.push_back(text);
        m_helpIds.push_back(helpContext);
        // Code that asks the user a question gets OK for an answer.
        return IDOK;
    }
    std::vector<std::string> m_texts;
    // Grows in step with m_texts, so the same index belongs to the same message.
    std::vector<UINT> m_helpIds;
};

class DiagramFixture : public BoxCfgFixture
{
protected:
    void SetUp() override
    {
        // Must come first, since the base class prepares the project used below.
        BoxCfgFixture::SetUp();
        config = AddConfig(u"Studio");
        doc = std::make_unique<FakeDiagramDoc>(config.Get());
        library = NewSpecifications();
        const MakerModel made = AddMakerModel(library.Get()); // single amp
        model = made.model;
        singleAmp = made.modelConfig;
        com::ComPtr<ISpeakerEQs> speakers;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        ASSERT_EQ(speakers->Add(Text(u"Main"), model.Get(), speaker.Put()), S_OK);
        // Shares its model with "Main" but gets no configuration, which gives tests a speaker that
        // has nothing to offer an output.
        ASSERT_EQ(speakers->Add(Text(u"Bare"), model.Get(), bareSpeaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> speakerConfigs;
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(singleAmp.Get(), speakerConfig.Put()), S_OK);
        com::ComPtr<ICorrections> corrections;
        ASSERT_EQ(speakerConfig->get_Corrections(corrections.Put()), S_OK);
        // The correction hangs under speakerConfig, so it is reached through speaker and not
        // through bareSpeaker.
        ASSERT_EQ(corrections->Add(Text(u"Flat"), nullptr, correction.Put()), S_OK);
    }

    // Every profile in `mode`, each output of the kind its position needs.
    void SetMode(LONG mode)
    {
        // Profiles count from 0 but outputs from 1.
        for (LONG p = 0; p < 4; ++p) {
            auto bank = BankOf(config.Get(), p);
            ASSERT_EQ(bank->put_Config(mode), S_OK);
            for (LONG item = 1; item <= 4; ++item) {
                // Outputs 1 and 4 follow the mode, while 2 and 3 are subwoofers in every mode.
                // PQ_BM_TRIAMP thus gives tri-amp, subwoofer, subwoofer, tri-amp; a mode not named
                // below leaves 1 and 4 single amp.
                LONG kind = PQ_SINGLEAMP;
                if (item == 2 || item == 3)
                    kind = PQ_SUBWOOFER;
                else if (mode == PQ_BM_TRIAMP)
                    kind = PQ_TRIAMP;
                else if (mode == PQ_BM_BIAMPSTEREO || mode == PQ_BM_BIAMPMONO)
                    kind = PQ_BIAMP;
                // A failed assertion leaves SetMode but not the calling test, which runs on with
                // the outputs partly set.
                ASSERT_EQ(OutputOf(bank.Get(), item)->put_ConfigID(kind), S_OK);
            }
        }
    }

    // Declared before doc, so it is destroyed after it and the plain pointer in doc does not
    // outlive its object.
    com::ComPtr<IBoxCfg> config;
    std::unique_ptr<FakeDiagramDoc> doc;
    com::ComPtr<ISpecifications> library;
    com::ComPtr<IModel> model;
    com::ComPtr<IModelConfig> singleAmp;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpeakerEQ> bareSpeaker; // without a configuration
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<ICorrection> correction;
};

} // namespace boxcfg_diagram_test
