// The verification wizard without windows: the pages the device allows, the driver selections
// through the correction's filter columns, the length the verification keeps, what storing it
// leaves in the correction and the control panel's project, and the selection page's tree.
#include "VerifyFixture.h"

#include "widgets/WizardModel.h"
#include "shell/ComError.h"
#include "shell/SmallHelpers.h"
#include "shell/TestSignals.h"

#include "com/SafeArray.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Exercises the verification wizard's logic with a fake host and no device. Two free functions
// decide which pages appear and how many rows are kept; the rest works on a VerifySheet and the
// verify model inside it. The correction in m_pCorrection ties the steps together: the selection
// page sets it from the checked tree link, Select takes a driver's filter column from it,
// TruncateResults takes its window, and StoreVerification writes the results back to it. The
// selection tests build on the model fixture and add a page and a tree, which need the sheet to
// exist first.
constexpr std::uint32_t kFirmware60 = 0x00600802; // measures through its filters at 96 kHz
constexpr std::uint32_t kFirmware59 = 0x00590002; // only at 48 kHz
constexpr std::uint32_t kFirmware43 = 0x00430002; // not at all

// The connection counts before the firmware: without a device even kFirmware60 gives NoDevice.
// After that firmware and rate count together, as kFirmware59 gives Full at 48000 but OldFirmware
// at 96000.
TEST(VerifyPages, TheDeviceAndTheDesignsRateDecideThePages)
{
    const struct
    {
        bool connected;
        std::uint32_t firmware;
        float rate;
        VerifyPageSet pages;
    } cases[] = {
        {false, kFirmware60, 48000.0f, VerifyPageSet::NoDevice},
        {true, kFirmware43, 48000.0f, VerifyPageSet::OldFirmware},
        {true, kFirmware59, 96000.0f, VerifyPageSet::OldFirmware},
        {true, kFirmware59, 48000.0f, VerifyPageSet::Full},
        {true, kFirmware60, 96000.0f, VerifyPageSet::Full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.connected << " " << std::hex << c.firmware << " " << c.rate);
        const CBoxInfo device(static_cast<int>(c.firmware), 0x00364100, 4);
        EXPECT_EQ(VerifyPagesFor(c.connected, device, c.rate), c.pages);
    }
}

// The count is delay plus end, in milliseconds, times the rate, truncated, plus one. For 5 and 20
// at 48000 that is 25 * 48 = 1200, so 1201 rows; for 2.5 and 17.3 at 44100 it is 19.8 * 44.1 =
// 873.18, so 873 + 1 = 874.
TEST(VerifyPages, TheVerificationKeepsTheCorrectionsWindowAndOneSample)
{
    const struct
    {
        float delay, end;
        LONG rate;
        int rows;
    } cases[] = {
        {5.0f, 20.0f, 48000, 1201},
        {5.0f, 20.0f, 96000, 2401},
        {0.0f, 20.0f, 48000, 961},
        {2.5f, 17.3f, 44100, 874}, // 873.18 samples, truncated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " " << c.end << " " << c.rate);
        EXPECT_EQ(VerifiedRows(c.delay, c.end, c.rate), c.rows);
    }
}

class VerifyModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.library = data.library;
        SetMeasureServices(std::make_shared<NoDeviceServices>(m_temp.Text()));
    }
    // The sheet is freed while the services set in SetUp are still in place; only then are they
    // taken away.
    void TearDown() override
    {
        sheet.reset();
        SetMeasureServices(nullptr);
    }

    // The new sheet is constructed before the assignment frees the old one, so a test that opens a
    // second wizard resets `sheet` first. The reference returned is good until that reset.
    VerifySheet& Open(ICorrection* start = nullptr, float rate = 48000.0f)
    {
        sheet = std::make_unique<VerifySheet>(host, data.design.Get(), rate, start);
        return *sheet;
    }

    const sorvan::testing::TempFolder m_temp{"verify-model"};
    VerifyData data;
    FakeHost host;
    std::unique_ptr<VerifySheet> sheet;
};

