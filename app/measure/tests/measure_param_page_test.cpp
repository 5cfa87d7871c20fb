// The parameters page of the speaker measurement wizard, driven without its window: units,
// the signal list's kept selection, the 96 kHz box, the configuration list and the buttons.
#include "measure/SpkrMeasureWizParamModel.h"

#include "SpeakerTestSupport.h"
#include "SpkrMeasureWizFixture.h"

#include "widgets/WizardModel.h"
#include "pelmo/TypeLibEnums.h"

#include <gtest/gtest.h>

namespace {

// Own device, model version 2, firmware 60.04: compressed signals, 96 kHz, long signals.
constexpr int kOwnFirmware60 = 0x20600402;
constexpr int kModelVersion1 = 0x10600402;
// The partner model (hardware code 80), firmware 105.00.
constexpr int kPartnerFirmware105 = 0x21050050;
// Firmware 50: no 96 kHz measurement, no long signals.
constexpr int kOldFirmware = 0x20500002;

std::vector<std::string> Names(const std::vector<CSpkrMeasureWizParamModel::Entry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

class ParamPageTest : public speaker_test::SpeakerFixture
{
protected:
    CSpkrMeasureWizParamModel& Open(int device = kOwnFirmware60)
    {
        page = std::make_unique<CSpkrMeasureWizParamModel>(sheet);
        page->Initialise(library.Get(), CBoxInfo(device, 0x364100, 4));
        return *page;
    }
    int ConfigIndex(const char* name) const
    {
        const auto names = Names(page->Configs());
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }

    FakeHost host;
    CSpkrMeasureWizModel sheet{host};
    SpkrMeasureSettings& settings = sheet.m_Settings;
    std::unique_ptr<CSpkrMeasureWizParamModel> page;
};

TEST_F(ParamPageTest, ImperialUnitsShowFeetAndStoreMetres)
{
    struct Case
    {
        int units;
        float shown;
        const char* label;
    };
    for (const Case c : {Case{0, 1.0f, "m"}, Case{1, 3.28084f, "ft"}}) {
        SCOPED_TRACE(c.units);
        settings.nUnits = c.units;
        settings.fLastMeasureDistance = 1.0f;
        settings.fLastMeasureHeight = 1.0f;
        CSpkrMeasureWizParamModel& p = Open();
        EXPECT_FLOAT_EQ(p.Distance(), c.shown);
        EXPECT_FLOAT_EQ(p.Height(), c.shown);
        EXPECT_STREQ(p.UnitLabel(), c.label);
        p.OnManufacturerKillFocus("Tavo");
        p.OnModelKillFocus("Arc 7"); // one model configuration: bi amp chosen with it
        ASSERT_TRUE(p.Buttons() & PSWIZB_NEXT);
        p.SetDistance(c.shown);
        p.SetHeight(c.shown);
        ASSERT_TRUE(p.OnWizardNext());
        EXPECT_NEAR(sheet.m_fMicDistance, 1.0f, 1e-6f);
        EXPECT_NEAR(sheet.m_fMicHeight, 1.0f, 1e-6f);
        EXPECT_EQ(sheet.m_bParamsAccepted, 1);
    }
}

TEST_F(ParamPageTest, ASignalIndexBeyondAShortenedListSelectsTheLastSignal)
{
    settings.bMeasure96k = 0;
    settings.nLastSourceSel = 4; // a new user's index: beyond the three short sweeps
    CSpkrMeasureWizParamModel& p = Open();
    ASSERT_EQ(p.Signals().size(), 3u);
    EXPECT_EQ(p.SignalIndex(), 2);
    // A single driver may use the long form: the 5.5 s sweep joins, the selection stays.
    p.OnConfigSelChange(ConfigIndex("Single amp"));
    ASSERT_EQ(p.Signals().size(), 4u);
    EXPECT_EQ(p.Signals().back().name, "5.5s Sweep");
    EXPECT_EQ(p.SignalIndex(), 2);
    p.SetSignalIndex(3);
    // Bi-amp shortens the list again: the last signal is selected, and Next sends it.
    p.OnConfigSelChange(ConfigIndex("Bi amp"));
    ASSERT_EQ(p.Signals().size(), 3u);
    EXPECT_EQ(p.SignalIndex(), 2);
    p.SetSignalIndex(3);
    p.On96kClicked(true); // a refill on the 96 kHz box keeps the rule
    EXPECT_EQ(p.SignalIndex(), 2);
    EXPECT_EQ(p.Signals()[2].name, "1.4s Sweep (96k)");
    p.OnManufacturerKillFocus("New maker");
    p.OnModelKillFocus("New model");
    ASSERT_TRUE(p.OnWizardNext());
    EXPECT_EQ(sheet.m_nSignalId, 1930);
    EXPECT_EQ(settings.nLastSourceSel, 2);
    EXPECT_FLOAT_EQ(sheet.m_fSampleRate, 96000.0f);
}

TEST_F(ParamPageTest, TheNinetySixKilohertzBoxFollowsTheDevice)
{
    struct Case
    {
        const char* device;
        int code;
        int remembered;
        bool checked;
        bool enabled;
    };
    const Case cases[] = {
        {"partner, remembered off", kPartnerFirmware105, 0, true, false},
        {"partner, remembered on", kPartnerFirmware105, 1, true, false},
        {"own, remembered off", kOwnFirmware60, 0, false, true},
        {"own, remembered on", kOwnFirmware60, 1, true, true},
        {"old firmware", kOldFirmware, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        settings.bMeasure96k = c.remembered;
        CSpkrMeasureWizParamModel& p = Open(c.code);
        EXPECT_EQ(p.Is96k(), c.checked);
        EXPECT_EQ(p.Is96kEnabled(), c.enabled);
    }
}

TEST_F(ParamPageTest, ModelVersionOneNeverOffersTriAmp)
{
    using Names_ = std::vector<std::string>;
    EXPECT_EQ(Names(Open(kModelVersion1).Configs()), (Names_{"Single amp", "Bi amp", "Subwoofer"}));
    EXPECT_EQ(Names(Open(kOwnFirmware60).Configs()),
              (Names_{"Single amp", "Bi amp", "Tri amp", "Subwoofer"}));
    // The remembered configuration is found by its identifier: on such a device a remembered
    // tri amp selects nothing (not the entry that moved into its place), a subwoofer itself.
    settings.strLastManufPQID = com::Utf8FromBstr(speaker_test::IdOf(maker.Get()).Get());
    settings.strLastModelPQID = com::Utf8FromBstr(speaker_test::IdOf(model.Get()).Get());
    struct Case
    {
        LONG remembered;
        const char* selected;
    };
    for (const Case c :
         {Case{PQ_TRIAMP, nullptr}, Case{PQ_SUBWOOFER, "Subwoofer"}, Case{PQ_BIAMP, "Bi amp"}}) {
        SCOPED_TRACE(c.remembered);
        settings.nActiveConfig = c.remembered;
        CSpkrMeasureWizParamModel& p = Open(kModelVersion1);
        if (!c.selected) {
            EXPECT_EQ(p.ConfigIndex(), -1);
            EXPECT_FALSE(sheet.m_pConfig);
        } else {
            ASSERT_GE(p.ConfigIndex(), 0);
            EXPECT_EQ(p.Configs()[p.ConfigIndex()].name, c.selected);
        }
    }
}

TEST_F(ParamPageTest, RememberedIdsSelectManufacturerModelAndConfiguration)
{
    settings.strLastManufPQID = com::Utf8FromBstr(speaker_test::IdOf(maker.Get()).Get());
    settings.strLastModelPQID = com::Utf8FromBstr(speaker_test::IdOf(model.Get()).Get());
    settings.nActiveConfig = PQ_TRIAMP;
    CSpkrMeasureWizParamModel& p = Open();
    EXPECT_TRUE(com::IsSameObject(sheet.m_pManufacturer.Get(), maker.Get()));
    EXPECT_TRUE(com::IsSameObject(sheet.m_pModel.Get(), model.Get()));
    EXPECT_TRUE(com::IsSameObject(sheet.m_pModelConfig.Get(), modelConfig[PQ_TRIAMP].Get()));
    EXPECT_EQ(p.ModelText(), "Arc 5");
    EXPECT_TRUE(p.IsPauseEnabled());
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
    // A subwoofer is measured as one driver: no prompt between drivers.
    p.OnConfigSelChange(ConfigIndex("Subwoofer"));
    EXPECT_FALSE(p.IsPauseEnabled());
    EXPECT_FALSE(sheet.m_pModelConfig); // "Arc 5" has no subwoofer configuration
    EXPECT_EQ(sheet.m_nPosition, -1);
}

TEST_F(ParamPageTest, TypedNamesEnableNextOnceAConfigurationIsChosen)
{
    CSpkrMeasureWizParamModel& p = Open();
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK);
    p.OnManufacturerKillFocus("  Newco ");
    p.OnModelKillFocus("N1");
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK);
    p.OnConfigSelChange(ConfigIndex("Bi amp"));
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
    // Blanks are no name.
    p.OnModelKillFocus("   ");
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK);
    p.OnModelKillFocus("N1");
    ASSERT_TRUE(p.OnWizardNext());
    EXPECT_FALSE(sheet.m_pManufacturer);
    EXPECT_FALSE(sheet.m_pModel);
    EXPECT_EQ(sheet.m_strNewManufacturer, "Newco");
    EXPECT_EQ(sheet.m_strNewModel, "N1");
    // A typed name of a listed manufacturer is that manufacturer, and its models come with it.
    p.OnManufacturerKillFocus("tavo");
    EXPECT_TRUE(com::IsSameObject(sheet.m_pManufacturer.Get(), maker.Get()));
    EXPECT_EQ(Names(p.Models()), (std::vector<std::string>{"Arc 5", "Arc 7"}));
    ASSERT_TRUE(p.OnWizardNext());
    EXPECT_EQ(sheet.m_strNewManufacturer, "");
}

