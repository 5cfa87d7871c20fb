// The device configuration: its four default profiles, the partner tweak tables with their
// bounds, conversions and change notices, the stream it writes and the older ones it reads,
// and its removal.
#include "BoxCfgTestSupport.h"

#include "pelmo/PelmoModule.h"

#include "win/Registry.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace boxcfg_test;

namespace {

// Version word expected ahead of the content that Build(2) describes. The older layouts are tested
// with the words 0x00000001 and 0x80000000, so a word with the high bit clear has to load as well.
constexpr DWORD kBoxCfgWord = 0x80000002;
// Defaults at index p - 1 for p from 1 to 16. The value follows from the two tables below: 0 where
// both are 0, 2 where just the right one is set, 1 where just the left one is, 3 where both are.
// For p = 6 left and right are 1 and 1, so FIR is 3.
constexpr LONG kFir[16] = {0, 2, 2, 2, 1, 3, 3, 3, 1, 3, 3, 3, 1, 3, 3, 3};
// The left default is (p - 1) / 4 and the right one (p - 1) % 4. For p = 7 that gives 6 / 4 = 1
// and 6 % 4 = 2.
constexpr LONG kIirLeft[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
constexpr LONG kIirRight[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

// The content of a configuration as the current layout writes it, from its parts.
struct ConfigContent
{
    std::u16string banksId; // empty: no Banks reference
    SHORT userParametric = 0;
    // Null writes a length of 0 and no characters, which is what a new configuration stores.
    const char16_t* text = nullptr;
    // The 96 slots are 16 values of p times 6 outputs, with p, o at (p - 1) * 6 + (o - 1). So 1, 6
    // is slot 5 and 16, 6 is slot 95.
    std::vector<LONG> mute = std::vector<LONG>(96, 0);
    std::vector<LONG> invert = std::vector<LONG>(96, 0);
    std::vector<float> level = std::vector<float>(96, 0.0f);
    // Stored as floats although the interface takes and returns integers, so a stream can hold
    // fractions and huge values that no put could have written.
    std::vector<float> delay = std::vector<float>(96, 0.0f);
    // The selections are 32 bits wide in the stream, while the interface passes them as SHORT.
    std::vector<LONG> fir = std::vector<LONG>(std::begin(kFir), std::end(kFir));
    std::vector<LONG> iirLeft = std::vector<LONG>(std::begin(kIirLeft), std::end(kIirLeft));
    std::vector<LONG> iirRight = std::vector<LONG>(std::begin(kIirRight), std::end(kIirRight));
    LONG lockEQ = 0;

    // `version` 0, 1 or 2 leaves out what that layout lacks.
    std::vector<BYTE> Build(int version = 2) const
    {
        // The order of the appends below is the layout itself. Moving one shifts the offsets that
        // the tests compute by hand, such as the text length at byte 24.
        Bytes b;
        // The reference opens with a 16-bit mark. With an id it takes 2 + 16 + 4 = 22 bytes;
        // without one the mark 0 stands alone in 2 bytes, and everything after it lies 20 bytes
        // earlier.
        if (banksId.empty()) {
            b.U16(0);
        } else {
            b.U16(1).Append(IdBytes(banksId)).U32(0);
        }
        // Version 0 ends right after the reference, so with a Banks id its whole content is 22
        // bytes.
        if (version == 0)
            return b.Get();
        b.U16(static_cast<USHORT>(userParametric));
        if (text)
            b.Text(text);
        else
            b.U32(0);
        // Four tables of 96 four-byte values follow one another, 384 bytes each: mute, invert,
        // level, delay.
        for (LONG v : mute)
            b.I32(v);
        for (LONG v : invert)
            b.I32(v);
        for (float v : level)
            b.F32(v);
        for (float v : delay)
            b.F32(v);
        for (const auto* table : {&fir, &iirLeft, &iirRight})
            for (LONG v : *table)
                b.I32(v);
        // The lock comes last, so a version 1 content is a version 2 content without its final
        // four bytes.
        if (version >= 2)
            b.I32(lockEQ);
        return b.Get();
    }
};

// Adds to the fixture the two steps that the stream tests share: saving a project with a known
// configuration, whose stream is then read or replaced by id, and fetching the configuration from
// the reopened project.
class BoxCfgTest : public BoxCfgFixture
{
protected:
    // A saved project with one configuration "Studio"; its id and that of its Banks.
    fs::path SaveOneConfig(const std::string& name, std::u16string* configId,
                           std::u16string* banksId = nullptr)
    {
        auto config = AddConfig(u"Studio");
        *configId = IdOf(config.Get());
        // The id of the Banks is needed by tests that build a replacement content, since that
        // content must refer to the collection that the file really holds.
        if (banksId) {
            com::ComPtr<IBoxCfgBanks> banks;
            EXPECT_EQ(config->get_Banks(banks.Put()), S_OK);
            *banksId = IdOf(banks.Get());
        }
        return Save(name);
    }
    static com::ComPtr<IBoxCfg> FirstConfig(IProject* root)
    {
        // The items of a collection count from 1. A stored configuration is read when it is asked
        // for here, and a failed expectation does not stop the test, so the result can be null and
        // callers check it before use.
        com::ComPtr<IBoxCfg> config;
        EXPECT_EQ(ConfigsOf(root)->get_Item(1, config.Put()), S_OK);
        return config;
    }
};

TEST_F(BoxCfgTest, NewConfigurationHoldsFourProfilesInOrder)
{
    auto config = AddConfig(u"Studio");
    ASSERT_TRUE(config);
    EXPECT_EQ(NameOf(config.Get()), u"Studio");
    com::ComPtr<IBoxCfgBanks> banks;
    ASSERT_EQ(config->get_Banks(banks.Put()), S_OK);
    EXPECT_EQ(NameOf(banks.Get()), u"Kwt PROFILES");
    ASSERT_EQ(CountOf(banks.Get()), 4);
    const char16_t* names[] = {u"Bypass", u"Profile 1", u"Profile 2", u"Profile 3"};
    // Bank counts from 0, so index 0 is "Bypass" and index 3 is "Profile 3", while get_Item on the
    // same collection would take 1 to 4.
    for (LONG n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(NameOf(BankOf(config.Get(), n).Get()), names[n]);
    }
    EXPECT_EQ(NameOf(ConfigsOf(project.Get()).Get()), u"Kwt CONFIGURATIONS");

    // Bank counts from 0 and answers as Item of Banks does past the end.
    com::ComPtr<IBoxCfgBank> bank;
    // The out-pointer is cleared first.
    IBoxCfgBank* raw = reinterpret_cast<IBoxCfgBank*>(0x1);
    // The pointer starts as a bogus non-null value so that the clearing can be seen. It is a raw
    // pointer because a smart pointer would try to release that value.
    EXPECT_EQ(config->get_Bank(4, &raw), E_INVALIDARG);
    EXPECT_EQ(raw, nullptr);
    com::ComPtr<IBoxCfgBank> fifth;
    EXPECT_EQ(banks->get_Item(5, fifth.Put()), E_INVALIDARG);
    EXPECT_EQ(config->get_Bank(-1, bank.Put()), E_INVALIDARG);
    // Turning this index into one that counts from 1 would overflow a LONG, so it has to be
    // refused without relying on that sum.
    EXPECT_EQ(config->get_Bank(std::numeric_limits<LONG>::max(), bank.Put()), E_INVALIDARG);
    EXPECT_EQ(config->get_Bank(0, nullptr), E_POINTER);

    com::ComPtr<IProject> root;
    ASSERT_EQ(config->get_Root(root.Put()), S_OK);
    EXPECT_EQ(root.Get(), project.Get());
    com::ComPtr<IBoxCfgs> parent;
    ASSERT_EQ(config->get_Parent(parent.Put()), S_OK);
    // The parent is compared by id, which identifies the stored object whichever interface pointer
    // is handed out.
    EXPECT_EQ(IdOf(parent.Get()), IdOf(ConfigsOf(project.Get()).Get()));
    com::ComPtr<IProject> owner;
    ASSERT_EQ(ConfigsOf(project.Get())->get_Parent(owner.Put()), S_OK);
    EXPECT_EQ(owner.Get(), project.Get());
}

TEST_F(BoxCfgTest, AddingQueuesTheConfigurationsEventsAndMarksTheProject)
{
    // The collection is fetched before the queue is emptied, so events from its own first use are
    // not mistaken for those of the configuration.
    ConfigsOf(project.Get());
    events.Take();
    AddConfig(u"Studio");
    const auto heard = events.Take();
    // The configuration's own creation (it made its Banks) and the collection's.
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(DISPID{2}, LONG{PQ_EV_CREATE})),
              heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(DISPID{1}, LONG{PQ_EV_CREATE})),
              heard.end());
    EXPECT_TRUE(IsModified(project.Get()));
}

