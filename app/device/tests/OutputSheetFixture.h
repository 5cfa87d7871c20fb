/*
 * Prepares a real project, with an output to edit and a small loudspeaker catalogue, for tests of
 * CBoxCfgPropShtModel. SetUp creates the output and one model configuration per kind. A test then
 * fills filter positions with Put, adds loudspeakers and corrections if it needs them, and hands
 * the output to a sheet with Open. EnableAndMode and Mode read the results back from the output
 * itself, not from the sheet.
 */
#pragma once

// What the output property sheet's tests share: a project with one configuration whose first
// output is the one edited, loudspeakers of a given kind with corrections, and a sheet model
// set up as the diagram opens it.
#include "BoxCfgTestSupport.h"

#include "device/BoxCfgPropSht.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "../../shell/tests/CaptureSink.h"

#include <gtest/gtest.h>

namespace output_sheet_test {

// One filter position as the output holds it.
struct Position
{
    // The enable flag and the mode have no defaults and must be given; what is left out after them
    // becomes zero, or linear phase for the methods.
    LONG enabled;
    LONG mode;
    float frequencyHi = 0, slopeHi = 0;
    LONG methodHi = PQ_LINEAR_PHASE;
    float frequencyLo = 0, slopeLo = 0;
    LONG methodLo = PQ_LINEAR_PHASE;
};

// Helpers that return a value use EXPECT, because ASSERT needs a void function. They therefore
// carry on after a failed call.
class OutputSheetFixture : public boxcfg_test::BoxCfgFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since AddConfig and the project come from it.
        BoxCfgFixture::SetUp();
        auto config = AddConfig(u"Config");
        // Profiles are counted from 0 here and outputs from 1.
        output = OutputOf(BankOf(config.Get(), 0).Get(), 1);
        ASSERT_TRUE(output);
        specifications = class_test::NewSpecifications();
        ASSERT_TRUE(specifications);
        com::ComPtr<IManufacturers> manufacturers;
        // The catalogue is built from the top down: a manufacturer, then its model, then the
        // model's configurations, as each object is added through its parent's collection.
        ASSERT_EQ(specifications->get_Manufacturers(manufacturers.Put()), S_OK);
        com::ComPtr<IManufacturer> manufacturer;
        ASSERT_EQ(manufacturers->Add(com::ComBstr(u"Maker"), manufacturer.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(manufacturer->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(com::ComBstr(u"Monitor"), speakerModel.Put()), S_OK);
        com::ComPtr<IModelConfigs> modelConfigs;
        ASSERT_EQ(speakerModel->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> configs;
        ASSERT_EQ(specifications->get_Configs(configs.Put()), S_OK);
        // Gives the one model an arrangement of every kind from single amp to subwoofer, so
        // AddSpeaker can serve whichever kind a test asks for. The kind doubles as the item index
        // in the catalogue and as the slot in modelConfig.
        for (LONG kind = PQ_SINGLEAMP; kind <= PQ_SUBWOOFER; ++kind) {
            com::ComPtr<IConfig> arrangement;
            ASSERT_EQ(configs->get_Item(kind, arrangement.Put()), S_OK);
            ASSERT_EQ(modelConfigs->Add(arrangement.Get(), modelConfig[kind].Put()), S_OK);
        }
    }

    // The sheet's inputs for an output of `kind` as the diagram sets them.
    void Open(CBoxCfgPropShtModel& sheet, int kind)
    {
        // The kind is written to the output as well as to the sheet, so the two agree from the
        // start.
        ASSERT_EQ(output->put_ConfigID(kind), S_OK);
        sheet.m_nPageSet = 1;
        sheet.SetConfigKind(kind);
        sheet.SetOutput(output.Get());
        sheet.SetRoot(project.Get());
        sheet.SetSampleRate(48000);
    }

    // Writes all eight values, so nothing from an earlier Put at the same index remains.
    void Put(SHORT index, const Position& p)
    {
        ASSERT_EQ(output->put_FilterEnable(index, p.enabled), S_OK);
        ASSERT_EQ(output->put_FilterMode(index, p.mode), S_OK);
        ASSERT_EQ(output->put_FilterFrequencyHi(index, p.frequencyHi), S_OK);
        ASSERT_EQ(output->put_FilterSlopeHi(index, p.slopeHi), S_OK);
        ASSERT_EQ(output->put_FilterMethodHi(index, p.methodHi), S_OK);
        ASSERT_EQ(output->put_FilterFrequencyLo(index, p.frequencyLo), S_OK);
        ASSERT_EQ(output->put_FilterSlopeLo(index, p.slopeLo), S_OK);
        ASSERT_EQ(output->put_FilterMethodLo(index, p.methodLo), S_OK);
    }
    std::pair<LONG, LONG> EnableAndMode(SHORT index) const
    {
        // Starting from -1 keeps a getter that wrote nothing from passing as a real zero.
        LONG enabled = -1, mode = -1;
        EXPECT_EQ(output->get_FilterEnable(index, &enabled), S_OK);
        EXPECT_EQ(output->get_FilterMode(index, &mode), S_OK);
        return {enabled, mode};
    }
    LONG Mode() const
    {
        LONG mode = -1;
        EXPECT_EQ(output->get_Mode(&mode), S_OK);
        return mode;
    }

    // A loudspeaker with one configuration of `kind`.
    com::ComPtr<ISpkrEQConfig> AddSpeaker(const char16_t* name, LONG kind)
    {
        com::ComPtr<ISpeakerEQs> speakers;
        EXPECT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> speaker;
        EXPECT_EQ(speakers->Add(com::ComBstr(name), speakerModel.Get(), speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> configs;
        EXPECT_EQ(speaker->get_SpkrEQConfigs(configs.Put()), S_OK);
        com::ComPtr<ISpkrEQConfig> config;
        // `kind` indexes modelConfig directly and must lie between PQ_SINGLEAMP and PQ_SUBWOOFER,
        // the range SetUp filled.
        EXPECT_EQ(configs->Add(modelConfig[kind].Get(), config.Put()), S_OK);
        return config;
    }
    // A correction whose channels carry 1.5, 2.5 and 3.5 ms of filter delay.
    static com::ComPtr<ICorrection> AddCorrection(ISpkrEQConfig* config, const char16_t* name)
    {
        com::ComPtr<ICorrections> corrections;
        EXPECT_EQ(config->get_Corrections(corrections.Put()), S_OK);
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(corrections->Add(com::ComBstr(name), nullptr, correction.Put()), S_OK);
        // Channels count from 1, and each gets its own delay, so a test can tell from the value
        // which channel was read.
        for (SHORT channel = 1; channel <= 3; ++channel)
            EXPECT_EQ(correction->put_FiltChanDelayMs(channel, 0.5f + channel), S_OK);
        return correction;
    }

    CaptureSink sink;
    com::ComPtr<IBoxCfgSpkr> output;
    com::ComPtr<ISpecifications> specifications;
    com::ComPtr<IModel> speakerModel;
    // Indexed by kind, so PQ_SUBWOOFER must stay below 5.
    com::ComPtr<IModelConfig> modelConfig[5];
};

} // namespace output_sheet_test
