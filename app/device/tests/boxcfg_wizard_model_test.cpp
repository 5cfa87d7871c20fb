// The new-configuration wizard's rules without its windows: the warning before it opens, the
// page it passes over when opened for an object, the name page's modes and buttons, the
// existing-configuration tree and the configuration it creates.
#include "device/BoxCfgWizModel.h"

#include "BoxCfgTestSupport.h"

#include "widgets/WizardModel.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <optional>

namespace {

using namespace boxcfg_test;
using Wiz = CBoxCfgWizModel;

// An identified device is not enough on its own: safe mode brings the warning back, so the last
// line needs both the flag set and safe mode off.
TEST(BoxCfgWizModel, WarnsBeforeOpeningWithoutADeviceOrInSafeMode)
{
    CBoxInfo never;
    never.m_bIdentified = 0;
    CBoxInfo answered;
    answered.m_bIdentified = 1;
    EXPECT_TRUE(Wiz::NeedsConnectWarning(never, false));
    EXPECT_TRUE(Wiz::NeedsConnectWarning(answered, true));
    EXPECT_FALSE(Wiz::NeedsConnectWarning(answered, false));
}

TEST(BoxCfgWizModel, OpenedForAnObjectPassesOverTheNewOrExistingPage)
{
    // An empty optional means there is no page in that direction. With forObject set the project
    // page and the name page are direct neighbours, so the table has no row that starts on
    // OldNewPage in that mode.
    const struct
    {
        bool forObject;
        int active;
        std::optional<int> next, back;
    } cases[] = {
        {false, Wiz::ProjectPage, Wiz::OldNewPage, std::nullopt},
        {false, Wiz::OldNewPage, Wiz::NamePage, Wiz::ProjectPage},
        {false, Wiz::NamePage, Wiz::FinishPage, Wiz::OldNewPage},
        {false, Wiz::FinishPage, std::nullopt, Wiz::NamePage},
        {true, Wiz::ProjectPage, Wiz::NamePage, std::nullopt},
        {true, Wiz::NamePage, Wiz::FinishPage, Wiz::ProjectPage},
        {true, Wiz::FinishPage, std::nullopt, Wiz::NamePage},
    };
    // Both directions are checked from each state because the skip has to be symmetrical: for an
    // object, Back from the name page must land on the project page, not on the page that was
    // passed over.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forObject << " from " << c.active);
        EXPECT_EQ(Wiz::NextPage(-1, c.active, 4, c.forObject), c.next);
        EXPECT_EQ(Wiz::PrevPage(-1, c.active, 4, c.forObject), c.back);
    }
}

TEST(BoxCfgWizModel, ModeListAndItsPreselection)
{
    // The position in the list is the mode value itself, so entries are looked up by the PQ_BM
    // constants and their order must not change.
    const auto entries = Wiz::ModeEntries(2);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[PQ_BM_TRIAMP], "Tri-amp");
    EXPECT_EQ(entries[PQ_BM_BIAMPMONO], "Bi-amp with optional mono subwoofer");
    EXPECT_EQ(entries[PQ_BM_FULLRANGEMONO], "Single-amp with optional mono subwoofer");
    // The first model shows the tri-amp entry without text, but keeps its place.
    const auto first = Wiz::ModeEntries(1);
    // Dropping the blank entry instead of keeping it would shift each later entry by one, and a
    // selected row would then stand for the wrong mode.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], "");
    EXPECT_EQ(first[1], entries[1]);

    // Configurations 1 to 3 each have a mode; 0 and 4 lie just outside and give -1, which means no
    // selection and keeps Next disabled in NameButtons.
    const std::pair<int, int> preselect[] = {
        {1, PQ_BM_FULLRANGESTEREO}, {2, PQ_BM_BIAMPSTEREO}, {3, PQ_BM_TRIAMP}, {0, -1}, {4, -1}};
    for (const auto& [config, mode] : preselect) {
        SCOPED_TRACE(config);
        EXPECT_EQ(Wiz::PreselectedMode(config), mode);
    }
}