TEST_F(BoxCfgTest, DefaultTweaksAndSelections)
{
    auto config = AddConfig(u"Studio");
    for (SHORT p = 1; p <= 16; ++p) {
        SCOPED_TRACE(p);
        // -7 is none of the defaults, so a getter that answers S_OK without writing its result is
        // noticed.
        SHORT fir = -7, left = -7, right = -7;
        ASSERT_EQ(config->get_ZvA_FIR(p, &fir), S_OK);
        ASSERT_EQ(config->get_ZvA_IIRLeft(p, &left), S_OK);
        ASSERT_EQ(config->get_ZvA_IIRRight(p, &right), S_OK);
        EXPECT_EQ(fir, kFir[p - 1]);
        EXPECT_EQ(left, kIirLeft[p - 1]);
        EXPECT_EQ(right, kIirRight[p - 1]);
        for (SHORT o = 1; o <= 6; ++o) {
            LONG mute = -1, invert = -1, delay = -1;
            FLOAT level = -1;
            EXPECT_EQ(config->get_ZvA_Mute(p, o, &mute), S_OK);
            EXPECT_EQ(config->get_ZvA_Invert(p, o, &invert), S_OK);
            EXPECT_EQ(config->get_ZvA_DelayTweak(p, o, &delay), S_OK);
            EXPECT_EQ(config->get_ZvA_LevelTweak(p, o, &level), S_OK);
            // The defaults are all 0. The three variables start at -1, so one that was left
            // unwritten makes the sum -1.
            EXPECT_EQ(mute + invert + delay, 0);
            EXPECT_EQ(level, 0.0f);
        }
    }
    com::ComBstr text;
    ASSERT_EQ(config->get_ZvA_CustomText(text.Put()), S_OK);
    EXPECT_FALSE(text.IsNull()); // a null text reads as an empty one
    EXPECT_EQ(text.Length(), 0u);
    SHORT parametric = -1;
    LONG lock = -1;
    EXPECT_EQ(config->get_ZvA_UserParametric(&parametric), S_OK);
    EXPECT_EQ(config->get_ZvA_LockEQ(&lock), S_OK);
    EXPECT_EQ(parametric, 0);
    EXPECT_EQ(lock, 0);
}