// The sheet's lifetime is what counts: while one exists, CanLaunch is false and the static Open
// returns its model; destroying it makes CanLaunch true again.
TEST_F(VerifyModelTest, OneWizardAtATimeAtTheDesignsRate)
{
    EXPECT_TRUE(CVerifyMeasWizModel::CanLaunch());
    VerifySheet& open = Open(nullptr, 96000.0f);
    EXPECT_FALSE(CVerifyMeasWizModel::CanLaunch());
    EXPECT_EQ(CVerifyMeasWizModel::Open(), &open.verify);
    EXPECT_EQ(open.m_fSampleRate, 96000.0f);
    sheet.reset();
    EXPECT_TRUE(CVerifyMeasWizModel::CanLaunch());
}

TEST_F(VerifyModelTest, EachDriverPlaysItsOutputThroughItsFilterColumn)
{
    const numrt::Array filters = ThreeFilters();
    const auto triAmp = data.AddCorrection(PQ_TRIAMP, u"Tri", filters);
    // The output depends on configuration, driver and side, with the right side one above the
    // left: the tri-amp tweeter is 4 or 5. The column depends on the driver alone, so woofer, sub
    // and full range all read column 1 of the same tri-amp correction. A subwoofer at
    // kPositionLeft has no output.
    const struct
    {
        LONG config;
        int position;
        VerifySheet::Driver driver;
        int output; // -1 for none
        int column;
    } cases[] = {
        {PQ_TRIAMP, kPositionLeft, VerifySheet::Driver::Woofer, 0, 1},
        {PQ_TRIAMP, kPositionRight, VerifySheet::Driver::Woofer, 1, 1},
        {PQ_TRIAMP, kPositionLeft, VerifySheet::Driver::Tweeter, 4, 2},
        {PQ_TRIAMP, kPositionRight, VerifySheet::Driver::Tweeter, 5, 2},
        {PQ_TRIAMP, kPositionLeft, VerifySheet::Driver::Midrange, 2, 3},
        {PQ_TRIAMP, kPositionRight, VerifySheet::Driver::Midrange, 3, 3},
        {PQ_BIAMP, kPositionLeft, VerifySheet::Driver::Woofer, 2, 1},
        {PQ_BIAMP, kPositionRight, VerifySheet::Driver::Woofer, 3, 1},
        {PQ_SUBWOOFER, kPositionMono, VerifySheet::Driver::Sub, 0, 1},
        {PQ_SUBWOOFER, kPositionRightSub, VerifySheet::Driver::Sub, 1, 1},
        {PQ_SUBWOOFER, kPositionLeft, VerifySheet::Driver::Sub, -1, 1},
        {PQ_SINGLEAMP, kPositionMono, VerifySheet::Driver::FullRange, 2, 1},
        {PQ_SINGLEAMP, kPositionRight, VerifySheet::Driver::FullRange, 3, 1},
    };
    VerifySheet& s = Open();
    s.verify.m_pCorrection = triAmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.config << " at " << c.position << " driver "
                                        << static_cast<int>(c.driver));
        data.Choose(s, c.config, c.position);
        // Set to values that no case expects, so Select has to write all three itself. Bit 0x40
        // would be output 6, and the highest in the table is 5.
        s.m_bHighPass = 1;
        s.m_bApplyFilter = 0;
        s.m_nOutputMask = 0x40;
        s.verify.Select(c.driver);
        EXPECT_EQ(s.m_bHighPass, 0);
        EXPECT_EQ(s.m_bApplyFilter, 1);
        // The mask has the output's bit alone: output 5 gives 1 << 5 = 32. For no output the mask
        // is 0, and the test avoids shifting by -1.
        EXPECT_EQ(s.m_nOutputMask, c.output < 0 ? 0 : 1 << c.output);
        ASSERT_EQ(s.m_Filter.rows(), filters.rows());
        ASSERT_EQ(s.m_Filter.cols(), 1);
        // Compared as floats, so differences finer than float precision do not count.
        for (int n = 1; n <= 3; ++n)
            EXPECT_FLOAT_EQ(static_cast<float>(s.m_Filter.value(n, 1)),
                            static_cast<float>(filters.value(n, c.column)))
                << n;
    }
    // Checked once after the loop: none of the selections, not even the one without an output, may
    // show a message.
    EXPECT_TRUE(host.texts.empty());
}

