// The room wizard's sheet without windows: the channel records of each box mode, the tree of
// earlier room measurements, the page flow, the launch checks, the position page's proposal, the
// storing of a position and the end of the wizard, which removes only a room the run made and
// never filled.
#include "RoomWizFixture.h"

#include "measure/RoomWizOldNewModel.h"
#include "shell/MatrixConvert.h"

#include "pelmo/classes/CrossoverConfig.h"

#include <numrt/Ops.h>
#include <rindle/Rindle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a fresh fixture for each test, so a room, tweak or host setting left by one
// test cannot reach the next. The sheets are locals of the test bodies and go before the host and
// the document they were given.
class RoomWizTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Profiles 0 to 3 start in tri-amp mode, so a test that says nothing about the mode
        // expects two speaker records or six output records.
        for (int p = 0; p < 4; ++p)
            room.SetMode(p, PQ_BM_TRIAMP);
    }

    // With concurrent set the sheet builds one record per speaker, otherwise one per output. While
    // the returned sheet lives it counts as the running wizard, so a test should drop it before it
    // opens another.
    std::unique_ptr<CRoomWizModel> Open(bool concurrent = true)
    {
        auto sheet = std::make_unique<CRoomWizModel>(host, &room.doc, concurrent);
        sheet->m_pProject = room.project;
        return sheet;
    }

    // Parameters for a new room or the given one, for the current profile.
    RoomWizParams Params(const std::string& name, com::ComPtr<IRoomEQ> existing = nullptr)
    {
        // These settings carry their own concurrent flag, separate from the one given to Open. A
        // test that measures single outputs has to clear it here too before AcceptParams, as the
        // storing tests do.
        RoomWizParams params;
        params.room = existing;
        params.roomName = name;
        params.concurrent = true;
        params.profile = 0;
        return params;
    }

    std::vector<int> Selected(const CRoomWizModel& sheet)
    {
        // The numbers collected are record indices, not places in the label list. A box mode
        // without record 1 gives 0, 2, 3 and so on. The walk ends at -1, so it relies on each step
        // moving on to a later record.
        std::vector<int> selected;
        for (int i = sheet.GetFirstSelectedChannel(); i != -1; i = sheet.GetNextSelectedChannel(i))
            selected.push_back(i);
        return selected;
    }

    FakeHost host;
    RoomWizData room;
};

// A description as read from a device that answered its identity query.
CBoxInfo Identified(std::uint32_t code)
{
    // The description goes through its record form and back. The byte at offset 172 is the one
    // change made in between, and it marks the device as having answered; a test that needs no
    // answer constructs CBoxInfo directly.
    CBoxInfo info(static_cast<int>(code), 0x00364100, 4);
    auto record = info.ToRecord();
    record[172] = 1;
    EXPECT_TRUE(info.FromRecord(record.data(), record.size()));
    return info;
}

std::string NameOf(_Collectable* item)
{
    // EXPECT is used because the ASSERT macros return without a value and so compile only in void
    // functions. After a failed call the helper still returns whatever the empty string converts
    // to.
    com::ComBstr name;
    EXPECT_EQ(item->get_Name(name.Put()), S_OK);
    return com::Utf8FromBstr(name.Get());
}