TEST_F(BoxCfgTest, IndexesOutsideTheTablesAreRefusedInGetAndPut)
{
    auto config = AddConfig(u"Studio");
    events.Take();
    // Each pair breaks one bound or the other. {17, 1} would be slot 96, just past the end, but
    // {1, 7} would be slot 6, which exists and belongs to 2, 1. Checking the computed slot alone
    // would let that one through, so p and o need bounds of their own.
    const std::pair<SHORT, SHORT> outside[] = {{0, 1}, {17, 1}, {1, 0}, {1, 7}, {-1, 3}};
    for (const auto& [p, o] : outside) {
        SCOPED_TRACE(testing::Message() << p << "," << o);
        LONG value = 0;
        FLOAT level = 0;
        EXPECT_EQ(config->get_ZvA_Mute(p, o, &value), E_INVALIDARG);
        EXPECT_EQ(config->put_ZvA_Mute(p, o, 1), E_INVALIDARG);
        EXPECT_EQ(config->get_ZvA_Invert(p, o, &value), E_INVALIDARG);
        EXPECT_EQ(config->put_ZvA_Invert(p, o, 1), E_INVALIDARG);
        EXPECT_EQ(config->get_ZvA_DelayTweak(p, o, &value), E_INVALIDARG);
        EXPECT_EQ(config->put_ZvA_DelayTweak(p, o, 1), E_INVALIDARG);
        EXPECT_EQ(config->get_ZvA_LevelTweak(p, o, &level), E_INVALIDARG);
        EXPECT_EQ(config->put_ZvA_LevelTweak(p, o, 1.0f), E_INVALIDARG);
    }
    for (SHORT p : {SHORT{0}, SHORT{17}}) {
        SHORT value = 0;
        EXPECT_EQ(config->get_ZvA_FIR(p, &value), E_INVALIDARG);
        EXPECT_EQ(config->put_ZvA_FIR(p, 1), E_INVALIDARG);
        EXPECT_EQ(config->get_ZvA_IIRLeft(p, &value), E_INVALIDARG);
        EXPECT_EQ(config->put_ZvA_IIRLeft(p, 1), E_INVALIDARG);
        EXPECT_EQ(config->get_ZvA_IIRRight(p, &value), E_INVALIDARG);
        EXPECT_EQ(config->put_ZvA_IIRRight(p, 1), E_INVALIDARG);
    }
    // The indexes are valid here, so the null result pointer is the sole reason to refuse.
    EXPECT_EQ(config->get_ZvA_Mute(1, 1, nullptr), E_POINTER);
    EXPECT_EQ(config->get_ZvA_FIR(1, nullptr), E_POINTER);
    EXPECT_EQ(config->get_ZvA_CustomText(nullptr), E_POINTER);
    EXPECT_EQ(config->get_ZvA_LockEQ(nullptr), E_POINTER);
    EXPECT_EQ(config->get_ZvA_UserParametric(nullptr), E_POINTER);
    // Events were drained before the loops, so an empty queue shows that none of the refused puts
    // announced a change.
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(BoxCfgTest, PutsStoreAndNotifyOnceAndAnswerSFalseForTheStoredValue)
{
    auto config = AddConfig(u"Studio");
    // One row for each property that compares before it stores: the put to repeat and a check that
    // reads the value back.
    struct Case
    {
        const char* name;
        std::function<HRESULT()> put;
        std::function<bool()> stored;
    };
    IBoxCfg* c = config.Get();
    // The values differ from the defaults on purpose, because putting the stored value answers
    // S_FALSE. IIRRight at 16 starts as 3 and is set to 0, IIRLeft at 5 starts as 1 and is set to
    // 7.
    const Case cases[] = {
        {"Mute", [&] { return c->put_ZvA_Mute(16, 6, 1); },
         [&] {
             LONG v = 0;
             return c->get_ZvA_Mute(16, 6, &v) == S_OK && v == 1;
         }},
        {"Invert", [&] { return c->put_ZvA_Invert(2, 3, -1); },
         [&] {
             LONG v = 0;
             return c->get_ZvA_Invert(2, 3, &v) == S_OK && v == -1;
         }},
        {"LevelTweak", [&] { return c->put_ZvA_LevelTweak(3, 2, -1.5f); },
         [&] {
             FLOAT v = 0;
             return c->get_ZvA_LevelTweak(3, 2, &v) == S_OK && v == -1.5f;
         }},
        {"DelayTweak", [&] { return c->put_ZvA_DelayTweak(4, 5, 12); },
         [&] {
             LONG v = 0;
             return c->get_ZvA_DelayTweak(4, 5, &v) == S_OK && v == 12;
         }},
        {"UserParametric", [&] { return c->put_ZvA_UserParametric(-300); },
         [&] {
             SHORT v = 0;
             return c->get_ZvA_UserParametric(&v) == S_OK && v == -300;
         }},
        {"FIR", [&] { return c->put_ZvA_FIR(1, 9); },
         [&] {
             SHORT v = 0;
             return c->get_ZvA_FIR(1, &v) == S_OK && v == 9;
         }},
        {"IIRLeft", [&] { return c->put_ZvA_IIRLeft(5, 7); },
         [&] {
             SHORT v = 0;
             return c->get_ZvA_IIRLeft(5, &v) == S_OK && v == 7;
         }},
        {"IIRRight", [&] { return c->put_ZvA_IIRRight(16, 0); },
         [&] {
             SHORT v = 0;
             return c->get_ZvA_IIRRight(16, &v) == S_OK && v == 0;
         }},
        {"LockEQ", [&] { return c->put_ZvA_LockEQ(1); },
         [&] {
             LONG v = 0;
             return c->get_ZvA_LockEQ(&v) == S_OK && v == 1;
         }},
    };
    // Exactly one event is expected for a change, under the configuration's DISPID 2, whichever
    // property was put.
    const std::vector<std::pair<DISPID, LONG>> oneChange = {{2, PQ_EV_DEFAULT}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Empties the queue first, so that what is taken after the put comes from that put alone.
        events.Take();
        EXPECT_EQ(test.put(), S_OK);
        EXPECT_TRUE(test.stored());
        EXPECT_EQ(events.Take(), oneChange);
        // The second, identical put finds its value already stored, so it answers S_FALSE and
        // stays silent.
        EXPECT_EQ(test.put(), S_FALSE);
        EXPECT_TRUE(events.Take().empty());
    }

    // The custom text has no comparison: every put is a change.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(config->put_ZvA_CustomText(Text(u"Hall A")), S_OK);
        EXPECT_EQ(events.Take(), oneChange);
    }
    com::ComBstr text;
    ASSERT_EQ(config->get_ZvA_CustomText(text.Put()), S_OK);
    EXPECT_EQ(TextOf(text.Get()), u"Hall A");
}