TEST_F(VerifyModelTest, AFilterThatCannotBeHadMeasuresUnfiltered)
{
    // No filters yet plays unfiltered quietly; a column the correction lacks says so first.
    const auto none = data.AddCorrection(PQ_TRIAMP, u"None", numrt::Array());
    // Has one column, so the tweeter, which reads column 2, finds nothing there.
    const auto single = data.AddCorrection(PQ_SINGLEAMP, u"Single", numrt::zeros(32, 1) + 0.5);
    const struct
    {
        ICorrection* correction;
        VerifySheet::Driver driver;
        int messages;
    } cases[] = {
        {none.Get(), VerifySheet::Driver::Tweeter, 0},
        {single.Get(), VerifySheet::Driver::Tweeter, 1},
        {nullptr, VerifySheet::Driver::Woofer, 1},
    };
    VerifySheet& s = Open();
    data.Choose(s, PQ_TRIAMP, kPositionLeft);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.driver));
        // The host gathers texts across cases, so they are cleared to count this case's alone.
        host.texts.clear();
        s.verify.m_pCorrection = c.correction;
        // Four zeros in advance, so a filter left over from before cannot pass for the single 1
        // expected below.
        s.m_Filter = numrt::zeros(4, 1);
        s.verify.Select(c.driver);
        EXPECT_EQ(s.m_Filter.rows() * s.m_Filter.cols(), 1);
        // A lone coefficient of 1 passes the signal unchanged, which is what unfiltered means
        // here.
        EXPECT_EQ(s.m_Filter.value(1), 1.0);
        EXPECT_EQ(static_cast<int>(host.texts.size()), c.messages);
        if (c.messages) {
            EXPECT_EQ(host.texts.front(), kCorrectionDataError);
        }
    }
}

TEST_F(VerifyModelTest, NextOnTheMeasurePageKeepsTheWindowsRows)
{
    const auto correction = data.AddCorrection(PQ_TRIAMP, u"Tri", ThreeFilters());
    VerifySheet& s = Open();
    s.verify.m_pCorrection = correction;
    // The window is an upper limit: 8192 rows are cut to 1201, exactly 1201 stay, and 1000 stay
    // 1000 without padding.
    const struct
    {
        int rows, kept;
    } cases[] = {{8192, 1201}, {1201, 1201}, {1000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        s.m_Results = numrt::zeros(c.rows, 3);
        // Each value tells its own row and column, since the rows stay below 10000: row 1 of
        // column 1 is 10001 and row 1201 of column 3 is 31201. A cut that moved rows or mixed
        // columns would show in the corners checked below.
        for (int n = 1; n <= c.rows; ++n)
            for (int j = 1; j <= 3; ++j)
                s.m_Results(n, j) = n + 10000.0 * j;
        EXPECT_EQ(s.verify.TruncateResults(), c.kept);
        ASSERT_EQ(s.m_Results.rows(), c.kept);
        ASSERT_EQ(s.m_Results.cols(), 3);
        EXPECT_EQ(s.m_Results.value(1, 1), 10001.0);
        EXPECT_EQ(s.m_Results.value(c.kept, 3), c.kept + 30000.0);
    }
    // Without a correction there is no window to cut to, so the call throws rather than keeping
    // the results whole.
    s.verify.m_pCorrection = nullptr;
    EXPECT_THROW(s.verify.TruncateResults(), _com_error);
}

TEST_F(VerifyModelTest, AcceptStoresTheVerificationInTheCorrectionAndAScratchDatum)
{
    const auto triAmp = data.AddCorrection(PQ_TRIAMP, u"Tri", ThreeFilters());
    const auto single = data.AddCorrection(PQ_SINGLEAMP, u"Single", numrt::Array());
    const com::ComPtr<IProject> scratch = class_test::NewProject();
    // The second correction has one column and no filters. Its verification is stored all the
    // same, but as a one-dimensional array where three columns make a two-dimensional one.
    const struct
    {
        ICorrection* correction;
        int cols;
        UINT dims;
    } cases[] = {{triAmp.Get(), 3, 2}, {single.Get(), 1, 1}};
    VerifySheet& s = Open();
    LONG stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cols);
        s.verify.m_pCorrection = c.correction;
        // 0.125 is exact in binary, so it can be compared for equality even after a trip through
        // float.
        s.m_Results = numrt::zeros(1201, c.cols) + 0.125;
        const CVerifyMeasWizModel::Stored result = s.verify.StoreVerification(scratch.Get());
        // Each call adds one datum to the project and leaves the earlier ones, so the expected
        // count grows to 2 over the loop.
        ++stored;
        com::ComVariant verified;
        ASSERT_EQ(c.correction->get_VerifyMeas(&verified), S_OK);
        ASSERT_NE(verified.vt & VT_ARRAY, 0);
        EXPECT_EQ(SafeArrayGetDim(V_ARRAY(&verified)), c.dims);
        numrt::Array back;
        // Converting back turns the one-dimensional array into a column again, 1201 by 1, so a
        // reader need not treat the single-driver case apart.
        SafeArrayToMatlab(verified, back);
        EXPECT_EQ(back.rows(), 1201);
        EXPECT_EQ(back.cols(), c.cols);
        EXPECT_EQ(back.value(1201, c.cols), 0.125);
        ASSERT_TRUE(result.datum);
        EXPECT_EQ(result.smoothing, 0.5f);
        LONG rate = 0;
        EXPECT_EQ(result.datum->get_SampleRate(&rate), S_OK);
        EXPECT_EQ(rate, 48000);
        com::ComPtr<IData> items;
        ASSERT_EQ(scratch->get_Data(items.Put()), S_OK);
        LONG count = 0;
        EXPECT_EQ(items->get_Count(&count), S_OK);
        EXPECT_EQ(count, stored);
        com::ComPtr<IDatum> last;
        // Items count from 1, so the index `count` is the newest datum.
        ASSERT_EQ(items->get_Item(count, last.Put()), S_OK);
        BSTR name = nullptr;
        ASSERT_EQ(last->get_Name(&name), S_OK);
        EXPECT_EQ(class_test::TextOf(name), u"Verification Measurement");
        // The string returned by get_Name belongs to the caller, who has to free it.
        SysFreeString(name);
    }
    // Without a project nothing is stored and the caller learns of it.
    EXPECT_THROW(s.verify.StoreVerification(nullptr), _com_error);
}