TEST_F(ParamPageTest, LeavingTheManufacturerUnchangedKeepsTheModel)
{
    struct Case
    {
        const char* name;
        bool chosen;           // from the lists, else typed
        const char* leaveWith; // the manufacturer text as the focus leaves it
    };
    for (const Case c :
         {Case{"chosen", true, "Tavo"}, Case{"chosen, typed in other case", true, "tavo"},
          Case{"typed", false, "Newco"}}) {
        SCOPED_TRACE(c.name);
        CSpkrMeasureWizParamModel& p = Open();
        if (c.chosen) {
            const auto makers = Names(p.Manufacturers());
            p.OnManufacturerSelChange(
                static_cast<int>(std::find(makers.begin(), makers.end(), "Tavo") - makers.begin()));
            ASSERT_EQ(Names(p.Models()), (std::vector<std::string>{"Arc 5", "Arc 7"}));
            p.OnModelSelChange(0);
        } else {
            p.OnManufacturerKillFocus("Newco");
            p.OnModelKillFocus("N1");
        }
        p.OnConfigSelChange(ConfigIndex("Bi amp"));
        ASSERT_EQ(p.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
        // The focus passes through the manufacturer field on its way to the name.
        p.OnManufacturerKillFocus(c.leaveWith);
        p.OnNameChange("First");
        EXPECT_EQ(p.ModelText(), c.chosen ? "Arc 5" : "N1");
        EXPECT_EQ(p.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
        if (c.chosen) {
            EXPECT_EQ(p.ModelIndex(), 0);
            EXPECT_TRUE(com::IsSameObject(sheet.m_pManufacturer.Get(), maker.Get()));
            EXPECT_TRUE(com::IsSameObject(sheet.m_pModel.Get(), model.Get()));
        }
    }
    // Another manufacturer's models replace the list: the model chosen from it goes.
    CSpkrMeasureWizParamModel& p = Open();
    p.OnManufacturerKillFocus("Tavo");
    p.OnModelSelChange(0);
    p.OnManufacturerKillFocus("Newco");
    EXPECT_FALSE(sheet.m_pModel);
    EXPECT_TRUE(p.Models().empty());
}

TEST_F(ParamPageTest, AveragesShowTheirExpectedImprovement)
{
    CSpkrMeasureWizParamModel& p = Open();
    const int gains[] = {4, 8, 13, 16, 19, 21};
    for (int index = 0; index < 6; ++index) {
        p.OnAveragesSelChange(index);
        EXPECT_EQ(p.ExpectedImprovementDb(), gains[index]) << index;
    }
}

} // namespace