TEST_F(BoxCfgTest, DelayTweakTravelsAsAnIntegerThroughAFloat)
{
    auto config = AddConfig(u"Studio");
    LONG value = 0;
    // 2^24 + 1 has no float: the float nearest is 2^24, and the integer still differs from it.
    EXPECT_EQ(config->put_ZvA_DelayTweak(1, 1, 16777217), S_OK);
    ASSERT_EQ(config->get_ZvA_DelayTweak(1, 1, &value), S_OK);
    EXPECT_EQ(value, 16777216);
    // The comparison uses the integer as given: 16777217 against the stored 16777216 is still a
    // change, so the same put answers S_OK again. Rounding to a float before comparing would make
    // this S_FALSE.
    EXPECT_EQ(config->put_ZvA_DelayTweak(1, 1, 16777217), S_OK);
    // This value is what the float holds exactly, so now nothing changes.
    EXPECT_EQ(config->put_ZvA_DelayTweak(1, 1, 16777216), S_FALSE);
    EXPECT_EQ(config->put_ZvA_DelayTweak(1, 1, -2), S_OK);
    ASSERT_EQ(config->get_ZvA_DelayTweak(1, 1, &value), S_OK);
    EXPECT_EQ(value, -2);
}

TEST_F(BoxCfgTest, SelectionsAreSignExtendedAndReadBackAsTheirLowHalf)
{
    auto config = AddConfig(u"Studio");
    // A SHORT of -1 becomes a 32-bit -1, which is four bytes of 0xFF. Widening without the sign
    // would leave 0xFF, 0xFF, 0, 0 in the stream.
    ASSERT_EQ(config->put_ZvA_FIR(2, -1), S_OK);
    SHORT value = 0;
    ASSERT_EQ(config->get_ZvA_FIR(2, &value), S_OK);
    EXPECT_EQ(value, -1);
    const std::u16string id = IdOf(config.Get());
    const fs::path file = Save("fir.pqp");
    const auto content = ContentOf(StreamOf(file, id));
    // Banks reference (22), parametric (2), text length (4), four 384-byte tables, FIR 1.
    const std::size_t firTwo = 22 + 2 + 4 + 4 * 384 + 4;
    // Stops the test on a short stream, since the iterators below would otherwise run past its
    // end.
    ASSERT_GE(content.size(), firTwo + 4);
    EXPECT_EQ(std::vector<BYTE>(content.begin() + firTwo, content.begin() + firTwo + 4),
              (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(BoxCfgTest, StreamOfANewConfigurationIsTheCurrentLayout)
{
    std::u16string id, banksId;
    const fs::path file = SaveOneConfig("new.pqp", &id, &banksId);
    const auto stream = StreamOf(file, id);
    EXPECT_EQ(VersionWordOf(stream), kBoxCfgWord);
    // The default members of ConfigContent are the defaults of a new configuration, so just the id
    // of its Banks has to be filled in.
    ConfigContent expected;
    expected.banksId = banksId;
    EXPECT_EQ(ContentOf(stream), expected.Build());
    // 22 for the reference, 2 for the parametric value, 4 for the empty text, 4 * 384 = 1536 for
    // the tweaks, 3 * 64 = 192 for the selections and 4 for the lock make 1760.
    EXPECT_EQ(ContentOf(stream).size(), 1760u);
}

TEST_F(BoxCfgTest, EveryFieldSurvivesSavingAndReopening)
{
    auto config = AddConfig(u"Studio");
    // 16, 6 is the last slot of its table and 1, 1 below is the first, so a table read back at a
    // shifted position shows up at either end.
    ASSERT_EQ(config->put_ZvA_Mute(16, 6, 1), S_OK);
    ASSERT_EQ(config->put_ZvA_Invert(1, 1, 1), S_OK);
    // -3.25 has an exact float form, so the value can be compared for equality after loading.
    ASSERT_EQ(config->put_ZvA_LevelTweak(7, 3, -3.25f), S_OK);
    ASSERT_EQ(config->put_ZvA_DelayTweak(8, 4, -250), S_OK);
    ASSERT_EQ(config->put_ZvA_FIR(16, 300), S_OK);
    ASSERT_EQ(config->put_ZvA_IIRLeft(1, 2), S_OK);
    ASSERT_EQ(config->put_ZvA_IIRRight(9, -5), S_OK);
    ASSERT_EQ(config->put_ZvA_UserParametric(1234), S_OK);
    ASSERT_EQ(config->put_ZvA_LockEQ(1), S_OK);
    ASSERT_EQ(config->put_ZvA_CustomText(Text(u"Room \u00e9 1")), S_OK);
    const std::u16string profileId = IdOf(BankOf(config.Get(), 2).Get());
    Save("all.pqp");

    auto reopened = Reopen("all.pqp");
    auto loaded = FirstConfig(reopened.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(NameOf(loaded.Get()), u"Studio");
    LONG l = 0;
    FLOAT f = 0;
    SHORT s = 0;
    EXPECT_EQ(loaded->get_ZvA_Mute(16, 6, &l), S_OK);
    EXPECT_EQ(l, 1);
    // The neighbouring slot must still hold its default, which rules out a value that spread or
    // moved by one.
    EXPECT_EQ(loaded->get_ZvA_Mute(16, 5, &l), S_OK);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(loaded->get_ZvA_Invert(1, 1, &l), S_OK);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(loaded->get_ZvA_LevelTweak(7, 3, &f), S_OK);
    EXPECT_EQ(f, -3.25f);
    EXPECT_EQ(loaded->get_ZvA_DelayTweak(8, 4, &l), S_OK);
    EXPECT_EQ(l, -250);
    EXPECT_EQ(loaded->get_ZvA_FIR(16, &s), S_OK);
    EXPECT_EQ(s, 300);
    EXPECT_EQ(loaded->get_ZvA_IIRLeft(1, &s), S_OK);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(loaded->get_ZvA_IIRRight(9, &s), S_OK);
    EXPECT_EQ(s, -5);
    EXPECT_EQ(loaded->get_ZvA_UserParametric(&s), S_OK);
    EXPECT_EQ(s, 1234);
    EXPECT_EQ(loaded->get_ZvA_LockEQ(&l), S_OK);
    EXPECT_EQ(l, 1);
    com::ComBstr text;
    EXPECT_EQ(loaded->get_ZvA_CustomText(text.Put()), S_OK);
    EXPECT_EQ(TextOf(text.Get()), u"Room \u00e9 1");
    // The profiles come back in their order, under their ids.
    EXPECT_EQ(IdOf(BankOf(loaded.Get(), 2).Get()), profileId);
    EXPECT_EQ(NameOf(BankOf(loaded.Get(), 3).Get()), u"Profile 3");
    // Loading the configuration and reading its values must not count as a change to the project.
    EXPECT_FALSE(IsModified(reopened.Get()));
}

TEST_F(BoxCfgTest, OlderLayoutsKeepTheDefaultsOfWhatTheyLack)
{
    std::u16string id, banksId;
    const fs::path file = SaveOneConfig("old.pqp", &id, &banksId);

    // Version 1: everything but the EQ lock.
    ConfigContent v1;
    v1.banksId = banksId;
    v1.userParametric = 77;
    v1.text = u"v1";
    v1.mute[5] = 1; // profile 1, output 6
    v1.fir[0] = 5;
    // Swaps the content inside the saved file under the same id, so the reopened project meets an
    // old layout where it expects this configuration.
    ReplaceContent(file, id, 0x00000001, v1.Build(1));
    {
        auto reopened = Reopen("old.pqp");
        auto config = FirstConfig(reopened.Get());
        ASSERT_TRUE(config);
        // Starts at -1 so that the 0 read below must come from the configuration's default and not
        // from this variable.
        LONG l = -1;
        SHORT s = 0;
        EXPECT_EQ(config->get_ZvA_LockEQ(&l), S_OK);
        EXPECT_EQ(l, 0);
        EXPECT_EQ(config->get_ZvA_Mute(1, 6, &l), S_OK);
        EXPECT_EQ(l, 1);
        EXPECT_EQ(config->get_ZvA_FIR(1, &s), S_OK);
        EXPECT_EQ(s, 5);
        EXPECT_EQ(config->get_ZvA_UserParametric(&s), S_OK);
        EXPECT_EQ(s, 77);
        com::ComBstr text;
        EXPECT_EQ(config->get_ZvA_CustomText(text.Put()), S_OK);
        EXPECT_EQ(TextOf(text.Get()), u"v1");
        com::ComPtr<IBoxCfgBanks> banks;
        ASSERT_EQ(config->get_Banks(banks.Put()), S_OK);
        EXPECT_EQ(CountOf(banks.Get()), 4);
        // The project is closed before the same file is rewritten with the next layout.
        ASSERT_EQ(reopened->CloseFile(), S_OK);
    }

    // Version 0: the Banks reference alone; every setting keeps its default.
    ConfigContent v0;
    v0.banksId = banksId;
    // The content is 22 bytes long here, so the tables, text and selections must come from the
    // defaults and not from reading on.
    ReplaceContent(file, id, 0x80000000, v0.Build(0));
    auto reopened = Reopen("old.pqp");
    auto config = FirstConfig(reopened.Get());
    ASSERT_TRUE(config);
    for (SHORT p = 1; p <= 16; ++p) {
        SHORT fir = -1, right = -1;
        EXPECT_EQ(config->get_ZvA_FIR(p, &fir), S_OK);
        EXPECT_EQ(config->get_ZvA_IIRRight(p, &right), S_OK);
        EXPECT_EQ(fir, kFir[p - 1]);
        EXPECT_EQ(right, kIirRight[p - 1]);
    }
    SHORT s = -1;
    EXPECT_EQ(config->get_ZvA_UserParametric(&s), S_OK);
    EXPECT_EQ(s, 0);
    // Saved again, it is written in the current layout.
    ASSERT_EQ(config->put_ZvA_LockEQ(1), S_OK);
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    const auto stream = StreamOf(file, id);
    EXPECT_EQ(VersionWordOf(stream), kBoxCfgWord);
    ConfigContent current;
    current.banksId = banksId;
    current.lockEQ = 1;
    EXPECT_EQ(ContentOf(stream), current.Build());
}

TEST_F(BoxCfgTest, StoredDelaysReadTruncatedAndBounded)
{
    std::u16string id, banksId;
    const fs::path file = SaveOneConfig("delay.pqp", &id, &banksId);
    ConfigContent content;
    content.banksId = banksId;
    // These go into delay slots 0 to 4, which are outputs 1 to 5 of the first p.
    const float stored[] = {-2.5f, 2.75f, 1e20f, -1e20f, std::numeric_limits<float>::quiet_NaN()};
    // Fractions are cut towards zero, so -2.5 reads as -2 and not -3. Values beyond a LONG stop at
    // its limits and NaN reads as 0; a plain cast of those three would be undefined in C++.
    const LONG expected[] = {-2, 2, std::numeric_limits<LONG>::max(),
                             std::numeric_limits<LONG>::min(), 0};
    for (int i = 0; i < 5; ++i)
        content.delay[static_cast<std::size_t>(i)] = stored[i];
    ReplaceContent(file, id, kBoxCfgWord, content.Build());
    auto reopened = Reopen("delay.pqp");
    auto config = FirstConfig(reopened.Get());
    ASSERT_TRUE(config);
    for (SHORT o = 1; o <= 5; ++o) {
        SCOPED_TRACE(o);
        LONG value = 12345;
        EXPECT_EQ(config->get_ZvA_DelayTweak(1, o, &value), S_OK);
        EXPECT_EQ(value, expected[o - 1]);
    }
}

TEST_F(BoxCfgTest, DamagedStreamsFailToLoadAndLeaveTheFileReadable)
{
    std::u16string id, banksId;
    const fs::path file = SaveOneConfig("damaged.pqp", &id, &banksId);
    ConfigContent good;
    good.banksId = banksId;
    good.text = u"abc";
    const auto whole = good.Build();
    // Odd and overlong text lengths, a text length of 1, and cuts inside every part.
    auto oddLength = whole;
    // Byte 24 is the lowest byte of the text length, after 22 bytes of reference and 2 of
    // parametric value. The characters take two bytes each, so an odd length cannot be right.
    oddLength[24] = 7;
    auto lengthOne = whole;
    lengthOne[24] = 1;
    auto overlong = whole;
    // Little-endian, the four bytes give 0x7FFFFFFF, a length far beyond the stream. It must fail
    // as a bad content and not lead to reading past the end.
    overlong[24] = 0xFF;
    overlong[25] = 0xFF;
    overlong[26] = 0xFF;
    overlong[27] = 0x7F;
    std::vector<std::vector<BYTE>> damaged = {oddLength, lengthOne, overlong};
    // The cuts fall in the reference's mark, its id, the parametric value, the text length, the
    // mute table, the delay table and the lock. With 196 bytes of selections and lock at the end,
    // 300 bytes less stops 104 bytes short of the end of the delays.
    for (std::size_t cut : {std::size_t{1}, std::size_t{10}, std::size_t{23}, std::size_t{27},
                            std::size_t{40}, whole.size() - 300, whole.size() - 2})
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t k = 0; k < damaged.size(); ++k) {
        SCOPED_TRACE(k);
        ReplaceContent(file, id, kBoxCfgWord, damaged[k]);
        auto reopened = Reopen("damaged.pqp");
        com::ComPtr<IBoxCfg> config;
        // The project itself opens; the failure appears when the damaged configuration is asked
        // for, and no half-read object is handed out.
        EXPECT_TRUE(FAILED(ConfigsOf(reopened.Get())->get_Item(1, config.Put())));
        EXPECT_FALSE(config);
        ASSERT_EQ(reopened->CloseFile(), S_OK);
    }
}

TEST_F(BoxCfgTest, ABanksReferenceToAnotherClassIsRefused)
{
    std::u16string id;
    const std::u16string configsId = IdOf(ConfigsOf(project.Get()).Get());
    // "Other" is added before "Studio", which makes "Studio" item 2 in the check below.
    const std::u16string profileId = IdOf(BankOf(AddConfig(u"Other").Get(), 0).Get());
    const fs::path file = SaveOneConfig("foreign.pqp", &id);
    // The ids of the configurations collection and of another configuration's profile (known to
    // the file's directory only), where a profiles collection belongs.
    for (const auto& foreign : {configsId, profileId}) {
        SCOPED_TRACE(std::string(foreign.begin(), foreign.end()));
        ConfigContent content;
        content.banksId = foreign;
        ReplaceContent(file, id, kBoxCfgWord, content.Build());
        auto reopened = Reopen("foreign.pqp");
        auto configs = ConfigsOf(reopened.Get());
        com::ComPtr<IBoxCfg> config;
        // Both ids name objects that exist in the file, so finding the id is not enough: the
        // object must also be a profiles collection, or the load ends with the format error.
        EXPECT_EQ(configs->get_Item(2, config.Put()), PelmoErrorResult(IDS_E_FORMAT));
        EXPECT_EQ(ErrorText(), u"The file format is not recognized");
        EXPECT_FALSE(config);
        // The refused configuration stays listed, so a failed load does not alter the collection.
        EXPECT_EQ(CountOf(configs.Get()), 2);
        ASSERT_EQ(reopened->CloseFile(), S_OK);
    }
}

TEST_F(BoxCfgTest, AConfigurationWithoutBanksGetsAnEmptyCollectionOnFirstUse)
{
    std::u16string id;
    const fs::path file = SaveOneConfig("nobanks.pqp", &id);
    // A default ConfigContent has no Banks id, so the stream says that there is no reference,
    // which is a valid content and not a damaged one.
    ReplaceContent(file, id, kBoxCfgWord, ConfigContent{}.Build());
    auto reopened = Reopen("nobanks.pqp");
    auto config = FirstConfig(reopened.Get());
    ASSERT_TRUE(config);
    // Checked before get_Banks, to show that the change comes from creating the collection and not
    // from loading.
    EXPECT_FALSE(IsModified(reopened.Get()));
    // A recorder of its own is attached to the reopened project, after the configuration was
    // loaded, so it hears what get_Banks causes.
    EventRecorder heard;
    heard.Advise(reopened.Get());
    com::ComPtr<IBoxCfgBanks> banks;
    ASSERT_EQ(config->get_Banks(banks.Put()), S_OK);
    // The late collection starts empty, unlike the one made with a new configuration, which holds
    // four profiles. Bank 0 is therefore already out of range below.
    EXPECT_EQ(CountOf(banks.Get()), 0);
    EXPECT_TRUE(IsModified(reopened.Get()));
    EXPECT_EQ(heard.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_CREATE}}));
    com::ComPtr<IBoxCfgBank> bank;
    EXPECT_EQ(config->get_Bank(0, bank.Put()), E_INVALIDARG);
}