TEST_F(VerifyModelTest, TheTemporaryConfigurationIsNamedNewBox)
{
    // The configuration is added to the project passed in, which held none before and holds one
    // afterwards. A null project throws instead of returning an empty pointer.
    const com::ComPtr<IProject> scratch = class_test::NewProject();
    const com::ComPtr<IBoxCfg> config = CVerifyMeasWizModel::AddBoxCfg(scratch.Get());
    ASSERT_TRUE(config);
    com::ComPtr<IBoxCfgs> configs;
    ASSERT_EQ(scratch->get_BoxCfgs(configs.Put()), S_OK);
    LONG count = 0;
    EXPECT_EQ(configs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_THROW(CVerifyMeasWizModel::AddBoxCfg(nullptr), _com_error);
}

// The selection page over the data model's tree.

class VerifySelectTest : public VerifyModelTest
{
protected:
    // Both corrections hang in one group, first then second, so the tree has two links that can
    // compete for the check.
    void SetUp() override
    {
        VerifyModelTest::SetUp();
        first = data.AddCorrection(PQ_TRIAMP, u"First", ThreeFilters());
        second = data.AddCorrection(PQ_TRIAMP, u"Second", ThreeFilters());
        data.AddGroup(u"Set", {first.Get(), second.Get()});
    }
    // The order matters: the page is built on sheet->verify, so the sheet comes first, and
    // Initialise comes before OnSetActive. A null `start` opens the page with no correction
    // chosen.
    CVerifyCorrMeasSelectModel& Page(ICorrection* start)
    {
        Open(start);
        page = std::make_unique<CVerifyCorrMeasSelectModel>(sheet->verify, tree);
        page->Initialise(host.info);
        page->OnSetActive();
        return *page;
    }
    // The page goes before the base class frees the sheet whose model it was built on.
    void TearDown() override
    {
        page.reset();
        VerifyModelTest::TearDown();
    }
    // The tree's item of the link to `correction`.
    CPelmTreeItems::Item* ItemOf(ICorrection* correction)
    {
        return Find(tree.RootItems(), correction);
    }
    // Searches depth first. An item whose object is not a correction link cannot match, but its
    // children are still searched. The match goes by COM identity, because two interface pointers
    // to one object need not be equal. Returns null when no link leads to the correction.
    static CPelmTreeItems::Item*
    Find(const std::vector<std::unique_ptr<CPelmTreeItems::Item>>& items, ICorrection* correction)
    {
        for (const auto& item : items) {
            const auto link = com::QueryAs<ISpkrCorrectionLink>(item->object.Get());
            com::ComPtr<ICorrection> linked;
            if (link && SUCCEEDED(link->get_Correction(linked.Put())) &&
                com::IsSameObject(linked.Get(), correction))
                return item.get();
            if (auto* found = Find(item->children, correction))
                return found;
        }
        return nullptr;
    }

    com::ComPtr<ICorrection> first, second;
    CPelmTreeModel tree;
    std::unique_ptr<CVerifyCorrMeasSelectModel> page;
};

TEST_F(VerifySelectTest, TheTreeShowsTheDesignsSetsWithCheckableLinks)
{
    com::ComPtr<ISpkrCorrectionLinks> links;
    com::ComPtr<ISpkrCorrectionGroup> group;
    ASSERT_EQ(data.groups->get_Item(1, group.Put()), S_OK);
    ASSERT_EQ(group->get_SpkrCorrectionLinks(links.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionLink> link;
    ASSERT_EQ(links->get_Item(1, link.Put()), S_OK);
    // The link is the one object here that gives 9. The correction it leads to gives 0, as do the
    // project and a null object, so a correction is represented in the tree by its link.
    const struct
    {
        IUnknown* object;
        BYTE flags;
    } cases[] = {
        {data.design.Get(), 5}, {group.Get(), 5}, {data.groups.Get(), 4},  {links.Get(), 4},
        {link.Get(), 9},        {first.Get(), 0}, {data.project.Get(), 0}, {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        EXPECT_EQ(CVerifyCorrMeasSelectModel::FilterItem(c.object), c.flags);
    }
    Page(nullptr);
    EXPECT_FALSE(page->IsEmpty());
    ASSERT_NE(ItemOf(first.Get()), nullptr);
    ASSERT_NE(ItemOf(second.Get()), nullptr);
    EXPECT_FALSE(CPelmTreeModel::IsGreyed(ItemOf(first.Get())));
}

TEST_F(VerifySelectTest, WithoutAStartingCorrectionNothingIsCheckedAndNextIsOff)
{
    CVerifyCorrMeasSelectModel& p = Page(nullptr);
    EXPECT_EQ(tree.GetFirstCheckedItem(nullptr), nullptr);
    EXPECT_FALSE(sheet->verify.m_pCorrection);
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK);
    // Called although the Next button is off: the page itself must refuse, and report the error
    // once through the host.
    EXPECT_FALSE(p.OnWizardNext());
    EXPECT_EQ(host.errors, 1);
}

TEST_F(VerifySelectTest, TheStartingCorrectionIsCheckedAndASecondUnchecksIt)
{
    CVerifyCorrMeasSelectModel& p = Page(second.Get());
    CPelmTreeItems::Item* secondItem = ItemOf(second.Get());
    CPelmTreeItems::Item* firstItem = ItemOf(first.Get());
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(secondItem));
    EXPECT_TRUE(com::IsSameObject(sheet->verify.m_pCorrection.Get(), second.Get()));
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);

    // Passes the tree's check changes to the page, which then unchecks the other link and updates
    // m_pCorrection. The handler holds p by reference, so nothing may be toggled once the page is
    // gone.
    tree.SetCheckChangedHandler([&](CPelmTreeItems::Item* item) { p.OnItemChecked(item); });
    ASSERT_TRUE(tree.ToggleByUser(firstItem));
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(firstItem));
    EXPECT_FALSE(CPelmTreeModel::IsItemChecked(secondItem));
    EXPECT_TRUE(com::IsSameObject(sheet->verify.m_pCorrection.Get(), first.Get()));
    EXPECT_EQ(p.LastChecked(), firstItem);

    // Unchecking the one checked leaves none, and Next goes off.
    ASSERT_TRUE(tree.ToggleByUser(firstItem));
    EXPECT_EQ(tree.GetFirstCheckedItem(nullptr), nullptr);
    EXPECT_FALSE(sheet->verify.m_pCorrection);
    EXPECT_EQ(p.Buttons(), PSWIZB_BACK);
}

