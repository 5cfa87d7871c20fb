// The device configuration profile: its defaults and four outputs, the box modes that share
// the six output channels, the splitting of filter data into the outputs and its assembly
// back, the stream it writes and the older ones it reads, and its copies.
#include "BoxCfgTestSupport.h"

#include <functional>

using namespace boxcfg_test;

namespace {

// The version word at the head of a newly saved profile's stream. Its low byte, 0x0A, is 10, the
// last version that the older-layouts test writes.
constexpr DWORD kBankWord = 0x8008000A;

// The channels of ways 0, 1, 2 of the outputs Left, Left (or mono) Sub, Right Sub, Right, by
// box mode, as the device wires them.
struct ModeLayout
{
    LONG mode;
    const char* name;
    // The amplifier configuration expected on Left and Right (left) and on the two sub outputs
    // (sub). Tri-amp assigns nothing to the sub outputs, so the mode-change test compares those
    // with their earlier ids instead.
    LONG left, sub;
    // Indexed by output item minus 1. The position inside a list is the column in that output's
    // own data: in bi-amp mono, Right has {2, 3}, so its column 1 is device channel 3. An empty
    // list means that the output gets no data.
    std::vector<LONG> channels[4];
};
// Tri-amp and both bi-amp modes use all six channels. Full-range stereo leaves channels 2 and 5
// without an output, and full-range mono channels 1 and 3, which lets the tests check how an
// unassigned channel reads.
const ModeLayout kLayouts[] = {
    {PQ_BM_TRIAMP, "tri-amp", PQ_TRIAMP, PQ_SUBWOOFER, {{0, 1, 2}, {}, {}, {3, 4, 5}}},
    {PQ_BM_BIAMPSTEREO, "bi-amp stereo", PQ_BIAMP, PQ_SUBWOOFER, {{1, 2}, {0}, {3}, {4, 5}}},
    {PQ_BM_BIAMPMONO, "bi-amp mono", PQ_BIAMP, PQ_SUBWOOFER, {{0, 1}, {4}, {5}, {2, 3}}},
    {PQ_BM_FULLRANGESTEREO, "full-range stereo", PQ_SINGLEAMP, PQ_SUBWOOFER, {{1}, {0}, {3}, {4}}},
    {PQ_BM_FULLRANGEMONO, "full-range mono", PQ_SINGLEAMP, PQ_SUBWOOFER, {{0}, {4}, {5}, {2}}},
};

// Element (row, channel) of the test input: the channel in the tens, the row in the units.
float Sample(ULONG row, ULONG channel)
{
    // Row 2 of channel 5 gives 10 * 6 + 2 + 0.5 = 62.5. Values are unique as long as there are at
    // most ten rows, none is zero, so a sample can't be mistaken for filling, and halves are exact
    // in a float, so the tests may compare with EXPECT_EQ.
    return static_cast<float>(10 * (channel + 1) + row) + 0.5f;
}

// Fewer `channels` build an input that is too narrow for the box mode, and another `vt` an input
// whose element type differs from the root's.
com::ComVariant SixChannels(ULONG rows, ULONG channels = 6, VARTYPE vt = VT_R4)
{
    std::vector<float> values;
    // The channel is the outer loop because the matrix is filled column by column: two rows start
    // the list with 10.5, 11.5, 20.5, 21.5.
    for (ULONG c = 0; c < channels; ++c)
        for (ULONG r = 0; r < rows; ++r)
            values.push_back(Sample(r, c));
    return FloatMatrix(rows, channels, values, vt);
}

// A stored-array record of a 1-D float array.
std::vector<BYTE> ArrayRecordOf(const std::vector<float>& values)
{
    Bytes b;
    // A marker, the number of dimensions, the element type, then the lower and upper bound. The
    // upper bound is inclusive, so two values are stored with the bounds 0 and 1, and the record
    // takes 16 + 2 * 4 = 24 bytes.
    b.U16(2).U32(1).U16(VT_R4).I32(0).I32(static_cast<long>(values.size()) - 1);
    for (float v : values)
        b.F32(v);
    return b.Get();
}

// Gives each test a configuration "Studio" and its first profile in `bank`, with the event
// recorder emptied.
class BoxCfgBankTest : public BoxCfgFixture
{
protected:
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        config = AddConfig(u"Studio");
        bank = BankOf(config.Get(), 1);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // `bank` without checking it.
        ASSERT_TRUE(bank);
        // Drops what the setup itself raised, so that a test's first Take() holds just the events
        // of its own calls.
        events.Take();
    }
    // The amplifier configurations of the outputs in item order: Left, Left Sub, Right Sub, Right.
    // A failing getter adds a 0 and a non-fatal failure, so the result has four entries whatever
    // happens and callers may index it.
    std::vector<LONG> ConfigIds()
    {
        std::vector<LONG> ids;
        for (LONG item = 1; item <= 4; ++item) {
            LONG id = 0;
            EXPECT_EQ(OutputOf(bank.Get(), item)->get_ConfigID(&id), S_OK);
            ids.push_back(id);
        }
        return ids;
    }

    com::ComPtr<IBoxCfg> config;
    com::ComPtr<IBoxCfgBank> bank;
};