TEST_F(BoxCfgTest, RemovingAConfigurationTakesItsProfilesAndOutputsAlong)
{
    auto config = AddConfig(u"Studio");
    AddConfig(u"Stage");
    auto bank = BankOf(config.Get(), 1);
    // The ids are taken while the objects are still there, since they are what the search after
    // the removal needs.
    const std::u16string bankId = IdOf(bank.Get());
    const std::u16string outputId = IdOf(OutputOf(bank.Get(), 4).Get());
    // Drops the test's own reference, so the removal is tried with no outside holder of the
    // profile.
    bank = nullptr;
    auto configs = ConfigsOf(project.Get());
    // "Studio" was added first and is therefore item 1; "Stage" moves up and must be the one left
    // after reopening.
    ASSERT_EQ(configs->Remove(1), S_OK);
    EXPECT_EQ(CountOf(configs.Get()), 1);
    for (const auto& gone : {bankId, outputId}) {
        com::ComVariant found;
        // FindID answers S_FALSE for an id that the project no longer knows, which must hold for
        // the profile and for the output below it.
        EXPECT_EQ(project->FindID(Text(gone.c_str()), &found), S_FALSE);
    }
    Save("removed.pqp");
    auto reopened = Reopen("removed.pqp");
    auto remaining = FirstConfig(reopened.Get());
    ASSERT_TRUE(remaining);
    EXPECT_EQ(NameOf(remaining.Get()), u"Stage");
    EXPECT_EQ(CountOf(ConfigsOf(reopened.Get()).Get()), 1);
}