TEST_F(VerifySelectTest, ADesignWithoutCorrectionsSaysSo)
{
    VerifyData bare;
    sheet = std::make_unique<VerifySheet>(host, bare.design.Get(), 48000.0f, nullptr);
    page = std::make_unique<CVerifyCorrMeasSelectModel>(sheet->verify, tree);
    page->Initialise(host.info);
    page->OnSetActive();
    EXPECT_TRUE(page->IsEmpty());
    // The message is an ordinary root item, which is why the tree counts one root while the page
    // calls itself empty.
    ASSERT_EQ(tree.GetRootCount(), 1);
    EXPECT_EQ(tree.FirstRootItem()->text.toStdString(), kNoCorrectionsYet);
    // Activating the page again, as on coming back to it, must not add the message a second time.
    page->OnSetActive();
    EXPECT_EQ(tree.GetRootCount(), 1);
    EXPECT_EQ(page->Buttons(), PSWIZB_BACK);
}

TEST_F(VerifySelectTest, TheListsStartFromTheRememberedChoices)
{
    // The remembered source is an index into the signal list: 1 is taken as it is, while 99 lies
    // past the end and becomes the last entry. The rate of the sheet, not a setting, decides Is96k
    // and with it which list is offered.
    const struct
    {
        int averages, source;
        float rate;
        bool is96k;
        int signal; // -1: the last of the list
    } cases[] = {
        {5, 1, 48000.0f, false, 1},
        {0, 99, 48000.0f, false, -1},
        {2, 0, 96000.0f, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.averages);
        // The page goes before its sheet, and the old sheet before Open makes the next, so two
        // wizards never exist together.
        page.reset();
        sheet.reset();
        // Must be set before the page is initialised, since that is when the remembered choices
        // are read.
        host.settings.nLastAveNumSel = c.averages;
        host.settings.nLastSourceSel = c.source;
        // OnSetActive is not called here, so the lists and their selections have to be ready after
        // Initialise alone.
        CVerifyCorrMeasSelectModel& p = [&]() -> CVerifyCorrMeasSelectModel& {
            Open(nullptr, c.rate);
            page = std::make_unique<CVerifyCorrMeasSelectModel>(sheet->verify, tree);
            page->Initialise(host.info);
            return *page;
        }();
        char expected[16];
        // The width of 2 pads a one-digit gain with a space, so 3 would read " 3"; the page's text
        // must match to the character.
        std::snprintf(expected, sizeof expected, "%2d", AveragesSnrGain(c.averages));
        EXPECT_EQ(p.ImprovementText(), expected);
        EXPECT_EQ(p.AveragesIndex(), c.averages);
        EXPECT_EQ(p.Is96k(), c.is96k);
        const auto list = TestSignalList(host.info.MaximumMeasurementLength(0), c.is96k, false);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(p.Signals().size(), list.size());
        EXPECT_EQ(p.SignalIndex(), c.signal < 0 ? static_cast<int>(list.size()) - 1 : c.signal);
    }
    // Uses the page left from the last case: a new selection must refresh the text at once,
    // without another activation.
    page->OnAveragesSelChange(9);
    char nine[16];
    std::snprintf(nine, sizeof nine, "%2d", AveragesSnrGain(9));
    EXPECT_EQ(page->ImprovementText(), nine);
}