TEST_F(BoxCfgBankTest, NewProfileIsBiAmpStereoAt96kHzWithFourOutputs)
{
    // The variables start at values other than the expected ones, so a getter that answers S_OK
    // without writing its result fails the test.
    LONG mode = -1, rate = 0, valid = -1;
    FLOAT target = -1;
    EXPECT_EQ(bank->get_Config(&mode), S_OK);
    EXPECT_EQ(mode, PQ_BM_BIAMPSTEREO);
    EXPECT_EQ(bank->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 96000);
    EXPECT_EQ(bank->get_DataValid(&valid), S_OK);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(bank->get_FWTarget(&target), S_OK);
    EXPECT_EQ(target, 0.0f);
    com::ComVariant equaliser;
    EXPECT_EQ(bank->get_EqualiserData(&equaliser), S_OK);
    EXPECT_EQ(V_VT(&equaliser), VT_EMPTY);

    auto outputs = OutputsOf(bank.Get());
    EXPECT_EQ(NameOf(outputs.Get()), u"SPEAKER FILTERS");
    ASSERT_EQ(CountOf(outputs.Get()), 4);
    const char16_t* names[] = {u"Left", u"Left Sub", u"Right Sub", u"Right"};
    for (LONG item = 1; item <= 4; ++item)
        EXPECT_EQ(NameOf(OutputOf(bank.Get(), item).Get()), names[item - 1]);
    // These ids have to agree with the default mode, bi-amp stereo, although nobody has put a mode
    // yet.
    EXPECT_EQ(ConfigIds(), (std::vector<LONG>{PQ_BIAMP, PQ_SUBWOOFER, PQ_SUBWOOFER, PQ_BIAMP}));

    com::ComBstr name;
    ASSERT_EQ(BankOf(config.Get(), 2)->get_FQName(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"Studio/Profile 2");
    // A null pointer is not answered alike by all getters: get_Config reports E_INVALIDARG where
    // the two others tested here report E_POINTER.
    EXPECT_EQ(bank->get_FQName(nullptr), E_POINTER);
    EXPECT_EQ(bank->get_Config(nullptr), E_INVALIDARG);
    EXPECT_EQ(bank->get_DataValid(nullptr), E_POINTER);
}

TEST_F(BoxCfgBankTest, FilterDataIsSplitByTheBoxModeAndAssembledBack)
{
    // Data and Data2 are two separate sets of filter data that follow the same channel table, so
    // both go through the same checks.
    for (const bool second : {false, true}) {
        for (const auto& layout : kLayouts) {
            SCOPED_TRACE(testing::Message() << layout.name << (second ? " Data2" : " Data"));
            // The mode has to be put before the data: it decides which output receives which
            // channel, and changing it afterwards would mark the data invalid.
            ASSERT_EQ(bank->put_Config(layout.mode), S_OK);
            const ULONG rows = 3;
            const auto input = SixChannels(rows);
            ASSERT_EQ(second ? bank->put_Data2(input) : bank->put_Data(input), S_OK);
            LONG valid = 0;
            ASSERT_EQ(bank->get_DataValid(&valid), S_OK);
            // Putting data through the profile raises the valid flag by itself. Data put on a
            // single output is a different case, in which the tests below set the flag.
            EXPECT_EQ(valid, 1);

            for (LONG i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                auto output = OutputOf(bank.Get(), i + 1);
                com::ComVariant part;
                ASSERT_EQ(second ? output->get_Data2(&part) : output->get_Data(&part), S_OK);
                const auto& channels = layout.channels[i];
                // An output without channels holds no array at all, rather than one filled with
                // zeros.
                if (channels.empty()) {
                    EXPECT_EQ(V_VT(&part), VT_EMPTY);
                    continue;
                }
                const Matrix m = MatrixOf(part);
                ASSERT_EQ(m.rows, rows);
                ASSERT_EQ(m.columns, channels.size());
                // Column j of the part must be the input's channel channels[j]. For Right in
                // bi-amp stereo, {4, 5}, column 1 at row 2 is Sample(2, 5) = 62.5.
                for (ULONG j = 0; j < m.columns; ++j)
                    for (ULONG r = 0; r < rows; ++r)
                        EXPECT_EQ(m.At(r, j), Sample(r, static_cast<ULONG>(channels[j])));
            }

            com::ComVariant whole;
            ASSERT_EQ(second ? bank->get_Data2(&whole) : bank->get_Data(&whole), S_OK);
            const Matrix m = MatrixOf(whole);
            EXPECT_EQ(m.vt, VT_ARRAY | VT_R4);
            ASSERT_EQ(m.rows, rows);
            ASSERT_EQ(m.columns, 6u);
            // The assembled matrix has six columns in every mode. Marking the channels that some
            // output owns tells which columns must bring the input back and which must read as
            // zeros, such as 2 and 5 in full-range stereo.
            std::vector<bool> used(6, false);
            for (const auto& channels : layout.channels)
                for (LONG c : channels)
                    used[static_cast<std::size_t>(c)] = true;
            for (ULONG c = 0; c < 6; ++c) {
                for (ULONG r = 0; r < rows; ++r) {
                    EXPECT_EQ(m.At(r, c), used[c] ? Sample(r, c) : 0.0f) << r << "," << c;
                }
            }
        }
    }
}

TEST_F(BoxCfgBankTest, ModeChangeGivesTheOutputsTheirAmplifierConfigurationAndResetsThem)
{
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // Settings that a mode change undoes on the outputs it assigns.
        for (LONG item = 1; item <= 4; ++item) {
            auto output = OutputOf(bank.Get(), item);
            // Filter 2 on, crossover mode and 1.5 ms all differ from what a reset leaves (0,
            // PQ_FM_DISABLE and 0), so each reset can be seen. They are put again in every round
            // because the round before may have undone them.
            ASSERT_EQ(output->put_FilterEnable(2, 1), S_OK);
            ASSERT_EQ(output->put_Mode(PQ_FM_CROSSOVER), S_OK);
            ASSERT_EQ(output->put_DelayMs(1.5f), S_OK);
        }
        // Raises the valid flag, so that the 0 found after the mode change is the work of that
        // change.
        ASSERT_EQ(bank->put_Data(SixChannels(2)), S_OK);
        LONG previous = 0;
        ASSERT_EQ(bank->get_Config(&previous), S_OK);
        const LONG other = layout.mode == PQ_BM_TRIAMP ? PQ_BM_BIAMPMONO : PQ_BM_TRIAMP;
        if (previous == layout.mode) {
            ASSERT_EQ(bank->put_Config(other), S_OK);
        }
        const auto before = ConfigIds();
        ASSERT_EQ(bank->put_Config(layout.mode), S_OK);

        LONG valid = 1;
        ASSERT_EQ(bank->get_DataValid(&valid), S_OK);
        EXPECT_EQ(valid, 0);
        // While the data is invalid, get_Data answers S_FALSE and must not touch the caller's
        // VARIANT. A recognisable number, 99, shows that it is neither cleared nor overwritten.
        com::ComVariant untouched;
        V_VT(&untouched) = VT_I4;
        V_I4(&untouched) = 99;
        EXPECT_EQ(bank->get_Data(&untouched), S_FALSE);
        EXPECT_EQ(V_VT(&untouched), VT_I4);
        EXPECT_EQ(V_I4(&untouched), 99);

        const auto ids = ConfigIds();
        const bool triAmp = layout.mode == PQ_BM_TRIAMP;
        EXPECT_EQ(ids[0], layout.left);
        EXPECT_EQ(ids[3], layout.left);
        // Tri-amp gives all six channels to Left and Right. The sub outputs are left out of the
        // change and keep the amplifier configuration that they had before it.
        EXPECT_EQ(ids[1], triAmp ? before[1] : PQ_SUBWOOFER);
        EXPECT_EQ(ids[2], triAmp ? before[2] : PQ_SUBWOOFER);
        for (LONG item = 1; item <= 4; ++item) {
            SCOPED_TRACE(item);
            // In tri-amp just items 1 and 4 are reset; in the other modes all four are. The
            // untouched sub outputs must still show the settings made at the top of the loop.
            const bool reset = !triAmp || item == 1 || item == 4;
            auto output = OutputOf(bank.Get(), item);
            LONG enable = -1, mode = -1;
            FLOAT delay = -1;
            output->get_FilterEnable(2, &enable);
            output->get_Mode(&mode);
            output->get_DelayMs(&delay);
            EXPECT_EQ(enable, reset ? 0 : 1);
            EXPECT_EQ(mode, reset ? PQ_FM_DISABLE : PQ_FM_CROSSOVER);
            EXPECT_EQ(delay, reset ? 0.0f : 1.5f);
        }
    }
}