TEST_F(BoxCfgTest, ARemovedConfigurationAnswers4009AndKeepsWhatItWasGiven)
{
    auto config = AddConfig(u"Studio");
    // Unlike in the test above, the profile and output are held across the removal, so their
    // answers as orphans can be checked.
    auto bank = BankOf(config.Get(), 1);
    auto output = OutputOf(bank.Get(), 1);
    ASSERT_EQ(ConfigsOf(project.Get())->Remove(1), S_OK);

    const HRESULT orphaned = PelmoErrorResult(IDS_E_ORPHANED);
    LONG value = 0;
    // The value is stored first and the project is looked for afterwards, to announce the change.
    // The put therefore reports the error although the value has gone in.
    EXPECT_EQ(config->put_ZvA_Mute(1, 1, 1), orphaned);
    EXPECT_EQ(ErrorText(), u"Released higher level containers have orphaned object.");
    EXPECT_EQ(config->get_ZvA_Mute(1, 1, &value), orphaned);
    // The value went in before the root was looked for: the same put is no change now.
    EXPECT_EQ(config->put_ZvA_Mute(1, 1, 1), S_FALSE);
    com::ComPtr<IBoxCfgBanks> banks;
    EXPECT_EQ(config->get_Banks(banks.Put()), orphaned);
    com::ComPtr<IProject> root;
    EXPECT_EQ(config->get_Root(root.Put()), orphaned);
    // Its profiles and their outputs went with it.
    EXPECT_EQ(bank->put_SampleRate(44100), orphaned);
    EXPECT_EQ(output->put_GaindB(1.0f), orphaned);
    com::ComBstr name;
    EXPECT_EQ(bank->get_FQName(name.Put()), orphaned);
    EXPECT_EQ(output->get_FQName(name.Put()), orphaned);
}