TEST(BoxCfgWizModel, NextNeedsANameAndAMode)
{
    // Mode 0 is a valid choice, so a missing mode has to be recognised by -1 and not by zero.
    EXPECT_EQ(Wiz::NameButtons("Lounge", 0), PSWIZB_BACK | PSWIZB_NEXT);
    EXPECT_EQ(Wiz::NameButtons("", 0), PSWIZB_BACK);
    EXPECT_EQ(Wiz::NameButtons("Lounge", -1), PSWIZB_BACK);
    EXPECT_TRUE(Wiz::OnlyExistingConfigurations(14));
    EXPECT_FALSE(Wiz::OnlyExistingConfigurations(2));
}

// Adds nothing to the base fixture but a suite name of its own; the project used below comes from
// the base.
class BoxCfgWizCreateTest : public BoxCfgFixture
{
};

TEST_F(BoxCfgWizCreateTest, CreatesTheConfigurationWithItsModeInEveryProfile)
{
    EXPECT_EQ(Wiz::NewConfigurationName(project.Get()), "Tavo Configuration 1");
    // The empty first entry of the first model still writes tri-amp.
    auto config = Wiz::CreateConfiguration(project.Get(), "Lounge", 0);
    ASSERT_TRUE(config);
    EXPECT_EQ(NameOf(config.Get()), u"Lounge");
    com::ComPtr<IBoxCfgBanks> banks;
    ASSERT_EQ(config->get_Banks(banks.Put()), S_OK);
    const LONG count = CountOf(banks.Get());
    // With a single profile the loop could not tell a mode written to every profile from one
    // written only to the first.
    ASSERT_GT(count, 1);
    for (LONG p = 0; p < count; ++p) {
        SCOPED_TRACE(p);
        // -1 is not a mode, so a getter that reports success without writing a value fails the
        // comparison.
        LONG mode = -1;
        ASSERT_EQ(BankOf(config.Get(), p)->get_Config(&mode), S_OK);
        EXPECT_EQ(mode, PQ_BM_TRIAMP);
    }
    auto mono = Wiz::CreateConfiguration(project.Get(), "Kitchen", PQ_BM_FULLRANGEMONO);
    LONG mode = -1;
    ASSERT_EQ(BankOf(mono.Get(), count - 1)->get_Config(&mode), S_OK);
    EXPECT_EQ(mode, PQ_BM_FULLRANGEMONO);
    // Only names of the suggested form count: Lounge and Kitchen leave the suggestion at 1, and it
    // moves to 2 once "Tavo Configuration 1" exists.
    EXPECT_EQ(Wiz::NewConfigurationName(project.Get()), "Tavo Configuration 1");
    Wiz::CreateConfiguration(project.Get(), "Tavo Configuration 1", 1);
    EXPECT_EQ(Wiz::NewConfigurationName(project.Get()), "Tavo Configuration 2");
}

TEST_F(BoxCfgWizCreateTest, TheTreeOffersConfigurationsOnly)
{
    auto config = AddConfig(u"Existing");
    com::ComPtr<ISpeakerEQs> speakers;
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    const auto configs = ConfigsOf(project.Get());
    const auto profile = BankOf(config.Get(), 0);
    // The table holds raw pointers that own no reference, so the smart pointers above must outlive
    // the loop. A null item is accepted and gives 0, as the speaker EQs do.
    const std::pair<IUnknown*, BYTE> cases[] = {
        {project.Get(), 4},  {configs.Get(), 5}, {config.Get(), 9},
        {speakers.Get(), 0}, {profile.Get(), 7}, {nullptr, 0},
    };
    for (const auto& [item, flags] : cases) {
        // Cast to int because a BYTE would be printed as a character.
        SCOPED_TRACE(static_cast<int>(flags));
        EXPECT_EQ(Wiz::BoxCfgTreeFilter(item), flags);
    }
}

} // namespace
