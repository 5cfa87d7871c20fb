// The configuration document's rules without a window: mode and rate changes over all
// profiles, profile selection, the warnings before a write, plot titles and cube levels, the
// equaliser points read from the device, the window's texts and the re-created template data.
#include "device/BoxCfgDocModel.h"
#include "device/BoxCfgServices.h"
#include "device/ParaEqPoint.h"

#include "BoxCfgTestSupport.h"

#include "pelmo/TypeLibEnums.h"
#include "shell/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace boxcfg_test;

// Takes the window's place, so that the model's rules can be tested alone. A test sets the public
// fields to describe the device and the user's answer, calls the model, and then looks at the
// return value, at the warnings recorded here and at the change events heard from the
// configuration. The model asks the host again on later calls, so a field changed between two
// calls on the same model takes effect.
class FakeDocHost final : public IBoxCfgDocHost
{
public:
    bool IsLinkConnected() override { return m_bConnected; }
    // This record and the cached one are separate fields, so a test can make the target and the
    // device disagree, which is what ConfirmSaveAll looks for. The rate passed in has no influence
    // here.
    CBoxInfo GetBoxInfo(float) override { return m_target; }
    CBoxInfo GetCachedBoxInfo() override { return m_device; }
    bool IsSafeMode() override { return m_bSafeMode; }
    bool IsFilteringOn() override { return m_bFiltering; }
    bool IsIOReady() override { return m_bReady; }
    bool IsPartnerEdition() override { return false; }
    bool GetParaEQCopy(std::array<BYTE, kParaEqBlockBytes>& block) override
    {
        // Without equaliser data the caller's block is left as it was, and only the return value
        // tells.
        if (!m_bHasEq)
            return false;
        block = m_eq;
        return true;
    }
    int ShowWarning(UINT id, const std::string&, UINT) override
    {
        // The id is kept before the answer is given, so a test sees a refused warning as well as
        // an accepted one. Text and flags are dropped, and every warning gets the same m_answer
        // until the test changes it.
        m_warnings.push_back(id);
        return m_answer;
    }

    bool m_bConnected = true;
    bool m_bSafeMode = false;
    bool m_bFiltering = true;
    bool m_bReady = true;
    bool m_bHasEq = false;
    std::array<BYTE, kParaEqBlockBytes> m_eq{};
    CBoxInfo m_target, m_device;
    int m_answer = IDOK;
    std::vector<UINT> m_warnings;
};

constexpr std::uint32_t kOwnFirmware = 0x00600802;
constexpr std::uint32_t kPartnerFirmware = 0x01070050;

CBoxInfo Device(std::uint32_t code)
{
    return CBoxInfo(static_cast<int>(code), 0x00364100, 4);
}

class DocModelTest : public BoxCfgFixture
{
protected:
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        config = AddConfig(u"Living room");
        // All four profiles start from the same mode and rate, so a profile that a later change
        // leaves out stands out.
        for (LONG p = 0; p < 4; ++p) {
            ASSERT_EQ(BankOf(config.Get(), p)->put_Config(PQ_BM_TRIAMP), S_OK);
            ASSERT_EQ(BankOf(config.Get(), p)->put_SampleRate(48000), S_OK);
        }
        // Attached only after the banks are filled, because the model takes its sample rate at
        // this moment and later tests expect 48000.
        model.SetBoxCfg(config.Get());
        // Throws away the events of the set-up, which the first call of Writes would otherwise
        // count.
        events.Take();
    }

    // Reads the modes back from the configuration's banks and not from the model, so the tests see
    // what was really stored. A getter that leaves its argument alone shows up as -1.
    std::vector<LONG> Modes()
    {
        std::vector<LONG> modes;
        for (LONG p = 0; p < 4; ++p) {
            LONG mode = -1;
            BankOf(config.Get(), p)->get_Config(&mode);
            modes.push_back(mode);
        }
        return modes;
    }
    // The number of data-model changes heard since the last call.
    std::size_t Writes() { return events.Take().size(); }

    // Must stay declared before the model, which is built on it and goes on asking it: members are
    // constructed in this order and destroyed in reverse, so the host outlives the model.
    FakeDocHost host;
    CBoxCfgDocModel model{host};
    com::ComPtr<IBoxCfg> config;
};