TEST_F(BoxCfgTest, CopiedContentsLeaveEachConfigurationItsOwnProfiles)
{
    auto source = AddConfig(u"Studio");
    auto target = AddConfig(u"Stage");
    ASSERT_EQ(source->put_ZvA_LockEQ(1), S_OK);
    ASSERT_EQ(source->put_ZvA_CustomText(Text(u"copied")), S_OK);
    com::ComPtr<IBoxCfgBanks> own;
    ASSERT_EQ(target->get_Banks(own.Put()), S_OK);
    const std::u16string ownId = IdOf(own.Get());
    // The object called is the source and the argument receives the contents, so "Stage" takes the
    // lock and text of "Studio".
    ASSERT_EQ(source->CopyContents(com::QueryAs<_Collectable>(target.Get()).Get()), S_OK);
    LONG lock = 0;
    EXPECT_EQ(target->get_ZvA_LockEQ(&lock), S_OK);
    EXPECT_EQ(lock, 1);
    com::ComPtr<IBoxCfgBanks> after;
    ASSERT_EQ(target->get_Banks(after.Put()), S_OK);
    // The reference to the profiles is not part of what is copied. If it were, both configurations
    // would share one collection.
    EXPECT_EQ(IdOf(after.Get()), ownId);
    ASSERT_EQ(ConfigsOf(project.Get())->Remove(1), S_OK);
    // Removing "Studio" takes its profiles along, so the four still counted here show that "Stage"
    // has its own.
    EXPECT_EQ(CountOf(after.Get()), 4);
}

