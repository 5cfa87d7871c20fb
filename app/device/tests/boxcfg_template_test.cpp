// Re-creating a calibration template from a configuration's correction: derived crossovers and
// limits, data present copied without a warning, and corrections of one measurement in
// separate groups.
#include "device/BoxCfgTemplate.h"

#include "BoxCfgTestSupport.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace boxcfg_test;

class FakeNumerics final : public ITemplateNumerics
{
public:
    BoxCfgMatrix Extents(const BoxCfgMatrix&, const BoxCfgMatrix&, double rate) override
    {
        ++calls;
        lastRate = rate;
        return extents;
    }
    int calls = 0;
    double lastRate = 0;
    // Woofer up to 2000 Hz, tweeter from 1500 Hz.
    BoxCfgMatrix extents{2, 2, {40, 2000, 1500, 20000}};
};

class Boxes final : public IMessageSink
{
public:
    Boxes() { SetMessageSink(this); }
    ~Boxes() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> texts;
};

class RecreateTemplateTest : public BoxCfgFixture
{
protected:
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        library = class_test::NewSpecifications();
        com::ComPtr<IManufacturers> makers;
        ASSERT_EQ(library->get_Manufacturers(makers.Put()), S_OK);
        com::ComPtr<IManufacturer> maker;
        ASSERT_EQ(makers->Add(Text(u"Acme"), maker.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        com::ComPtr<IModel> model;
        ASSERT_EQ(models->Add(Text(u"Tower"), model.Put()), S_OK);
        com::ComPtr<IModelConfigs> modelConfigs;
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> configs;
        ASSERT_EQ(library->get_Configs(configs.Put()), S_OK);
        com::ComPtr<IConfig> biAmp;
        ASSERT_EQ(configs->get_Item(PQ_BIAMP, biAmp.Put()), S_OK);
        com::ComPtr<IModelConfig> modelConfig;
        ASSERT_EQ(modelConfigs->Add(biAmp.Get(), modelConfig.Put()), S_OK);
        com::ComPtr<ISpeakerEQs> speakers;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> speaker;
        ASSERT_EQ(speakers->Add(Text(u"Front"), model.Get(), speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> speakerConfigs;
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()), S_OK);

        config = AddConfig(u"Lounge");
        bank = BankOf(config.Get(), 1);
        ASSERT_EQ(bank->put_Config(PQ_BM_BIAMPSTEREO), S_OK);
    }

    com::ComPtr<IMeasurement> AddMeasurement(const char16_t* name)
    {
        com::ComPtr<IMeasurements> measurements;
        EXPECT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
        com::ComPtr<IMeasurement> measurement;
        EXPECT_EQ(measurements->Add(Text(name), nullptr, measurement.Put()), S_OK);
        EXPECT_EQ(measurement->put_Data(FloatMatrix(8, 2, std::vector<float>(16, 0.5f), VT_R8)),
                  S_OK);
        return measurement;
    }
    com::ComPtr<ICorrection> AddCorrection(const char16_t* name, IMeasurement* measurement)
    {
        com::ComPtr<ICorrections> corrections;
        EXPECT_EQ(speakerConfig->get_Corrections(corrections.Put()), S_OK);
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(corrections->Add(Text(name), measurement, correction.Put()), S_OK);
        EXPECT_EQ(correction->put_Data(FloatMatrix(8, 2, std::vector<float>(16, 1.0f), VT_R8)),
                  S_OK);
        EXPECT_EQ(correction->put_SampleRate(48000), S_OK);
        return correction;
    }
    // The profile's output `item` uses the correction.
    void Assign(LONG item, ICorrection* correction)
    {
        // The type first: a new type resets the output.
        auto output = OutputOf(bank.Get(), item);
        ASSERT_EQ(output->put_ConfigID(PQ_BIAMP), S_OK);
        ASSERT_EQ(output->put_Correction(correction), S_OK);
        ASSERT_EQ(output->put_Mode(PQ_FM_CORRECTION), S_OK);
    }
    static Matrix Read(HRESULT (ICorrection::*get)(VARIANT*), ICorrection* c)
    {
        com::ComVariant value;
        EXPECT_EQ((c->*get)(&value), S_OK);
        return MatrixOf(value);
    }
    static LONG GroupCount(ISpkrEQDesign* design)
    {
        com::ComPtr<ISpkrCorrectionGroups> groups;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
        return CountOf(groups.Get());
    }
    static LONG LinksInGroup(ISpkrEQDesign* design, LONG index)
    {
        com::ComPtr<ISpkrCorrectionGroups> groups;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionGroup> group;
        EXPECT_EQ(groups->get_Item(index, group.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionLinks> links;
        EXPECT_EQ(group->get_SpkrCorrectionLinks(links.Put()), S_OK);
        return CountOf(links.Get());
    }

    com::ComPtr<ISpecifications> library;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<IBoxCfg> config;
    com::ComPtr<IBoxCfgBank> bank;
    FakeNumerics numerics;
    Boxes boxes;
};

TEST_F(RecreateTemplateTest, AnOldCorrectionGetsCrossoverAndLimitsFromItsExtents)
{
    auto measurement = AddMeasurement(u"Left");
    auto c = AddCorrection(u"Left corr", measurement.Get());
    Assign(1, c.Get());
    com::ComPtr<ISpkrEQDesign> design =
        RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kOldCorrectionWarning});
    EXPECT_EQ(numerics.calls, 1);
    EXPECT_EQ(numerics.lastRate, 48000);
    EXPECT_EQ(NameOf(design.Get()), u"Acme_Tower_Recreated_from Kwt_Config_Lounge");

    const Matrix x = Read(&ICorrection::get_CrossoverData, c.Get());
    ASSERT_EQ(x.rows, 2u);
    ASSERT_EQ(x.columns, 2u);
    EXPECT_NEAR(x.At(0, 0), 1732.05, 0.01);
    EXPECT_EQ(x.At(0, 1), 48);
    EXPECT_EQ(x.At(1, 0), 0);
    const Matrix l = Read(&ICorrection::get_LimitData, c.Get());
    ASSERT_EQ(l.rows * l.columns, 5u);
    EXPECT_NEAR(l.values[0], std::sqrt(20000.0 * 40), 0.01);
    EXPECT_EQ(l.values[2], 20);
    EXPECT_EQ(l.values[3], -6);

    com::ComVariant copied;
    ASSERT_EQ(design->get_CrossoverData(&copied), S_OK);
    EXPECT_EQ(MatrixOf(copied).values, x.values);
    com::ComPtr<ISpkrEQDesigns> designs;
    ASSERT_EQ(design->get_Parent(designs.Put()), S_OK);
    com::ComPtr<ICrossoverConfig> crossover;
    ASSERT_EQ(designs->get_Parent(crossover.Put()), S_OK);
    LONG type = 0;
    ASSERT_EQ(crossover->get_ConfigID(&type), S_OK);
    EXPECT_EQ(type, PQ_BIAMP);
}

TEST_F(RecreateTemplateTest, LimitAndCrossoverDataPresentAreCopiedWithoutAWarning)
{
    auto measurement = AddMeasurement(u"Left");
    auto c = AddCorrection(u"Left corr", measurement.Get());
    ASSERT_EQ(c->put_LimitData(FloatMatrix(5, 1, {300, 8, 20, -6, 0}, VT_R8)), S_OK);
    ASSERT_EQ(c->put_CrossoverData(FloatMatrix(2, 2, {2500, 0, 96, 0}, VT_R8)), S_OK);
    ASSERT_EQ(c->put_MaxDelay(4.5f), S_OK);
    Assign(1, c.Get());
    com::ComPtr<ISpkrEQDesign> design =
        RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(numerics.calls, 0);
    com::ComVariant limits, crossovers;
    ASSERT_EQ(design->get_LimitData(&limits), S_OK);
    ASSERT_EQ(design->get_CrossoverData(&crossovers), S_OK);
    EXPECT_EQ(MatrixOf(limits).values, (std::vector<double>{300, 8, 20, -6, 0}));
    EXPECT_EQ(MatrixOf(crossovers).values, (std::vector<double>{2500, 0, 96, 0}));
    FLOAT delay = 0;
    ASSERT_EQ(design->get_MaxDelay(&delay), S_OK);
    EXPECT_EQ(delay, 4.5f);
}

TEST_F(RecreateTemplateTest, SpeakersSharingAMeasurementEndInTwoGroups)
{
    auto shared = AddMeasurement(u"Both");
    auto c = AddCorrection(u"Left corr", shared.Get());
    auto d = AddCorrection(u"Right corr", shared.Get());
    Assign(1, c.Get());
    Assign(4, d.Get());
    com::ComPtr<ISpkrEQDesign> design =
        RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    com::ComPtr<ISpkrMeasureLinks> measures;
    ASSERT_EQ(design->get_SpkrMeasureLinks(measures.Put()), S_OK);
    EXPECT_EQ(CountOf(measures.Get()), 1);
    ASSERT_EQ(GroupCount(design.Get()), 2);
    EXPECT_EQ(LinksInGroup(design.Get(), 1), 1);
    EXPECT_EQ(LinksInGroup(design.Get(), 2), 1);

    // Another measurement shares the first group.
    auto other = AddMeasurement(u"Right");
    auto e = AddCorrection(u"Right own", other.Get());
    Assign(4, e.Get());
    design = RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics);
    ASSERT_TRUE(design);
    ASSERT_EQ(design->get_SpkrMeasureLinks(measures.Put()), S_OK);
    EXPECT_EQ(CountOf(measures.Get()), 2);
    EXPECT_EQ(GroupCount(design.Get()), 1);
    EXPECT_EQ(LinksInGroup(design.Get(), 1), 2);
}

TEST_F(RecreateTemplateTest, ACorrectionWithoutDataIsRefusedAndNothingIsMade)
{
    auto measurement = AddMeasurement(u"Left");
    auto c = AddCorrection(u"Left corr", measurement.Get());
    ASSERT_EQ(c->put_Data(com::ComVariant()), S_OK);
    EXPECT_FALSE(RecreateTemplate(config.Get(), bank.Get(), c.Get(), numerics));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kCorruptedCorrection});
    com::ComPtr<ICrossoverConfigs> crossovers;
    ASSERT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);
    com::ComPtr<ICrossoverConfig> biamp;
    ASSERT_EQ(crossovers->get_Item(PQ_BIAMP, biamp.Put()), S_OK);
    com::ComPtr<ISpkrEQDesigns> designs;
    ASSERT_EQ(biamp->get_SpkrEQDesigns(designs.Put()), S_OK);
    EXPECT_EQ(CountOf(designs.Get()), 0);
}

} // namespace
