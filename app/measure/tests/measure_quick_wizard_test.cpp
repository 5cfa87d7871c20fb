// The quick measurement wizard's page, driven without its window: the fixed set-up its Next
// gives the sheet, and the one temporary configuration it makes.
#include "measure/SpkrMeasureWizParamModel.h"
#include "measure/SpkrMeasureWizSimple1Model.h"

#include "SpeakerTestSupport.h"
#include "SpkrMeasureWizFixture.h"

#include <gtest/gtest.h>

namespace {

// The sheet holds the settings, the control-panel project holds the configurations, and attached
// plays the sheet's configuration document. Tests run a page over these three and then read them
// back.
class QuickWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controlPanel = class_test::NewProject();
        // A fatal failure in SetUp keeps the test body from running, so the next line and the
        // tests can use the project without checking it.
        ASSERT_TRUE(controlPanel);
        ASSERT_EQ(controlPanel->get_BoxCfgs(configs.Put()), S_OK);
    }
    // Builds a page over the sheet of the moment, so a test that replaces the sheet has to do so
    // before calling this. The callbacks capture the fixture and look at attached when they are
    // called: once a configuration is attached, exists answers true, even for a page built
    // earlier.
    CSpkrMeasureWizSimple1Model Page()
    {
        CSpkrMeasureWizSimple1Model::ConfigDocument document;
        document.exists = [this] { return static_cast<bool>(attached); };
        document.attach = [this](IBoxCfg* config) { attached = config; };
        document.controlPanelProject = controlPanel.Get();
        return CSpkrMeasureWizSimple1Model(*sheet, document);
    }
    LONG ConfigCount()
    {
        // Starting from -1 means a call that fails without writing a count cannot look like an
        // empty collection.
        LONG count = -1;
        EXPECT_EQ(configs->get_Count(&count), S_OK);
        return count;
    }

    com::ComPtr<IProject> controlPanel;
    com::ComPtr<IBoxCfgs> configs;
    com::ComPtr<IBoxCfg> attached;
    // Must stay declared ahead of the sheet: members are initialised in declaration order and the
    // sheet is built from the host.
    FakeHost host;
    std::unique_ptr<CSpkrMeasureWizModel> sheet = std::make_unique<CSpkrMeasureWizModel>(host);
};

TEST_F(QuickWizardTest, NextTwiceMakesOneTemporaryConfigurationAndStays)
{
    CSpkrMeasureWizSimple1Model page = Page();
    // In an MFC property sheet, -1 from OnWizardNext keeps the current page, so both calls are
    // expected to stay.
    EXPECT_EQ(page.OnWizardNext(), -1);
    EXPECT_EQ(page.OnWizardNext(), -1);
    // The first Next fills attached, so exists answers true on the second and the count stays at
    // 1. It is fatal because the item is fetched by index next.
    ASSERT_EQ(ConfigCount(), 1);
    com::ComPtr<IBoxCfg> made;
    ASSERT_EQ(configs->get_Item(1, made.Put()), S_OK);
    EXPECT_EQ(speaker_test::NameOf(made.Get()), u"Temp Kwt");
    // Checks identity, since an equal name would not prove that the configuration in the project
    // is the one handed to the document.
    EXPECT_TRUE(com::IsSameObject(made.Get(), attached.Get()));
}

TEST_F(QuickWizardTest, NextGivesTheSheetTheFixedSetUpInTheUsersUnits)
{
    // Lengths are stored in metres whatever the units: 2 ft is 2 × 0.3048 = 0.6096 and 3 ft is 3 ×
    // 0.3048 = 0.9144. Unit 0 gets round metric values instead.
    struct Case
    {
        int units;
        float distance;
        float height;
    };
    // Imperial users get 2 ft and 3 ft.
    for (const Case c : {Case{0, 0.6f, 1.0f}, Case{1, 0.6096f, 0.9144f}}) {
        SCOPED_TRACE(c.units);
        // A new sheet for each pass keeps values written in the first from satisfying the checks
        // of the second.
        sheet = std::make_unique<CSpkrMeasureWizModel>(host);
        sheet->m_Settings.nUnits = c.units;
        // Set to 1 beforehand so that the 0 expected below shows that Next clears it, not that it
        // was clear from the start.
        sheet->m_Settings.bPausMeas = 1;
        Page().OnWizardNext();
        // Both setup and speaker name the same sheet; the two references only group the checks.
        const CSpkrMeasureWizModel& setup = *sheet;
        const SpkrMeasureSettings& settings = sheet->m_Settings;
        const CSpkrMeasureWizModel& speaker = *sheet;
        EXPECT_FLOAT_EQ(setup.m_fMicDistance, c.distance);
        EXPECT_FLOAT_EQ(setup.m_fMicHeight, c.height);
        if (c.units == 1) {
            EXPECT_NEAR(ShownLength(setup.m_fMicDistance, 1), 2.0f, 1e-5f);
            EXPECT_NEAR(ShownLength(setup.m_fMicHeight, 1), 3.0f, 1e-5f);
        }
        EXPECT_EQ(setup.m_nSignalId, 1930);
        EXPECT_NE(setup.m_pSignal, nullptr);
        EXPECT_EQ(setup.m_nSignalLength, 131072);
        EXPECT_FLOAT_EQ(setup.m_fSampleRate, 96000.0f);
        EXPECT_EQ(setup.m_nAverages, 9);
        EXPECT_EQ(setup.m_fMicAngle, 0.0f);
        EXPECT_EQ(setup.m_bCompressedSignal, 1);
        EXPECT_EQ(setup.m_b96k, 1);
        EXPECT_EQ(setup.m_bPause, 0);
        EXPECT_EQ(settings.bPausMeas, 0);
        EXPECT_EQ(setup.m_strName, "Default Measurement");
        EXPECT_EQ(speaker.m_strNewManufacturer, "Default Manufacturer");
        EXPECT_EQ(speaker.m_strNewModel, "Default Model");
        EXPECT_EQ(setup.m_bParamsAccepted, 1);
    }
}

TEST_F(QuickWizardTest, AFailedTemporaryConfigurationIsReportedAndTheSetUpLeftAlone)
{
    int reported = 0;
    CSpkrMeasureWizSimple1Model::ConfigDocument document; // no control-panel project
    // The page gets a reporter that counts COM errors. Next returns -1 here just as it does on
    // success, so the count and the accepted flag are what tell the two apart.
    CSpkrMeasureWizSimple1Model page(*sheet, document, [&](const _com_error&) { ++reported; });
    EXPECT_EQ(page.OnWizardNext(), -1);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(sheet->m_bParamsAccepted, 0);
}

} // namespace