TEST_F(BoxCfgTest, CollectionsTakeTheirPropertyNamesWhenSwitchedOn)
{
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
        key.SetDWORDValue("UseTypeLibNames", 1);
        // The setting is kept in a cache, so without this reset a value read earlier could hide
        // the new one.
        ResetUseTypeLibNamesCache();
    }
    // The project and its collections are made after the switch, so they take the new names:
    // "Banks" where the first test reads "Kwt PROFILES".
    auto named = NewProject();
    com::ComPtr<IBoxCfgs> configs;
    ASSERT_EQ(named->get_BoxCfgs(configs.Put()), S_OK);
    com::ComPtr<IBoxCfg> config;
    ASSERT_EQ(configs->Add(Text(u"Studio"), config.Put()), S_OK);
    com::ComPtr<IBoxCfgBanks> banks;
    ASSERT_EQ(config->get_Banks(banks.Put()), S_OK);
    EXPECT_EQ(NameOf(configs.Get()), u"BoxCfgs");
    EXPECT_EQ(NameOf(banks.Get()), u"Banks");
    EXPECT_EQ(NameOf(OutputsOf(BankOf(config.Get(), 0).Get()).Get()), u"Spkrs");
}

TEST_F(BoxCfgTest, MembersAnswerThroughDispatchByName)
{
    auto config = AddConfig(u"Studio");
    auto dispatch = com::QueryAs<IDispatch>(config.Get());
    // GetIDsOfNames takes pointers to writable characters, so the name is copied into a local
    // array.
    OLECHAR name[] = u"ZvA_Mute";
    LPOLESTR names[] = {name};
    DISPID dispid = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, kPelmoCallLocale, &dispid), S_OK);
    EXPECT_EQ(dispid, 6);
    com::ComVariant bank(LONG{2}), output(LONG{3}), value(LONG{1});
    // The arguments are 2, 3 and 1. Reading the value back at 2, 3 also proves their order, since
    // swapped indexes would have set 3, 2.
    ASSERT_EQ(com::InvokeByDispid(dispatch.Get(), 6, DISPATCH_PROPERTYPUT, {bank, output, value},
                                  nullptr),
              S_OK);
    LONG stored = 0;
    ASSERT_EQ(config->get_ZvA_Mute(2, 3, &stored), S_OK);
    EXPECT_EQ(stored, 1);
    com::ComVariant banks;
    // DISPID 1 on the configuration is its Banks property, which a dispatch caller receives as an
    // object in a variant.
    ASSERT_EQ(com::GetPropertyByDispid(dispatch.Get(), 1, &banks), S_OK);
    ASSERT_EQ(V_VT(&banks), VT_DISPATCH);
    EXPECT_TRUE(com::QueryAs<IBoxCfgBanks>(V_DISPATCH(&banks)));

    auto support = com::QueryAs<ISupportErrorInfo>(config.Get());
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IBoxCfg::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
    // The interface of a profile belongs to another class, so the configuration answers S_FALSE
    // for it and vouches just for the interfaces it implements.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IBoxCfgBank::iid), S_FALSE);
    auto collectionSupport = com::QueryAs<ISupportErrorInfo>(ConfigsOf(project.Get()).Get());
    EXPECT_EQ(collectionSupport->InterfaceSupportsErrorInfo(IBoxCfgs::iid), S_OK);
    EXPECT_EQ(collectionSupport->InterfaceSupportsErrorInfo(IID__Collection), S_OK);
}

} // namespace