TEST_F(BoxCfgBankTest, AValueThatIsNoBoxModeIsStoredAndGivesNoChannels)
{
    // Starting from tri-amp makes the main outputs differ from a new profile's PQ_BIAMP, so the
    // ids below show that they were kept and not set back to the default.
    ASSERT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
    ASSERT_EQ(bank->put_Config(7), S_OK);
    LONG mode = 0;
    ASSERT_EQ(bank->get_Config(&mode), S_OK);
    EXPECT_EQ(mode, 7);
    // The sub outputs are subwoofers as in every mode but tri-amp; the main ones keep theirs.
    EXPECT_EQ(ConfigIds(), (std::vector<LONG>{PQ_TRIAMP, PQ_SUBWOOFER, PQ_SUBWOOFER, PQ_TRIAMP}));
    ASSERT_EQ(bank->put_Data(SixChannels(2)), S_OK);
    for (LONG item = 1; item <= 4; ++item) {
        com::ComVariant part;
        ASSERT_EQ(OutputOf(bank.Get(), item)->get_Data(&part), S_OK);
        EXPECT_EQ(V_VT(&part), VT_EMPTY);
    }
    com::ComVariant whole;
    // The put before succeeded, so the answer is S_OK with an empty VARIANT, unlike the S_FALSE
    // that get_Data gives after a mode change.
    EXPECT_EQ(bank->get_Data(&whole), S_OK);
    EXPECT_EQ(V_VT(&whole), VT_EMPTY);
}