TEST_F(RoomWizTest, ChannelRecordsFollowTheBoxModeTheSpeakersAndTheBands)
{
    // Speaker indices are 0 left, 1 left sub or the shared sub, 2 right sub, 3 right. Output
    // records run L1, R1, L2, R2, L3, R3 as 0 to 5. Disabled speakers and switched-off bands use
    // these speaker numbers even in the rows that measure outputs.
    struct Case
    {
        const char* name;
        LONG mode;
        bool concurrent;
        int disabledSpeaker; // -1 none
        int offSpeaker;      // the speaker whose band `offBand` is switched off; -1 none
        SHORT offBand;
        // Records the mode lacks are left out, while disabled ones stay with a suffix. The list
        // can therefore be longer than the selection: tri-amp with the right speaker disabled has
        // two labels and one selected record.
        std::vector<std::string> labels; // the present records, in order
        std::vector<int> selected;
    };
    // In the output rows with a band switched off, band 2 is the mid and band 3 the tweeter:
    // speaker 0 with band 3 disables record 4, L3, and speaker 3 with band 2 disables record 3,
    // R2.
    const Case cases[] = {
        {"tri-amp, speakers", PQ_BM_TRIAMP, true, -1, -1, 0, {"Left", "Right"}, {0, 3}},
        {"bi-amp stereo, speakers",
         PQ_BM_BIAMPSTEREO,
         true,
         -1,
         -1,
         0,
         {"Left", "Left Sub", "Right Sub", "Right"},
         {0, 1, 2, 3}},
        {"bi-amp mono, speakers",
         PQ_BM_BIAMPMONO,
         true,
         -1,
         -1,
         0,
         {"Left", "Sub", "Right"},
         {0, 1, 3}},
        {"full-range stereo, speakers",
         PQ_BM_FULLRANGESTEREO,
         true,
         -1,
         -1,
         0,
         {"Left", "Left Sub", "Right Sub", "Right"},
         {0, 1, 2, 3}},
        {"full-range mono, speakers",
         PQ_BM_FULLRANGEMONO,
         true,
         -1,
         -1,
         0,
         {"Left", "Sub", "Right"},
         {0, 1, 3}},
        {"tri-amp, right disabled",
         PQ_BM_TRIAMP,
         true,
         3,
         -1,
         0,
         {"Left", "Right (Disabled)"},
         {0}},
        // A band switched off does not stop a speaker measured as a whole.
        {"tri-amp speakers, tweeter off", PQ_BM_TRIAMP, true, -1, 0, 3, {"Left", "Right"}, {0, 3}},
        {"tri-amp, outputs",
         PQ_BM_TRIAMP,
         false,
         -1,
         -1,
         0,
         {"L1 (Left Woofer)", "R1 (Right Woofer)", "L2 (Left Mid)", "R2 (Right Mid)",
          "L3 (Left Tweeter)", "R3 (Right Tweeter)"},
         {0, 1, 2, 3, 4, 5}},
        {"tri-amp outputs, left tweeter off",
         PQ_BM_TRIAMP,
         false,
         -1,
         0,
         3,
         {"L1 (Left Woofer)", "R1 (Right Woofer)", "L2 (Left Mid)", "R2 (Right Mid)",
          "L3 (Left Tweeter) (Disabled)", "R3 (Right Tweeter)"},
         {0, 1, 2, 3, 5}},
        {"tri-amp outputs, right mid off",
         PQ_BM_TRIAMP,
         false,
         -1,
         3,
         2,
         {"L1 (Left Woofer)", "R1 (Right Woofer)", "L2 (Left Mid)", "R2 (Right Mid) (Disabled)",
          "L3 (Left Tweeter)", "R3 (Right Tweeter)"},
         {0, 1, 2, 4, 5}},
        {"tri-amp outputs, left disabled",
         PQ_BM_TRIAMP,
         false,
         0,
         -1,
         0,
         {"L1 (Left Woofer) (Disabled)", "R1 (Right Woofer)", "L2 (Left Mid) (Disabled)",
          "R2 (Right Mid)", "L3 (Left Tweeter) (Disabled)", "R3 (Right Tweeter)"},
         {1, 3, 5}},
        {"bi-amp stereo, outputs",
         PQ_BM_BIAMPSTEREO,
         false,
         -1,
         -1,
         0,
         {"L1 (Left Sub)", "R1 (Right Sub)", "L2 (Left Woofer)", "R2 (Right Woofer)",
          "L3 (Left Tweeter)", "R3 (Right Tweeter)"},
         {0, 1, 2, 3, 4, 5}},
        {"bi-amp stereo outputs, right sub disabled",
         PQ_BM_BIAMPSTEREO,
         false,
         2,
         -1,
         0,
         {"L1 (Left Sub)", "R1 (Right Sub) (Disabled)", "L2 (Left Woofer)", "R2 (Right Woofer)",
          "L3 (Left Tweeter)", "R3 (Right Tweeter)"},
         {0, 2, 3, 4, 5}},
        // The shared subwoofer drives its first output only: the second is never pre-selected.
        {"bi-amp mono, outputs",
         PQ_BM_BIAMPMONO,
         false,
         -1,
         -1,
         0,
         {"L1 (Sub)", "L2 (Left Woofer)", "R2 (Right Woofer)", "L3 (Left Tweeter)",
          "R3 (Right Tweeter)"},
         {0, 2, 3, 4, 5}},
        {"full-range stereo, outputs",
         PQ_BM_FULLRANGESTEREO,
         false,
         -1,
         -1,
         0,
         {"L1 (Left Sub)", "R1 (Right Sub)", "L2 (Left)", "R2 (Right)"},
         {0, 1, 2, 3}},
        {"full-range mono, outputs",
         PQ_BM_FULLRANGEMONO,
         false,
         -1,
         -1,
         0,
         {"L1 (Sub)", "L2 (Left)", "R2 (Right)"},
         {0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode has to be set before the tweaks below, and the rows count on it clearing what
        // the row before changed. The row after "right disabled" expects a plain "Right" again on
        // the same profile.
        room.SetMode(1, c.mode);
        if (c.disabledSpeaker >= 0) {
            // A failed ASSERT leaves the whole test, not just this row, so later rows never run on
            // a half-prepared profile.
            ASSERT_EQ(room.Speaker(1, c.disabledSpeaker)->put_Mode(PQ_FM_DISABLE), S_OK);
        }
        if (c.offSpeaker >= 0) {
            ASSERT_EQ(room.Speaker(1, c.offSpeaker)->put_FilterTweak(c.offBand, PQ_TWEAK_OFF),
                      S_OK);
        }
        auto sheet = Open(c.concurrent);
        // The profile must be chosen before the list is built, because the records are derived
        // from that profile's mode and speakers.
        sheet->m_nProfile = 1;
        // The return value counts selected records, not present ones. Bi-amp mono outputs show the
        // difference: L1, L2, R2, L3 and R3 are present and selected, yet their indices are 0, 2,
        // 3, 4 and 5.
        EXPECT_EQ(sheet->BuildChannelList(), static_cast<int>(c.selected.size()));
        EXPECT_EQ(sheet->SelectedCount(), static_cast<int>(c.selected.size()));
        std::vector<std::string> labels;
        for (const auto& [index, text] : sheet->ChannelLabels())
            labels.push_back(text);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(Selected(*sheet), c.selected);
    }
}

// One object of each kind in the project tree is put through the filter, including the branches
// that have nothing to do with rooms, which must come back as 0.
TEST_F(RoomWizTest, TheTreeOfEarlierMeasurementsOffersRoomsPositionsAndMeasurements)
{
    const com::ComPtr<IRoomEQs> rooms = room.Rooms();
    // The room is made with one position, so item 1 exists below. Items in these collections count
    // from 1.
    const com::ComPtr<IRoomEQ> lounge = room.AddRoom(u"Lounge", 1);
    com::ComPtr<IRoomPositions> positions;
    com::ComPtr<IRoomPosition> position;
    com::ComPtr<IRoomMeasurements> measurements;
    com::ComPtr<IRoomMeasurement> measurement;
    com::ComPtr<IRoomCorrectionGroups> groups;
    ASSERT_EQ(lounge->get_Positions(positions.Put()), S_OK);
    ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
    ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Left"), measurement.Put()), S_OK);
    ASSERT_EQ(lounge->get_CorrectionGroups(groups.Put()), S_OK);
    com::ComPtr<IExperiments> experiments;
    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<IData> data;
    com::ComPtr<IBoxCfgs> configs;
    com::ComPtr<ICrossoverConfigs> crossovers;
    ASSERT_EQ(room.project->get_Experiments(experiments.Put()), S_OK);
    ASSERT_EQ(room.project->get_SpeakerEQs(speakers.Put()), S_OK);
    ASSERT_EQ(room.project->get_Data(data.Put()), S_OK);
    ASSERT_EQ(room.project->get_BoxCfgs(configs.Put()), S_OK);
    ASSERT_EQ(room.project->get_CrossoverConfigs(crossovers.Put()), S_OK);
    struct Case
    {
        const char* object;
        // This is a borrowed pointer. The smart pointers above hold the references and outlive the
        // table, so the rows need no counting of their own.
        IUnknown* unknown;
        // The values are bit sets. Every non-zero one contains 4; 8 joins from a single room
        // downwards; 1 marks the single items, that is room, position and measurement; 2 appears
        // on a measurement alone. A room gives 8 + 4 + 1 = 13 and a measurement 8 + 4 + 2 + 1 =
        // 15.
        BYTE flags;
    };
    const Case cases[] = {
        {"project", room.project.Get(), 4},
        {"rooms", rooms.Get(), 4},
        {"room", lounge.Get(), 13},
        {"positions", positions.Get(), 12},
        {"position", position.Get(), 13},
        {"measurements", measurements.Get(), 12},
        {"measurement", measurement.Get(), 15},
        {"correction groups", groups.Get(), 0},
        {"experiments", experiments.Get(), 0},
        {"speakers", speakers.Get(), 0},
        {"data", data.Get(), 0},
        {"device configurations", configs.Get(), 0},
        {"crossover configurations", crossovers.Get(), 0},
        {"nothing", nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRoomWizOldNewModel::FilterItem(c.unknown), c.flags) << c.object;
}

TEST_F(RoomWizTest, NoProfileOrOnlyDisabledSpeakersGiveNoRecord)
{
    for (const bool concurrent : {true, false}) {
        SCOPED_TRACE(concurrent ? "speakers" : "outputs");
        // Profile 2 is used so that the other profiles keep enabled speakers. A list built from
        // the wrong profile would then show up as a non-zero count.
        for (int s = 0; s < 4; ++s)
            ASSERT_EQ(room.Speaker(2, s)->put_Mode(PQ_FM_DISABLE), S_OK);
        auto sheet = Open(concurrent);
        sheet->m_nProfile = 2;
        EXPECT_EQ(sheet->BuildChannelList(), 0);
        EXPECT_EQ(sheet->GetFirstSelectedChannel(), -1);
        // Disabled speakers keep their labels, so the page has something to show even though there
        // is nothing to measure.
        EXPECT_FALSE(sheet->ChannelLabels().empty());
        // The channel page refuses to go on without a tick.
        EXPECT_FALSE(sheet->TakeChannelTicks({}));

        // SetUp prepares profiles 0 to 3 only, so 5 stands for a profile that does not exist. The
        // result is an empty selection, not a failure.
        sheet->m_nProfile = 5;
        EXPECT_EQ(sheet->BuildChannelList(), 0);
        // The first sheet goes before the second is made, so that two wizards never exist at once.
        sheet.reset();
        // This sheet has neither a document nor a project, since Open, which sets the project, is
        // bypassed. Building the list must cope with that and return 0.
        CRoomWizModel orphan(host, nullptr, concurrent);
        EXPECT_EQ(orphan.BuildChannelList(), 0);
        EXPECT_EQ(orphan.SelectedCount(), 0);
    }
}

TEST_F(RoomWizTest, ARecordIsMeasuredThroughTheProfileWithItsMask)
{
    auto sheet = Open(false);
    sheet->BuildChannelList();
    // Records 1 and 3 are not mentioned and keep the tick that building the list gave them. Only 0
    // and 4 are cleared, which leaves 1, 2, 3 and 5. The ticks change an existing list, so they
    // must follow BuildChannelList.
    ASSERT_TRUE(sheet->TakeChannelTicks({{0, false}, {2, true}, {4, false}, {5, true}}));
    EXPECT_EQ(Selected(*sheet), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(sheet->GetNextSelectedChannel(3), 5);
    EXPECT_EQ(sheet->GetNextSelectedChannel(5), -1);
    sheet->SelectChannel(5);
    // The mask has the single bit of the record's index: record 5 gives 1 << 5 = 32.
    EXPECT_EQ(sheet->m_nOutputMask, 32);
    EXPECT_EQ(sheet->m_bUseProfile, 1);
}

TEST_F(RoomWizTest, PagesAreSkippedByLinkViewerItemsAndTheSkipLevelFlag)
{
    // One sheet serves all rows. The flow must be worked out afresh from the host and the two
    // flags on each call, because the link state changes after the sheet has been opened.
    auto sheet = Open();
    struct Case
    {
        const char* name;
        bool linked;
        bool viewerItems;
        int skipLevel;
        int from;
        int next;
        int prev;
    };
    // A page that is skipped forwards is also skipped backwards: without a device the warning
    // stands between the old/new page and the parameters in both directions. A target of -1 means
    // there is no page that way.
    const Case cases[] = {
        {"new, linked", true, false, 0, kRoomPageOldNew, kRoomPageParams, kRoomPageProject},
        {"new, no device", false, false, 0, kRoomPageOldNew, kRoomPageWarning, kRoomPageProject},
        {"warning, no device", false, false, 0, kRoomPageWarning, kRoomPageParams, kRoomPageOldNew},
        {"params, linked", true, false, 0, kRoomPageParams, kRoomPageSelect, kRoomPageOldNew},
        {"params, no device", false, false, 0, kRoomPageParams, kRoomPageSelect, kRoomPageWarning},
        {"old, items chosen", true, true, 0, kRoomPageOldNew, kRoomPageViewerFinish,
         kRoomPageProject},
        {"position, level", true, false, 0, kRoomPageMap, kRoomPageLevel, kRoomPageSelect},
        {"position, no level", true, false, 1, kRoomPageMap, kRoomPageMeasure, kRoomPageSelect},
        {"measure, no level", true, false, 1, kRoomPageMeasure, kRoomPageAccept, kRoomPageMap},
        {"measure, level", true, false, 0, kRoomPageMeasure, kRoomPageAccept, kRoomPageLevel},
        {"last page, level", true, false, 0, kRoomPagePostHint, -1, kRoomPageAccept},
        // Back onto the acceptance page without a level page goes to the channel page.
        {"last page, no level", true, false, 1, kRoomPagePostHint, -1, kRoomPageSelect},
        {"first page", true, false, 0, kRoomPageProject, kRoomPageOldNew, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.connected = c.linked;
        sheet->m_bHasViewerItems = c.viewerItems;
        sheet->m_bSkipLevel = c.skipLevel;
        EXPECT_EQ(sheet->NextTarget(c.from), c.next);
        EXPECT_EQ(sheet->PrevTarget(c.from), c.prev);
    }
}

TEST_F(RoomWizTest, OnlyOneMeasurementWizardRunsAtATime)
{
    EXPECT_TRUE(CRoomWizModel::RoomWizCanLaunch());
    {
        // The inner scope matters: the sheet's destruction is what ends the registration, and the
        // checks after the brace depend on it.
        auto sheet = Open();
        EXPECT_EQ(CRoomWizModel::OpenRoomWiz(), sheet.get());
        EXPECT_FALSE(CRoomWizModel::RoomWizCanLaunch());
    }
    EXPECT_EQ(CRoomWizModel::OpenRoomWiz(), nullptr);
    {
        // An open speaker wizard blocks the room wizard as well, although OpenRoomWiz knows
        // nothing of it.
        CSpkrMeasureWizModel speaker(host);
        EXPECT_FALSE(CRoomWizModel::RoomWizCanLaunch());
    }
    EXPECT_TRUE(CRoomWizModel::RoomWizCanLaunch());

    // The device checks run only once a device has answered.
    struct Case
    {
        const char* name;
        bool answered;
        bool roomSupport;
        bool passes;
    };
    // The lambda below captures this variable by reference, so assigning it in the loop changes
    // the answer the launch check receives.
    bool support = true;
    for (const Case& c :
         {Case{"no answer yet", false, false, true}, Case{"supported", true, true, true},
          Case{"unsupported", true, false, false}}) {
        SCOPED_TRACE(c.name);
        // A default CBoxInfo plays the device that has not answered. In that row room support is
        // false and the launch still passes, so the missing answer outweighs the support query.
        host.info = c.answered ? Identified(kOwnDevice) : CBoxInfo{};
        support = c.roomSupport;
        EXPECT_EQ(CRoomWizModel::LaunchChecks(host, [&] { return support; }), c.passes);
    }
}

TEST_F(RoomWizTest, PartnerHardwareMeasuresAt96kWithTheBoxDisabled)
{
    host.info = CBoxInfo{static_cast<int>(kPartnerDevice), 0x00364100, 4};
    auto sheet = Open();
    // The start values describe the 96 kHz box on the parameters page: ticked, but not open to
    // change by the user.
    const RoomWizParamsStart start = sheet->ParamsStart();
    EXPECT_EQ(start.b96k, 1);
    EXPECT_FALSE(start.enable96k);
    RoomWizParams params = Params("Den");
    // The start value has to be carried over by hand, as Params leaves this field at its default,
    // which the second half of the test shows to mean 48 kHz.
    params.b96k = start.b96k;
    ASSERT_TRUE(sheet->AcceptParams(params));
    EXPECT_EQ(sheet->m_fSampleRate, 96000.0f);
    EXPECT_EQ(sheet->m_nBoxMode, PQ_BM_TRIAMP);
    // The parameters ask for whole speakers and profile 0 is tri-amp, so accepting them has
    // already built the list with left and right selected.
    EXPECT_EQ(sheet->SelectedCount(), 2);

    // A device of our own without a 96 kHz input keeps 48 kHz.
    sheet.reset();
    host.info = CBoxInfo{static_cast<int>(kOwnDevice), 0x00364100, 4};
    sheet = Open();
    EXPECT_EQ(sheet->ParamsStart().b96k, 0);
    EXPECT_FALSE(sheet->ParamsStart().enable96k);
    ASSERT_TRUE(sheet->AcceptParams(Params("Den")));
    EXPECT_EQ(sheet->m_fSampleRate, 48000.0f);
}

TEST_F(RoomWizTest, TheEndOfTheWizardRemovesOnlyARoomItMadeAndNeverFilled)
{
    // This room has no positions. In the first two rows it is a bystander that must survive, and
    // in the third it is the room the user picked; being empty is not enough for a room to be
    // removed.
    const com::ComPtr<IRoomEQ> empty = room.AddRoom(u"Empty hall", 0);
    struct Case
    {
        const char* name;
        bool existing;
        bool visitPosition;
        LONG roomsAfter;
    };
    const Case cases[] = {
        {"cancel after the parameters page", false, false, 1},
        {"cancel after the position page made the room", false, true, 1},
        {"an empty room the user picked", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Open();
        ASSERT_TRUE(sheet->AcceptParams(Params("Kitchen", c.existing ? empty : nullptr)));
        if (c.visitPosition) {
            const RoomPositionPage page = sheet->ActivatePosition();
            EXPECT_EQ(page.positionName, "New Position 1");
            EXPECT_FALSE(page.cancelReadsFinish);
            // Visiting the position page is what makes a new room exist, here two rooms with the
            // bystander. A picked room is reused and the count stays at 1.
            EXPECT_EQ(room.RoomCount(), c.existing ? 1 : 2);
        }
        sheet->CancelWizard();
        EXPECT_EQ(sheet->EndCode(), IDCANCEL);
        EXPECT_EQ(room.RoomCount(), c.roomsAfter);
        // The last value sent to the bar decides its final state, so it must end enabled however
        // often the wizard switched it before.
        EXPECT_EQ(host.bar.enables.back(), 1);
        // The count alone cannot tell which room was removed, so the survivor is checked by name.
        com::ComPtr<IRoomEQ> first;
        ASSERT_EQ(room.Rooms()->get_Item(1, first.Put()), S_OK);
        EXPECT_EQ(NameOf(first.Get()), "Empty hall");
    }
}

TEST_F(RoomWizTest, AnExistingRoomWithPositionsGetsADistinctNameAndAFinishButton)
{
    const com::ComPtr<IRoomEQ> hall = room.AddRoom(u"Hall", 2);
    auto sheet = Open();
    // The name is passed empty on purpose: for an existing room the sheet takes it from the room.
    ASSERT_TRUE(sheet->AcceptParams(Params("", hall)));
    EXPECT_EQ(sheet->m_strRoomName, "Hall");
    const RoomPositionPage page = sheet->ActivatePosition();
    EXPECT_EQ(page.positionName, "New Position 3");
    // The room already holds positions, so leaving now loses no room, and the button reads as a
    // finish, not a cancel.
    EXPECT_TRUE(page.cancelReadsFinish);
    // Back drops the proposal; coming again proposes afresh over a typed name.
    sheet->LeavePositionForward("Sofa");
    sheet->LeavePositionBack();
    EXPECT_EQ(sheet->ActivatePosition().positionName, "New Position 3");
    sheet->EndWizard(IDOK);
    EXPECT_EQ(room.RoomCount(), 1);
}

// A sheet whose records hold made-up responses, as after a measuring run.
class RoomStoreTest : public RoomWizTest
{
protected:
    // Needs a sheet whose records have been built, which AcceptParams does. The ASSERT inside ends
    // just this helper, so the calling test runs on after a failure here.
    void Measured(CRoomWizModel& sheet, const std::vector<int>& records)
    {
        std::vector<std::pair<int, bool>> ticks;
        // Every record is listed, ticked or not, because a record left out of the list would keep
        // its earlier tick.
        for (int i = 0; i < kRoomChannels; ++i)
            ticks.emplace_back(i, std::find(records.begin(), records.end(), i) != records.end());
        ASSERT_TRUE(sheet.TakeChannelTicks(ticks));
        for (int i : records) {
            std::vector<double> samples(64, 0.0);
            // Each response is zero but for one peak whose place and height both follow from the
            // record, so a swapped or shifted response is noticed. Record 4 has 5.0 at index 4.
            samples[static_cast<std::size_t>(i)] = 1.0 + i;
            sheet.m_Channels[static_cast<std::size_t>(i)].response = numrt::column(samples);
        }
    }

    // The item counts from 1 in the order of storing, not by record index. With records 0 and 3
    // measured, item 2 is record 3.
    com::ComPtr<IRoomMeasurement> MeasurementOf(IRoomPosition* position, LONG item)
    {
        com::ComPtr<IRoomMeasurements> list;
        com::ComPtr<IRoomMeasurement> measurement;
        EXPECT_EQ(position->get_Measurements(list.Put()), S_OK);
        EXPECT_EQ(list->get_Item(item, measurement.Put()), S_OK);
        return measurement;
    }
};

TEST_F(RoomStoreTest, APositionHoldsOneMeasurementPerRecordInRecordOrder)
{
    host.bar.input = 9;  // microphone
    host.bar.output = 1; // digital
    auto sheet = Open(false);
    RoomWizParams params = Params("Kitchen");
    params.concurrent = false;
    ASSERT_TRUE(sheet->AcceptParams(params));
    Measured(*sheet, {1, 4, 5});
    // An empty name leaves the choice to the sheet. ActivatePosition was never called here, so
    // StorePosition has to make the room and find the name "New Position 1" by itself.
    sheet->LeavePositionForward("");
    ASSERT_TRUE(sheet->StorePosition());

    ASSERT_TRUE(sheet->m_pRoom);
    EXPECT_EQ(NameOf(sheet->m_pRoom.Get()), "Kitchen");
    com::ComPtr<IRoomPositions> positions;
    ASSERT_EQ(sheet->m_pRoom->get_Positions(positions.Put()), S_OK);
    LONG count = 0;
    positions->get_Count(&count);
    ASSERT_EQ(count, 1);
    // A borrowed pointer that stays good as long as the sheet keeps this last position, so nothing
    // may be stored again while it is in use.
    IRoomPosition* position = sheet->m_pLastPosition.Get();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(NameOf(position), "New Position 1");
    float rate = 0.0f;
    position->get_SampleRate(&rate);
    EXPECT_EQ(rate, 48000.0f);
    com::ComPtr<IRoomMeasurements> list;
    ASSERT_EQ(position->get_Measurements(list.Put()), S_OK);
    list->get_Count(&count);
    ASSERT_EQ(count, 3);
    const std::vector<std::string> names = {"R1 (Right Woofer)", "L3 (Left Tweeter)",
                                            "R3 (Right Tweeter)"};
    const int records[] = {1, 4, 5};
    // The same block of bytes is expected with every measurement; it is read from the sheet once
    // and compared with each stored copy below.
    const std::vector<std::uint8_t> block = sheet->BankNameBytes();
    ASSERT_FALSE(block.empty());
    for (LONG item = 1; item <= 3; ++item) {
        SCOPED_TRACE(item);
        const com::ComPtr<IRoomMeasurement> m = MeasurementOf(position, item);
        EXPECT_EQ(NameOf(m.Get()), names[static_cast<std::size_t>(item - 1)]);
        LONG io = 0, samples = 0;
        m->get_IOConfig(&io);
        m->get_SampleRate(&samples);
        EXPECT_EQ(io, 25);
        EXPECT_EQ(samples, 48000);
        com::ComVariant data;
        ASSERT_EQ(m->get_Data(&data), S_OK);
        numrt::Array response;
        SafeArrayToMatlab(data, response);
        ASSERT_EQ(response.numel(), 64);
        const int record = records[item - 1];
        // The array counts from 1 while the samples were filled from 0. Record 4 put 5.0 at index
        // 4, which is read here as value(5).
        EXPECT_EQ(response.value(record + 1), 1.0 + record);
        com::ComVariant config;
        ASSERT_EQ(m->get_ConfigData(&config), S_OK);
        const std::vector<std::uint8_t> back = CRoomWizModel::FloatVariantBytes(config);
        // The bytes are stored as whole floats, so the length is rounded up to a multiple of four:
        // 10 bytes come back as 12. Only the original length is compared in the next check.
        ASSERT_EQ(back.size(), (block.size() + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), back.begin()));
    }
    EXPECT_EQ(host.added, 3);
    // Storing uses up the name, so the next position gets a fresh proposal and not the same name
    // twice.
    EXPECT_TRUE(sheet->m_strPositionName.empty());
    const numrt::Array shown = sheet->ResultsMatrix();
    EXPECT_EQ(shown.rows(), 64);
    EXPECT_EQ(shown.cols(), 3);
}

TEST_F(RoomStoreTest, TheAcceptancePageDrawsEachMeasuredRecordAndAcceptStoresThePosition)
{
    auto sheet = Open(false);
    RoomWizParams params = Params("Kitchen");
    params.concurrent = false;
    ASSERT_TRUE(sheet->AcceptParams(params));
    Measured(*sheet, {1, 4, 5});
    // The record stays selected but has no response. It must be left out of both the curves and
    // the names, so that the two still match column by column.
    sheet->m_Channels[4].response = numrt::Array(); // a record the run never reached
    CRoomWizAcceptModel accept(*sheet);
    RindleInitialize(); // the group delay view runs a numerical module
    for (int view = 0; view < 4; ++view) {
        SCOPED_TRACE(view);
        const ResultsView shown = accept.Compute(view);
        EXPECT_EQ(shown.y.cols(), 2);
        EXPECT_EQ(shown.names,
                  (std::vector<std::string>{"R1 (Right Woofer)", "R3 (Right Tweeter)"}));
    }
    EXPECT_EQ(sheet->m_Results.cols(), 2) << "the records' responses, side by side";
    // Column 1 belongs to record 1, whose peak of 2.0 sits in row 2. The value is checked after
    // all four views, so no view may have replaced the raw responses with its own curves.
    EXPECT_EQ(sheet->m_Results.value(2, 1), 2.0);
    RindleTerminate();

    sheet->LeavePositionForward("Sofa");
    // Accepting succeeds although a selected record has no response.
    ASSERT_TRUE(accept.Accept());
    ASSERT_TRUE(sheet->m_pLastPosition);
    EXPECT_EQ(NameOf(sheet->m_pLastPosition.Get()), "Sofa");
}

// The results are sums of an input part and an output part. Output 0 adds 4, output 1 adds 8 and
// output 2 nothing; input 9 adds 17, inputs 0 and 8 add 1 and input 3 nothing. Input 9 with output
// 1 thus gives 17 + 8 = 25.
TEST_F(RoomStoreTest, TheDataPathFollowsTheInputAndOutputSelections)
{
    struct Case
    {
        int input;
        int output;
        int io;
    };
    for (const Case& c : {Case{9, 1, 25}, Case{9, 0, 21}, Case{0, 0, 5}, Case{8, 1, 9},
                          Case{3, 1, 8}, Case{3, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.input) + "/" + std::to_string(c.output));
        host.bar.input = c.input;
        host.bar.output = c.output;
        EXPECT_EQ(CRoomWizModel::IOConfigOf(host.bar), c.io);
    }
}

TEST_F(RoomStoreTest, ConfigurationBytesSurviveAsFloatsBitForBit)
{
    // A signalling NaN and a denormal pattern, then tails of one to three bytes.
    const std::vector<std::uint8_t> nan = {0x01, 0x00, 0x80, 0x7F, 0x01, 0x00, 0x00, 0x00};
    // The lengths run from 0 to 11, which covers the empty block, whole floats and each possible
    // remainder.
    for (std::size_t size = 0; size <= nan.size() + 3; ++size) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> bytes(size);
        // The filler bytes are never zero, so the zero padding checked at the end cannot be
        // mistaken for data.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = i < nan.size() ? nan[i] : static_cast<std::uint8_t>(0xA0 + i);
        const com::ComVariant value = CRoomWizModel::BytesToFloatVariant(bytes);
        const std::vector<std::uint8_t> back = CRoomWizModel::FloatVariantBytes(value);
        // Five bytes come back as (5 + 3) / 4 * 4 = 8, and none as none. Bytes are compared and
        // not floats, since a NaN is unequal even to itself.
        ASSERT_EQ(back.size(), (size + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));
        for (std::size_t i = size; i < back.size(); ++i)
            EXPECT_EQ(back[i], 0);
    }
}

TEST_F(RoomStoreTest, EveryAcceptAddsAPositionToTheSameRoomAndSavesWhenAsked)
{
    for (const int saveMore : {1, 0}) {
        SCOPED_TRACE(saveMore);
        // The host outlives both passes, so its counter is cleared to make the count below start
        // from this pass.
        host.saved = 0;
        host.settings.bSaveMore = saveMore;
        auto sheet = Open();
        ASSERT_TRUE(sheet->AcceptParams(Params(saveMore ? "Loft" : "Cellar")));
        // The responses are filled once for both runs, so storing a position must leave them in
        // the sheet.
        Measured(*sheet, {0, 3});
        for (int run = 1; run <= 2; ++run) {
            const RoomPositionPage page = sheet->ActivatePosition();
            // On the first run the new room is still empty and the button reads as a cancel; the
            // position stored by then turns it into a finish on the second.
            EXPECT_EQ(page.cancelReadsFinish, run > 1);
            sheet->LeavePositionForward(run == 1 ? "Sofa" : "");
            ASSERT_TRUE(sheet->StorePosition());
            // With the setting on, each stored position saves once, so the count equals the run.
            // With it off nothing is saved.
            EXPECT_EQ(host.saved, saveMore ? run : 0);
        }
        com::ComPtr<IRoomPositions> positions;
        ASSERT_EQ(sheet->m_pRoom->get_Positions(positions.Put()), S_OK);
        com::ComPtr<IRoomPosition> first, second;
        ASSERT_EQ(positions->get_Item(1, first.Put()), S_OK);
        ASSERT_EQ(positions->get_Item(2, second.Put()), S_OK);
        EXPECT_EQ(NameOf(first.Get()), "Sofa");
        // The proposed number is not the position count plus one: the room already holds "Sofa",
        // yet "New Position 1" is free and is used.
        EXPECT_EQ(NameOf(second.Get()), "New Position 1");
        EXPECT_EQ(NameOf(MeasurementOf(second.Get(), 2).Get()), "Right");
        sheet->EndWizard(IDOK);
    }
    // Both rooms stay: they have positions.
    EXPECT_EQ(room.RoomCount(), 2);
}

} // namespace