TEST_F(DocModelTest, AModeChangeWarnsOnceAndWritesEveryProfile)
{
    struct Case
    {
        const char* name;
        int mode;
        int answer;
        CBoxCfgDocModel::ModeChange result;
        std::size_t warnings;
        LONG modeAfter;
    };
    // With tri-amp in every bank, asking for bi-amp mono warns once and writes only on IDOK, while
    // asking for tri-amp again must not even warn.
    const Case cases[] = {
        {"another mode", PQ_BM_BIAMPMONO, IDOK, CBoxCfgDocModel::ModeChange::changed, 1,
         PQ_BM_BIAMPMONO},
        {"cancelled", PQ_BM_BIAMPMONO, IDCANCEL, CBoxCfgDocModel::ModeChange::cancelled, 1,
         PQ_BM_TRIAMP},
        {"the current mode", PQ_BM_TRIAMP, IDOK, CBoxCfgDocModel::ModeChange::unchanged, 0,
         PQ_BM_TRIAMP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.m_warnings.clear();
        host.m_answer = c.answer;
        // Puts back what the case before changed. Without this, "cancelled" would ask for the
        // bi-amp mode left by the first case and count as unchanged.
        for (LONG p = 0; p < 4; ++p)
            ASSERT_EQ(BankOf(config.Get(), p)->put_Config(PQ_BM_TRIAMP), S_OK);
        // The reset above writes to the banks itself; its events are dropped here so that only
        // those caused by ChangeMode are counted.
        Writes();
        EXPECT_EQ(model.ChangeMode(c.mode), c.result);
        EXPECT_EQ(host.m_warnings.size(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(host.m_warnings[0], IDS_MODE_CHANGE_WARNING);
        }
        EXPECT_EQ(Modes(), std::vector<LONG>(4, c.modeAfter));
        // An unchanged or cancelled request must not write at all. Writing the old values back
        // would leave the same modes but still raise events.
        if (c.result != CBoxCfgDocModel::ModeChange::changed) {
            EXPECT_EQ(Writes(), 0u);
        }
    }
}

TEST_F(DocModelTest, ARateChangeWritesEveryProfile)
{
    // The argument is the item of the rate list, not a rate: 1 stands for 96000 and 0 for 48000,
    // the reverse of RateComboItem.
    model.ChangeSampleRate(1);
    EXPECT_EQ(model.GetSampleRate(), 96000.0f);
    for (LONG p = 0; p < 4; ++p) {
        LONG rate = 0;
        BankOf(config.Get(), p)->get_SampleRate(&rate);
        EXPECT_EQ(rate, 96000) << p;
    }
    model.ChangeSampleRate(0);
    LONG rate = 0;
    BankOf(config.Get(), 3)->get_SampleRate(&rate);
    EXPECT_EQ(rate, 48000);
}

TEST_F(DocModelTest, AttachingTakesTheRateOnceAndSelectingTheCurrentProfileDoesNothing)
{
    EXPECT_FALSE(model.SetBoxCfg(config.Get()));
    // Changes a bank behind the model's back. Attaching the same configuration again returns false
    // and does not read the rate anew, so the model stays at 48000.
    ASSERT_EQ(BankOf(config.Get(), 0)->put_SampleRate(96000), S_OK);
    EXPECT_FALSE(model.SetBoxCfg(config.Get()));
    EXPECT_EQ(model.GetSampleRate(), 48000.0f);

    // Profile 1 is already current after attaching, so selecting it reports no change; profile 2
    // does.
    EXPECT_FALSE(model.SetCurrentProfile(1));
    EXPECT_TRUE(model.SetCurrentProfile(2));
    EXPECT_EQ(model.GetCurrentProfile(), 2);

    com::ComPtr<IBoxCfg> other = AddConfig(u"Kitchen");
    EXPECT_TRUE(model.SetBoxCfg(other.Get()));
    // Detaching with a null pointer counts as a change too, and the name then falls back to a
    // fixed text.
    EXPECT_TRUE(model.SetBoxCfg(nullptr));
    EXPECT_EQ(model.GetConfigName(), "Unknown");
}

TEST_F(DocModelTest, SaveAllAsksBeforeWritingAcrossModels)
{
    struct Case
    {
        const char* name;
        std::uint32_t target, device;
        int answer;
        bool proceeds;
        std::vector<UINT> asked;
    };
    // Only a target and a device of different kinds lead to a question, and each direction has its
    // own text. The case with equal models answers IDNO on purpose: it can proceed only if nothing
    // was asked.
    const Case cases[] = {
        {"partner filters to our device, No",
         kPartnerFirmware,
         kOwnFirmware,
         IDNO,
         false,
         {IDS_PARTNER_TARGET_WARNING}},
        {"partner filters to our device, Yes",
         kPartnerFirmware,
         kOwnFirmware,
         IDYES,
         true,
         {IDS_PARTNER_TARGET_WARNING}},
        {"our filters to a partner device, No",
         kOwnFirmware,
         kPartnerFirmware,
         IDNO,
         false,
         {IDS_OWN_TARGET_WARNING}},
        {"the same model", kOwnFirmware, kOwnFirmware, IDNO, true, {}},
        {"a suppressed warning",
         kPartnerFirmware,
         kOwnFirmware,
         IDYES,
         true,
         {IDS_PARTNER_TARGET_WARNING}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.m_target = Device(c.target);
        host.m_device = Device(c.device);
        host.m_answer = c.answer;
        // The host gathers warnings across cases, so the list is emptied before the comparison
        // below, which checks both the ids and their number.
        host.m_warnings.clear();
        EXPECT_EQ(model.ConfirmSaveAll(), c.proceeds);
        EXPECT_EQ(host.m_warnings, c.asked);
    }
}

TEST_F(DocModelTest, PlotTitlesNameOutputFilterModeAndDriver)
{
    struct Case
    {
        int mode;
        LONG filterMode;
        int output;
        const char* title;
    };
    // Even outputs are left and the number is the index halved plus one: output 4 gives 4 / 2 + 1
    // = 3, so "L3". The driver depends on the amplifier mode as well, since output 2 is the
    // mid-range in tri-amp but full range in full-range stereo. The correction mode adds no part
    // of its own.
    const Case cases[] = {
        {PQ_BM_TRIAMP, PQ_FM_BYPASS, 2, "L2/Bypass/Mid-range"},
        {PQ_BM_TRIAMP, PQ_FM_DISABLE, 0, "L1/Disable/Woofer"},
        {PQ_BM_TRIAMP, PQ_FM_CROSSOVER, 4, "L3/Crossover/Tweeter"},
        {PQ_BM_TRIAMP, PQ_FM_CORRECTION, 2, "L2/Mid-range"},
        {PQ_BM_BIAMPSTEREO, PQ_FM_BYPASS, 4, "L3/Bypass/Tweeter"},
        {PQ_BM_FULLRANGESTEREO, PQ_FM_CROSSOVER, 2, "L2/Crossover/FullRange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_EQ(BankOf(config.Get(), 0)->put_Config(c.mode), S_OK);
        // Every output item gets the filter mode, so the case does not depend on which item the
        // plotted output belongs to.
        for (LONG item = 1; item <= 4; ++item)
            ASSERT_EQ(OutputOf(BankOf(config.Get(), 0).Get(), item)->put_Mode(c.filterMode), S_OK);
        EXPECT_EQ(model.GetPlotTitle(0, c.output), c.title);
    }
    // Output 3 is odd, hence right: 3 / 2 + 1 = 2. With no profile to ask, the title ends there,
    // without filter mode or driver.
    EXPECT_EQ(model.GetPlotTitle(7, 3), "R2") << "a profile the model does not give";
}

TEST(DocModelLevels, CubeLevelIsTheRmsOfTheNonZeroColumns)
{
    // With no sounding column there is nothing to average, so the level is 1 and not the result of
    // 0 / 0. The empty matrix below is treated alike.
    EXPECT_EQ(CBoxCfgDocModel::CubeLevel(BoxCfgMatrix::Zeros(4, 6)), 1.0);
    EXPECT_EQ(CBoxCfgDocModel::CubeLevel({}), 1.0);
    // Column energies 25 and 4 and one silent column: sqrt((25 + 4) / 2).
    const BoxCfgMatrix m{2, 3, {3, 4, 0, 0, 2, 0}};
    EXPECT_DOUBLE_EQ(CBoxCfgDocModel::CubeLevel(m), std::sqrt(14.5));
    // The values are stored column by column: (3, 4), (0, 0), (2, 0). The level alone would not
    // prove this, because reading them by rows gives columns (3, 0), (4, 2), (0, 0) and again 29 /
    // 2; the silent column 1 does.
    EXPECT_FALSE(CBoxCfgDocModel::IsColumnZero(m, 0));
    EXPECT_TRUE(CBoxCfgDocModel::IsColumnZero(m, 1));
    EXPECT_TRUE(CBoxCfgDocModel::IsColumnZero(m, 3)) << "a column past the data";
}

TEST_F(DocModelTest, ReadEqStoresEachProfileAndRewritesNothingWhenUnchanged)
{
    // Profile 0: two points; profile 1: none (it had one); profiles 2 and 3 untouched.
    _PARAMETRICDATAV1 a, b;
    ASSERT_TRUE(MakeParaEQPoint(&a, 1000, 2, 6));
    ASSERT_TRUE(MakeParaEQPoint(&b, 120, 0.7f, -3));
    std::memcpy(host.m_eq.data(), &a, 8);
    // The second point goes into the fourth slot of 8 bytes and leaves two empty slots before it.
    // The read must skip these, giving two columns and not four.
    std::memcpy(host.m_eq.data() + 8 * 3, &b, 8);
    host.m_bHasEq = true;
    // Gives profile 1 a point of its own, so that clearing it later has something to remove.
    ASSERT_TRUE(model.SetEqualiserData(1, BoxCfgMatrix{3, 1, {500, 1, 2}}));
    // ReadEQFromDevice hands back the points of the current profile, so profile 0 is selected
    // before its two points are checked.
    model.SetCurrentProfile(0);
    Writes();

    BoxCfgMatrix current;
    ASSERT_TRUE(model.ReadEQFromDevice(&current));
    ASSERT_EQ(current.rows, 3);
    ASSERT_EQ(current.columns, 2);
    EXPECT_NEAR(current.At(0, 0), 1000, 1e-3);
    // The width is kept as the band-edge ratio; the filter worker turns it back into Q.
    const auto q = [](double r) { return r / (r * r - 1); };
    // For Q = 2 the ratio r solves r / (r * r - 1) = 2, that is 2r² - r - 2 = 0, whose positive
    // root is (1 + √17) / 4, about 1.281. The next check turns it back into 2.
    EXPECT_NEAR(current.At(1, 0), (1 + std::sqrt(17.0)) / 4, 0.005);
    EXPECT_NEAR(q(current.At(1, 0)), 2, 0.02);
    EXPECT_NEAR(current.At(2, 0), 6, 0.01);
    EXPECT_NEAR(q(current.At(1, 1)), 0.7, 0.01);
    BoxCfgMatrix stored;
    EXPECT_TRUE(model.GetEqualiserArray(0, stored));
    EXPECT_EQ(stored.columns, 2);
    EXPECT_FALSE(model.GetEqualiserArray(1, stored)) << "a profile without points is cleared";
    EXPECT_GT(Writes(), 0u);
    EXPECT_EQ(model.GetMaxEQPointCount(), 2);

    // The same block is read again. Equal points must not be stored a second time, or everything
    // listening to the configuration would hear a change that did not happen.
    ASSERT_TRUE(model.ReadEQFromDevice(&current));
    EXPECT_EQ(Writes(), 0u) << "identical values";

    host.m_bHasEq = false;
    EXPECT_FALSE(model.ReadEQFromDevice(&current));
    EXPECT_FALSE(model.CanReadEQ());
}

TEST_F(DocModelTest, PartnerTweaksWrittenAreReadBackFieldByField)
{
    ZvATweaks written;
    for (int e = 0; e < ZvATweaks::kEntries; ++e) {
        // The patterns differ from field to field, so a value stored under the wrong field or
        // index is noticed. Delays start at 1 and do not repeat; invert and mute run through all
        // four combinations in every four entries.
        written.ZvA_DelayTweak[e] = e + 1;
        written.ZvA_LevelTweak[e] = -0.5f * static_cast<float>(e % 7);
        written.ZvA_Invert[e] = e % 2;
        written.ZvA_Mute[e] = (e / 2) % 2;
    }
    for (int p = 0; p < ZvATweaks::kProfiles; ++p) {
        // For each profile the left and right numbers differ, as (p + 1) % 4 never equals (p + 2)
        // % 4, so exchanging the two sides would fail.
        written.ZvA_FIR[p] = p % 3;
        written.ZvA_IIRLeft[p] = (p + 1) % 4;
        written.ZvA_IIRRight[p] = (p + 2) % 4;
    }
    written.ZvA_UserParametric = 5;
    // The two escaped bytes are one accented letter in UTF-8, which has to survive the way into
    // the configuration and back. The space after them also ends the hex escape; an A directly
    // behind it would be taken as another digit.
    written.ZvA_CustomText = "Hall \xc3\xa9 A";
    written.ZvA_LockEQ = 1;
    model.WriteZvATweaks(written);

    ZvATweaks read;
    // Reads from the configuration itself, not through the model, so values merely remembered by
    // the model would not pass.
    ReadBoxCfgZvATweaks(config.Get(), read);
    for (int e = 0; e < ZvATweaks::kEntries; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(read.ZvA_DelayTweak[e], written.ZvA_DelayTweak[e]);
        EXPECT_FLOAT_EQ(read.ZvA_LevelTweak[e], written.ZvA_LevelTweak[e]);
        EXPECT_EQ(read.ZvA_Invert[e], written.ZvA_Invert[e]);
        EXPECT_EQ(read.ZvA_Mute[e], written.ZvA_Mute[e]);
    }
    for (int p = 0; p < ZvATweaks::kProfiles; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(read.ZvA_FIR[p], written.ZvA_FIR[p]);
        EXPECT_EQ(read.ZvA_IIRLeft[p], written.ZvA_IIRLeft[p]);
        EXPECT_EQ(read.ZvA_IIRRight[p], written.ZvA_IIRRight[p]);
    }
    EXPECT_EQ(read.ZvA_UserParametric, 5);
    EXPECT_EQ(read.ZvA_CustomText, written.ZvA_CustomText);
    EXPECT_EQ(read.ZvA_LockEQ, 1);
}

TEST_F(DocModelTest, WindowTextsAndCommandStates)
{
    ASSERT_EQ(BankOf(config.Get(), 2)->put_Name(Text(u"Movies & Music").Get()), S_OK);
    // Windows takes a single ampersand in a button's text as the mark of its access key, so the
    // name's ampersand is doubled here. The frame title below keeps it single.
    EXPECT_EQ(model.ProfileButtonText(2), "Movies && Music");
    EXPECT_EQ(CBoxCfgDocModel::RateComboItem(96000), 1);
    // Rates other than 96000 fall back to item 0, among them 88200 and an unset rate of 0.
    for (float rate : {48000.0f, 44100.0f, 88200.0f, 0.0f})
        EXPECT_EQ(CBoxCfgDocModel::RateComboItem(rate), 0) << rate;

    const std::string project = "Demo";
    EXPECT_EQ(model.FrameTitle(&project), "Living room - Tavo Config in Demo");
    model.SetCurrentProfile(2);
    EXPECT_EQ(model.FrameTitle(nullptr), "Living room - Movies & Music");

    EXPECT_TRUE(model.CanSaveAll(false));
    EXPECT_FALSE(model.CanSaveAll(true));
    host.m_bSafeMode = true;
    EXPECT_FALSE(model.CanSaveAll(false));

    // A project's profile buttons depend only on the count; the control panel's also on the
    // device.
    model.SetProfileCount(2);
    // With two profiles, index 1 is the last valid one. Outside real time the flag does not
    // matter: false does not disable index 1, and true does not enable index 2.
    EXPECT_TRUE(model.IsProfileEnabled(1, false));
    EXPECT_FALSE(model.IsProfileEnabled(2, true));
    model.SetRealTime(true);
    // In real time a valid index is no longer enough: the flag must be true and the link
    // connected, and each is taken away once.
    EXPECT_FALSE(model.IsProfileEnabled(1, false));
    EXPECT_TRUE(model.IsProfileEnabled(1, true));
    host.m_bConnected = false;
    EXPECT_FALSE(model.IsProfileEnabled(1, true));
}

// Refresh Filters: a project's configuration computes its filters whenever the worker is free;
// the control panel's reads them from the device, so it needs the device as well.
TEST_F(DocModelTest, RefreshFiltersInTheControlPanelWaitsForTheDevice)
{
    // These hide the fixture's host and model, so the checks run on a model with no configuration
    // attached.
    FakeDocHost host;
    CBoxCfgDocModel model(host);
    EXPECT_TRUE(model.CanRefreshFilters(false));
    EXPECT_FALSE(model.CanRefreshFilters(true));
    host.m_bConnected = false;
    host.m_bFiltering = false;
    EXPECT_TRUE(model.CanRefreshFilters(false)) << "a project's needs no device";

    model.SetRealTime(true);
    // The first row meets every condition; each of the others breaks exactly one, so no condition
    // can be dropped unnoticed.
    const struct
    {
        bool connected, ready, filtering, eqRead, busy, enabled;
    } cases[] = {
        {true, true, true, true, false, true},   {false, true, true, true, false, false},
        {true, false, true, true, false, false}, {true, true, false, true, false, false},
        {true, true, true, false, false, false}, {true, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.connected << c.ready << c.filtering << c.eqRead << c.busy);
        host.m_bConnected = c.connected;
        host.m_bReady = c.ready;
        host.m_bFiltering = c.filtering;
        // This condition is kept by the model itself, while the link, ready and filtering states
        // are asked of the host.
        model.SetDeviceEQRead(c.eqRead);
        EXPECT_EQ(model.CanRefreshFilters(c.busy), c.enabled);
    }
}

TEST(RecreatedTemplate, CrossoversFromTheDriversExtents)
{
    // Rows: lower and upper extent; one column per driver.
    const BoxCfgMatrix biamp{2, 2, {40, 2000, 1500, 20000}};
    const BoxCfgMatrix x = RecreatedCrossoverData(biamp, PQ_BIAMP);
    ASSERT_EQ(x.rows, 2);
    ASSERT_EQ(x.columns, 2);
    // The crossover lies at the geometric mean of the overlapping edges, the lower driver's upper
    // extent and the upper driver's lower one: √(2000 * 1500) = 1732.05. Two drivers have one
    // crossover, so the second row stays 0.
    EXPECT_NEAR(x.At(0, 0), 1732.05, 0.01);
    EXPECT_EQ(x.At(0, 1), 48);
    EXPECT_EQ(x.At(1, 0), 0);
    EXPECT_EQ(x.At(1, 1), 0);

    // Drivers in the program's order: woofer 30-400, tweeter 3000-20000, mid-range 380-5000.
    // Close edges give steep slopes (capped), far ones the shallowest.
    const BoxCfgMatrix triamp{2, 3, {30, 400, 3000, 20000, 380, 5000}};
    const BoxCfgMatrix t = RecreatedCrossoverData(triamp, PQ_TRIAMP);
    // The pairs follow the frequency range and not the columns: woofer with mid-range, √(400 *
    // 380), about 389.9, then mid-range with tweeter, √(5000 * 3000), about 3873.
    EXPECT_NEAR(t.At(0, 0), std::sqrt(400.0 * 380), 1e-9);
    EXPECT_EQ(t.At(0, 1), 102);
    EXPECT_NEAR(t.At(1, 0), std::sqrt(5000.0 * 3000), 1e-9);
    EXPECT_EQ(t.At(1, 1), 48);

    EXPECT_TRUE(RecreatedCrossoverData(biamp, PQ_SINGLEAMP).IsEmpty());

    const BoxCfgMatrix l = RecreatedLimitData(triamp);
    // The first two rows describe the whole range from 30 to 20000 as centre and ratio: the centre
    // is about 774.6 and the ratio about 25.82, so centre / ratio gives 30 and centre * ratio
    // gives 20000.
    EXPECT_NEAR(l.At(0, 0), std::sqrt(20000.0 * 30), 1e-9);
    EXPECT_NEAR(l.At(1, 0), std::sqrt(20000.0 / 30), 1e-9);
    EXPECT_EQ(l.At(2, 0), 20);
    EXPECT_EQ(l.At(3, 0), -6);
    EXPECT_EQ(l.At(4, 0), 0);
}

} // namespace