TEST_F(BoxCfgBankTest, UnchangedValuesAnswerAsTheirMembersDo)
{
    const std::vector<std::pair<DISPID, LONG>> oneChange = {{2, PQ_EV_DEFAULT}};
    // Putting the value a profile already has raises no event for any of these members, but the
    // results differ: Config and DataValid answer S_OK, SampleRate and FWTarget S_FALSE. Callers
    // that test for S_OK depend on this difference.
    EXPECT_EQ(bank->put_Config(PQ_BM_BIAMPSTEREO), S_OK);
    EXPECT_EQ(bank->put_DataValid(0), S_OK);
    EXPECT_EQ(bank->put_SampleRate(96000), S_FALSE);
    EXPECT_EQ(bank->put_FWTarget(0.0f), S_FALSE);
    EXPECT_TRUE(events.Take().empty());

    EXPECT_EQ(bank->put_SampleRate(44100), S_OK);
    // Take() empties the recorder, so each comparison covers just the put before it: one
    // ItemChanged event (kind 2) of the default type.
    EXPECT_EQ(events.Take(), oneChange);
    EXPECT_EQ(bank->put_FWTarget(-3.0f), S_OK);
    EXPECT_EQ(events.Take(), oneChange);
    EXPECT_EQ(bank->put_DataValid(1), S_OK);
    EXPECT_EQ(events.Take(), oneChange);
    LONG rate = 0;
    FLOAT target = 0;
    EXPECT_EQ(bank->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(bank->get_FWTarget(&target), S_OK);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(target, -3.0f);

    // A mode change notifies the profile and each output it assigns.
    ASSERT_EQ(bank->put_Config(PQ_BM_FULLRANGEMONO), S_OK);
    const auto heard = events.Take();
    // Full-range mono assigns all four outputs: one event for the profile and four for them.
    EXPECT_EQ(heard.size(), 5u);
}

TEST_F(BoxCfgBankTest, OutputsOfDifferentLengthsAssembleIntoTheLongest)
{
    // Bi-amp stereo: Left has channels 1 and 2, Left Sub channel 0.
    auto left = OutputOf(bank.Get(), 1);
    auto leftSub = OutputOf(bank.Get(), 2);
    ASSERT_EQ(left->put_Data(FloatMatrix(4, 2, {1, 2, 3, 4, 5, 6, 7, 8})), S_OK);
    ASSERT_EQ(leftSub->put_Data(FloatMatrix(8, 1, {11, 12, 13, 14, 15, 16, 17, 18})), S_OK);
    // The outputs were filled directly and not through the profile, so the test raises the flag
    // itself; get_Data gives no array while the data counts as invalid.
    ASSERT_EQ(bank->put_DataValid(1), S_OK);
    com::ComVariant whole;
    ASSERT_EQ(bank->get_Data(&whole), S_OK);
    const Matrix m = MatrixOf(whole);
    ASSERT_EQ(m.rows, 8u);
    ASSERT_EQ(m.columns, 6u);
    // Column by column, eight rows each. Left's four rows are filled up with zeros at the end, and
    // channels 3 to 5 are zeros throughout because Right Sub and Right have no data.
    const std::vector<double> expected = {
        11, 12, 13, 14, 15, 16, 17, 18, // channel 0: Left Sub
        1,  2,  3,  4,  0,  0,  0,  0,  // channel 1: Left way 0
        5,  6,  7,  8,  0,  0,  0,  0,  // channel 2: Left way 1
        0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(m.values, expected);
}

TEST_F(BoxCfgBankTest, OneDimensionalOutputDataIsARowInDataAndAColumnInData2)
{
    auto left = OutputOf(bank.Get(), 1);
    ASSERT_EQ(left->put_Data(FloatVector({1, 2, 3, 4, 5})), S_OK);
    ASSERT_EQ(left->put_Data2(FloatVector({1, 2, 3, 4, 5})), S_OK);
    ASSERT_EQ(bank->put_DataValid(1), S_OK);

    com::ComVariant data;
    ASSERT_EQ(bank->get_Data(&data), S_OK);
    const Matrix row = MatrixOf(data);
    ASSERT_EQ(row.rows, 1u);
    // As one row, the vector has a column for each value. Left has two ways in bi-amp stereo, so 1
    // and 2 go to channels 1 and 2, and the values 3, 4 and 5 have no way to go to.
    EXPECT_EQ(row.values, (std::vector<double>{0, 1, 2, 0, 0, 0}));

    com::ComVariant data2;
    ASSERT_EQ(bank->get_Data2(&data2), S_OK);
    const Matrix column = MatrixOf(data2);
    ASSERT_EQ(column.rows, 5u);
    // In Data2 the same vector is one column of five rows. It fills way 0, channel 1, and leaves
    // way 1, channel 2, at zero.
    for (ULONG r = 0; r < 5; ++r) {
        EXPECT_EQ(column.At(r, 1), r + 1.0);
        EXPECT_EQ(column.At(r, 2), 0.0);
    }

    // A single row of a 2-D array counts as one column in Data2 too.
    ASSERT_EQ(left->put_Data2(FloatMatrix(1, 3, {7, 8, 9})), S_OK);
    com::ComVariant single;
    ASSERT_EQ(bank->get_Data2(&single), S_OK);
    const Matrix swapped = MatrixOf(single);
    ASSERT_EQ(swapped.rows, 3u);
    EXPECT_EQ(swapped.At(0, 1), 7.0);
    EXPECT_EQ(swapped.At(2, 1), 9.0);
}

TEST_F(BoxCfgBankTest, ArraysFollowTheRootsElementTypeAndSurviveARoundTrip)
{
    const struct
    {
        LONG type;
        VARTYPE vt;
    } types[] = {{PQ_R4, VT_R4}, {PQ_R8, VT_R8}, {PQ_VT, VT_VARIANT}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        ASSERT_EQ(project->put_SafeArrayType(t.type), S_OK);
        // Full-range stereo is chosen because it leaves channel 5 unassigned, which the zero check
        // below needs.
        ASSERT_EQ(bank->put_Config(PQ_BM_FULLRANGESTEREO), S_OK);
        // The input's own element type need not be the root's.
        ASSERT_EQ(bank->put_Data(SixChannels(2, 6, VT_R8)), S_OK);
        com::ComVariant first;
        ASSERT_EQ(bank->get_Data(&first), S_OK);
        EXPECT_EQ(V_VT(&first), VT_ARRAY | t.vt);
        const Matrix m = MatrixOf(first);
        ASSERT_EQ(m.columns, 6u);
        EXPECT_EQ(m.At(1, 4), Sample(1, 4));
        EXPECT_EQ(m.At(1, 5), 0.0); // no output on channel 5: a zero, also as a VARIANT
        // What Data gives can be put back as it is.
        ASSERT_EQ(bank->put_Data(first), S_OK);
        com::ComVariant second;
        ASSERT_EQ(bank->get_Data(&second), S_OK);
        // Putting back what get_Data returned must be lossless, including the VARIANT elements and
        // the zero columns.
        EXPECT_EQ(MatrixOf(second).values, m.values);
        // Leaves full-range stereo, so that the put_Config at the top of the next round is a real
        // change that invalidates this round's data.
        ASSERT_EQ(bank->put_Config(PQ_BM_BIAMPSTEREO), S_OK);
    }
}

TEST_F(BoxCfgBankTest, FilterDataThatDoesNotFitIsRefusedOrFilledWithZeros)
{
    com::ComVariant number(LONG{3});
    // Neither a plain number nor an empty VARIANT is an array. Both are refused before anything is
    // stored, so the valid flag stays 0.
    EXPECT_EQ(bank->put_Data(number), E_INVALIDARG);
    EXPECT_EQ(bank->put_Data2(com::ComVariant()), E_INVALIDARG);
    LONG valid = 1;
    ASSERT_EQ(bank->get_DataValid(&valid), S_OK);
    EXPECT_EQ(valid, 0);

    // Two channels in bi-amp stereo: Left Sub takes channel 0 and Left way 0 channel 1; the
    // channels the array lacks read as zeros.
    ASSERT_EQ(bank->put_Data(SixChannels(2, 2)), S_OK);
    com::ComVariant whole;
    ASSERT_EQ(bank->get_Data(&whole), S_OK);
    const Matrix m = MatrixOf(whole);
    ASSERT_EQ(m.columns, 6u);
    EXPECT_EQ(m.At(0, 0), Sample(0, 0));
    EXPECT_EQ(m.At(1, 1), Sample(1, 1));
    for (ULONG c = 2; c < 6; ++c)
        EXPECT_EQ(m.At(0, c), 0.0);

    // An output whose data cannot be stored fails the put and leaves the data invalid.
    SAFEARRAYBOUND bound{2, 0};
    com::ComVariant texts;
    V_VT(&texts) = VT_ARRAY | VT_BSTR;
    V_ARRAY(&texts) = SafeArrayCreate(VT_BSTR, 1, &bound);
    // An array of texts passes the check for an array and fails later, when an output tries to
    // store its part. The flag was 1 from the put above and must drop to 0, since the outputs may
    // no longer belong together.
    EXPECT_EQ(bank->put_Data(texts), E_FAIL);
    ASSERT_EQ(bank->get_DataValid(&valid), S_OK);
    EXPECT_EQ(valid, 0);
}

TEST_F(BoxCfgBankTest, EqualiserDataIsAnyArrayOfNumbers)
{
    ASSERT_EQ(bank->put_EqualiserData(FloatMatrix(3, 2, {1, 2, 3, 4, 5, 6})), S_OK);
    // Equaliser data is announced with its own event type, PQ_EV_DATA_CHANGE, and not with the
    // PQ_EV_DEFAULT of the plain values.
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DATA_CHANGE}}));
    com::ComVariant stored;
    ASSERT_EQ(bank->get_EqualiserData(&stored), S_OK);
    EXPECT_EQ(MatrixOf(stored).values, (std::vector<double>{1, 2, 3, 4, 5, 6}));

    com::ComVariant number(LONG{1});
    EXPECT_EQ(bank->put_EqualiserData(number), PelmoErrorResult(IDS_E_NOTANARRAY));
    SAFEARRAYBOUND cube[3] = {{1, 0}, {1, 0}, {1, 0}};
    // One element in each of three dimensions: the number of dimensions is the one thing that can
    // be refused here.
    com::ComVariant threeD;
    V_VT(&threeD) = VT_ARRAY | VT_R4;
    V_ARRAY(&threeD) = SafeArrayCreate(VT_R4, 3, cube);
    EXPECT_EQ(bank->put_EqualiserData(threeD), PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS));
    // Cleared before it is used again, so that the old array is freed and cannot pass for the new
    // answer.
    stored.Clear();
    ASSERT_EQ(bank->get_EqualiserData(&stored), S_OK);
    EXPECT_EQ(MatrixOf(stored).values.size(), 6u); // kept

    // An empty VARIANT removes the equaliser data, whereas put_Data and put_Data2 refuse one.
    ASSERT_EQ(bank->put_EqualiserData(com::ComVariant()), S_OK);
    stored.Clear();
    ASSERT_EQ(bank->get_EqualiserData(&stored), S_OK);
    EXPECT_EQ(V_VT(&stored), VT_EMPTY);
}