TEST_F(VerifySelectTest, NextGivesTheSheetTheCorrectionsConfigurationAndTheSignal)
{
    // Set before Page, which reads it while initialising.
    host.settings.nLastAveNumSel = 3;
    CVerifyCorrMeasSelectModel& p = Page(first.Get());
    p.SetPause(true);
    p.SetSignalIndex(0);
    ASSERT_TRUE(p.OnWizardNext());
    ASSERT_TRUE(sheet->m_pConfig);
    EXPECT_EQ(sheet->ConfigID(), PQ_TRIAMP);
    // The setting holds a list index, not a number of averages; Next converts it for the sheet.
    EXPECT_EQ(sheet->m_nAverages, IndexToAverages(3));
    const UINT resource = p.Signals().front().resource;
    EXPECT_EQ(sheet->m_nSignalId, static_cast<int>(resource));
    int length = 0;
    // Compares addresses, not samples: the sheet has to point at the very buffer LoadTestSignal
    // returns for this resource, not at a copy.
    EXPECT_EQ(sheet->m_pSignal, LoadTestSignal(resource, &length));
    EXPECT_EQ(sheet->m_nSignalLength, length);
    EXPECT_EQ(sheet->m_bPause, 1);
    // Next also remembers the choices in the host's settings and writes them exactly once.
    EXPECT_EQ(host.settings.bPausMeas, 1);
    EXPECT_EQ(host.settings.nLastSourceSel, 0);
    EXPECT_EQ(host.settingsWritten, 1);
}

} // namespace