TEST_F(BoxCfgBankTest, StreamOfANewProfileIsTheCurrentLayout)
{
    const std::u16string id = IdOf(bank.Get());
    const std::u16string spkrsId = IdOf(OutputsOf(bank.Get()).Get());
    const fs::path file = Save("bank.pqp");
    const auto stream = StreamOf(file, id);
    EXPECT_EQ(VersionWordOf(stream), kBankWord);
    Bytes expected;
    // The mode, then the reference to the outputs collection with its object id. After these come
    // the valid flag, a lone zero word in place of the equaliser array, the sample rate and the
    // target.
    expected.I32(PQ_BM_BIAMPSTEREO).U16(1).Append(IdBytes(spkrsId)).U32(0);
    expected.I32(0).U16(0).I32(96000).F32(0.0f);
    EXPECT_EQ(ContentOf(stream), expected.Get());
}

TEST_F(BoxCfgBankTest, EveryFieldSurvivesSavingAndReopening)
{
    // Every value put here differs from a new profile's default, so a field lost in saving shows
    // up. The mode comes before the data, which a later change would invalidate, and tri-amp uses
    // all six channels, so no column is a mere zero.
    ASSERT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
    ASSERT_EQ(bank->put_Data(SixChannels(2)), S_OK);
    ASSERT_EQ(bank->put_EqualiserData(FloatMatrix(2, 3, {1, 2, 3, 4, 5, 6})), S_OK);
    ASSERT_EQ(bank->put_SampleRate(44100), S_OK);
    ASSERT_EQ(bank->put_FWTarget(-6.5f), S_OK);
    Save("all.pqp");

    auto reopened = Reopen("all.pqp");
    com::ComPtr<IBoxCfg> loadedConfig;
    ASSERT_EQ(ConfigsOf(reopened.Get())->get_Item(1, loadedConfig.Put()), S_OK);
    auto loaded = BankOf(loadedConfig.Get(), 1);
    LONG mode = 0, valid = 0, rate = 0;
    FLOAT target = 0;
    EXPECT_EQ(loaded->get_Config(&mode), S_OK);
    EXPECT_EQ(mode, PQ_BM_TRIAMP);
    EXPECT_EQ(loaded->get_DataValid(&valid), S_OK);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(loaded->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(loaded->get_FWTarget(&target), S_OK);
    EXPECT_EQ(target, -6.5f);
    com::ComVariant equaliser;
    ASSERT_EQ(loaded->get_EqualiserData(&equaliser), S_OK);
    const Matrix eq = MatrixOf(equaliser);
    EXPECT_EQ(eq.rows, 2u);
    EXPECT_EQ(eq.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // The outputs keep their own data: the profile assembles it again.
    com::ComVariant whole;
    ASSERT_EQ(loaded->get_Data(&whole), S_OK);
    const Matrix m = MatrixOf(whole);
    ASSERT_EQ(m.columns, 6u);
    for (ULONG c = 0; c < 6; ++c)
        EXPECT_EQ(m.At(1, c), Sample(1, c));
    // The outputs were loaded with the profile, so no default ones may be added to them.
    EXPECT_EQ(CountOf(OutputsOf(loaded.Get()).Get()), 4);
}

TEST_F(BoxCfgBankTest, OlderLayoutsReadWhatTheyHoldAndKeepTheRestAtTheirDefaults)
{
    const std::u16string id = IdOf(bank.Get());
    const std::u16string spkrsId = IdOf(OutputsOf(bank.Get()).Get());
    // Marks the saved Left output. A gain of 4 after loading means that the stored outputs were
    // found, and 0 that new ones were made.
    ASSERT_EQ(OutputOf(bank.Get(), 1)->put_GaindB(4.0f), S_OK);
    const fs::path file = Save("old.pqp");

    // Versions 5 to 7 carry an extra array that must be read past and not kept. Its values differ
    // from the equaliser's, so taking one for the other would be noticed.
    const std::vector<float> discarded = {99, 98, 97};
    const std::vector<float> equaliser = {1, 2};
    // Builds the stream field by field as each version has it. Version 7, for example, is mode,
    // outputs reference, extra array, valid flag and equaliser; version 8 is the same without the
    // extra array. Reading a field that a version lacks would shift everything after it.
    for (int version = 3; version <= 10; ++version) {
        SCOPED_TRACE(version);
        Bytes content;
        content.I32(PQ_BM_FULLRANGEMONO);
        if (version >= 4)
            content.U16(1).Append(IdBytes(spkrsId)).U32(0);
        if (version >= 5 && version <= 7)
            content.Append(ArrayRecordOf(discarded));
        if (version >= 6)
            content.I32(1);
        if (version >= 7)
            content.Append(ArrayRecordOf(equaliser));
        if (version >= 9)
            content.I32(22050);
        if (version >= 10)
            content.F32(2.5f);
        ReplaceContent(file, id, 0x80000000u | static_cast<DWORD>(version), content.Get());

        auto reopened = Reopen("old.pqp");
        com::ComPtr<IBoxCfg> loadedConfig;
        ASSERT_EQ(ConfigsOf(reopened.Get())->get_Item(1, loadedConfig.Put()), S_OK);
        auto loaded = BankOf(loadedConfig.Get(), 1);
        ASSERT_TRUE(loaded);
        LONG mode = 0, valid = -1, rate = 0;
        FLOAT target = -1;
        EXPECT_EQ(loaded->get_Config(&mode), S_OK);
        EXPECT_EQ(mode, PQ_BM_FULLRANGEMONO);
        EXPECT_EQ(loaded->get_DataValid(&valid), S_OK);
        EXPECT_EQ(valid, version >= 6 ? 1 : 0);
        EXPECT_EQ(loaded->get_SampleRate(&rate), S_OK);
        // A stream without a sample rate loads as 48000, not as the 96000 that a new profile
        // starts with. Old profiles would change their rate if the two defaults were merged.
        EXPECT_EQ(rate, version >= 9 ? 22050 : 48000);
        EXPECT_EQ(loaded->get_FWTarget(&target), S_OK);
        EXPECT_EQ(target, version >= 10 ? 2.5f : 0.0f);
        com::ComVariant stored;
        ASSERT_EQ(loaded->get_EqualiserData(&stored), S_OK);
        if (version >= 7) {
            EXPECT_EQ(MatrixOf(stored).values, (std::vector<double>{1, 2}));
        } else {
            EXPECT_EQ(V_VT(&stored), VT_EMPTY);
        }
        // Before version 4 the outputs were not referenced: the profile gets four new ones.
        auto left = OutputOf(loaded.Get(), 1);
        FLOAT gain = -1;
        ASSERT_EQ(left->get_GaindB(&gain), S_OK);
        EXPECT_EQ(gain, version >= 4 ? 4.0f : 0.0f);
        EXPECT_EQ(CountOf(OutputsOf(loaded.Get()).Get()), 4);
        // The next round replaces the stream in this same file, so the project has to let go of it
        // first.
        ASSERT_EQ(reopened->CloseFile(), S_OK);
    }
}

TEST_F(BoxCfgBankTest, DamagedStreamsFailToLoad)
{
    const std::u16string id = IdOf(bank.Get());
    const std::u16string spkrsId = IdOf(OutputsOf(bank.Get()).Get());
    const fs::path file = Save("damaged.pqp");
    Bytes whole;
    // A complete stream of 62 bytes: mode at 0, reference at 4, valid flag at 26, equaliser array
    // at 30, sample rate at 54 and target at 58.
    whole.I32(1).U16(1).Append(IdBytes(spkrsId)).U32(0).I32(1).Append(ArrayRecordOf({1, 2}));
    whole.I32(48000).F32(0);
    const auto bytes = whole.Get();
    auto badArray = bytes;
    // Offset 30 is 4 bytes of mode, 2 + 16 + 4 of the reference and 4 of the valid flag.
    badArray[30] = 9; // an array marker no layout has
    std::vector<std::vector<BYTE>> damaged = {badArray, {}};
    // Each cut ends inside a different part: the mode (2), the reference's marker (5), its id
    // (20), the valid flag (29), the array's dimension count (33), its lower bound (40) and the
    // last byte of the target.
    for (std::size_t cut : {std::size_t{2}, std::size_t{5}, std::size_t{20}, std::size_t{29},
                            std::size_t{33}, std::size_t{40}, bytes.size() - 1})
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t k = 0; k < damaged.size(); ++k) {
        SCOPED_TRACE(k);
        ReplaceContent(file, id, kBankWord, damaged[k]);
        auto reopened = Reopen("damaged.pqp");
        com::ComPtr<IBoxCfg> loadedConfig;
        // The configuration still opens, because the profile has a stream of its own. The damage
        // shows when get_Bank loads that profile.
        ASSERT_EQ(ConfigsOf(reopened.Get())->get_Item(1, loadedConfig.Put()), S_OK);
        com::ComPtr<IBoxCfgBank> loaded;
        EXPECT_TRUE(FAILED(loadedConfig->get_Bank(1, loaded.Put())));
        ASSERT_EQ(reopened->CloseFile(), S_OK);
    }
}

TEST_F(BoxCfgBankTest, AnOutputsReferenceToAnotherClassIsRefused)
{
    const std::u16string id = IdOf(bank.Get());
    const std::u16string configsId = IdOf(ConfigsOf(project.Get()).Get());
    const fs::path file = Save("foreign.pqp");
    Bytes content;
    // The stream is complete and well formed; the one thing wrong is the id, which names the
    // project's collection of configurations instead of a collection of outputs.
    content.I32(1).U16(1).Append(IdBytes(configsId)).U32(0).I32(0).U16(0).I32(48000).F32(0);
    ReplaceContent(file, id, kBankWord, content.Get());
    auto reopened = Reopen("foreign.pqp");
    com::ComPtr<IBoxCfg> loadedConfig;
    ASSERT_EQ(ConfigsOf(reopened.Get())->get_Item(1, loadedConfig.Put()), S_OK);
    com::ComPtr<IBoxCfgBank> loaded;
    EXPECT_EQ(loadedConfig->get_Bank(1, loaded.Put()), PelmoErrorResult(IDS_E_FORMAT));
    // The collection that was named stays what it is.
    EXPECT_EQ(CountOf(ConfigsOf(reopened.Get()).Get()), 1);
}

// A stored reference to an empty collection is valid, yet a loaded profile must have its outputs,
// so loading fills the collection again with the four defaults in their usual order.
TEST_F(BoxCfgBankTest, AnEmptiedProfileGetsItsFourOutputsAgain)
{
    auto outputs = OutputsOf(bank.Get());
    ASSERT_EQ(outputs->RemoveAll(), S_OK);
    EXPECT_EQ(CountOf(outputs.Get()), 0);
    outputs = nullptr;
    Save("emptied.pqp");
    auto reopened = Reopen("emptied.pqp");
    com::ComPtr<IBoxCfg> loadedConfig;
    ASSERT_EQ(ConfigsOf(reopened.Get())->get_Item(1, loadedConfig.Put()), S_OK);
    auto loaded = BankOf(loadedConfig.Get(), 1);
    auto refilled = OutputsOf(loaded.Get());
    ASSERT_EQ(CountOf(refilled.Get()), 4);
    EXPECT_EQ(NameOf(OutputOf(loaded.Get(), 3).Get()), u"Right Sub");
}

TEST_F(BoxCfgBankTest, ACopiedProfileBringsItsOutputsAndNoDefaultOnes)
{
    // A gain of -2 on Right tells a copied output from a default one, whose gain would be 0.
    ASSERT_EQ(OutputOf(bank.Get(), 4)->put_GaindB(-2.0f), S_OK);
    ASSERT_EQ(bank->put_SampleRate(44100), S_OK);
    auto other = NewProject();
    com::ComPtr<IBoxCfg> target;
    ASSERT_EQ(ConfigsOf(other.Get())->Add(Text(u"Copy"), target.Put()), S_OK);
    com::ComPtr<IBoxCfgBanks> banks;
    ASSERT_EQ(target->get_Banks(banks.Put()), S_OK);
    auto destination = com::QueryAs<_Collection>(banks.Get());
    com::ComVariant result;
    ASSERT_EQ(bank->Copy(destination.Get(), &result), S_OK);
    ASSERT_EQ(V_VT(&result), VT_DISPATCH);
    auto copy = com::QueryAs<IBoxCfgBank>(V_DISPATCH(&result));
    ASSERT_TRUE(copy);
    // The new configuration came with four profiles of its own, and the copy is added as the
    // fifth.
    EXPECT_EQ(CountOf(banks.Get()), 5);
    EXPECT_NE(IdOf(copy.Get()), IdOf(bank.Get()));
    LONG rate = 0;
    EXPECT_EQ(copy->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 44100);
    auto copiedOutputs = OutputsOf(copy.Get());
    // Default outputs made besides the copied ones would raise this count above four.
    ASSERT_EQ(CountOf(copiedOutputs.Get()), 4);
    FLOAT gain = 0;
    EXPECT_EQ(OutputOf(copy.Get(), 4)->get_GaindB(&gain), S_OK);
    EXPECT_EQ(gain, -2.0f);
    EXPECT_NE(IdOf(copiedOutputs.Get()), IdOf(OutputsOf(bank.Get()).Get()));
}

TEST_F(BoxCfgBankTest, CopiedContentsLeaveEachProfileItsOwnOutputs)
{
    auto second = BankOf(config.Get(), 2);
    ASSERT_EQ(bank->put_SampleRate(22050), S_OK);
    ASSERT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
    // Read before the copy, to show afterwards that CopyContents carried over the values but not
    // the reference to the outputs. With the reference copied, both profiles would share one
    // collection.
    const std::u16string ownOutputs = IdOf(OutputsOf(second.Get()).Get());
    ASSERT_EQ(bank->CopyContents(com::QueryAs<_Collectable>(second.Get()).Get()), S_OK);
    LONG rate = 0, mode = 0;
    EXPECT_EQ(second->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(second->get_Config(&mode), S_OK);
    EXPECT_EQ(mode, PQ_BM_TRIAMP);
    EXPECT_EQ(IdOf(OutputsOf(second.Get()).Get()), ownOutputs);
    EXPECT_NE(IdOf(OutputsOf(second.Get()).Get()), IdOf(OutputsOf(bank.Get()).Get()));
    // Removing one profile leaves the other's outputs in place.
    com::ComPtr<IBoxCfgBanks> banks;
    ASSERT_EQ(config->get_Banks(banks.Put()), S_OK);
    ASSERT_EQ(banks->Remove(2), S_OK);
    EXPECT_EQ(CountOf(OutputsOf(second.Get()).Get()), 4);
}

} // namespace
