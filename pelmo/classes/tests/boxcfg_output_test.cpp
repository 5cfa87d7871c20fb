// The profile output: its defaults, the bounds of its filter sections, which puts compare, the
// reset by a new amplifier configuration, its arrays, the stream it writes and the older ones
// it reads, and its links to a speaker and a correction.
#include "BoxCfgTestSupport.h"

#include "com/EnumVariant.h"
#include "pelmo/ClassMap.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <functional>

using namespace boxcfg_test;

namespace {

// Checks an output by driving its COM interface, then comparing what the getters, the recorded
// events and the saved bytes say. One fixture opens a configuration and holds its first output; a
// second one derives from it and adds a small catalogue, a speaker and a correction so that links
// can be made. Stream tests build the expected or the altered bytes with a plain builder, swap
// them into a saved file by the output's id, and reopen that file. Events gather in a shared
// recorder, so a test empties it before the step it wants to judge.
constexpr DWORD kOutputWord = 0x80040008;
// This literal has to be exactly the float with the bits 0x3F3504F3 that the stream builder
// writes, as the tests compare it with ==. NewOutputDefaults checks that match.
constexpr float kHalfRoot = 0.70710677f;

// The fields of an output in stream order, with the defaults of a new one.
struct OutputContent
{
    LONG mode = 0;
    float delay = 0;
    LONG configId = PQ_SINGLEAMP;
    // Two zero words, the first for no correction and the second for no speaker. A linked
    // correction replaces both with a word of 1 and three ids, and a speaker alone gives 0, 1 and
    // one id.
    std::vector<BYTE> links = Bytes().U16(0).U16(0).Get();
    // A lone zero word stands for an empty array, so a new output spends two bytes on each of its
    // two arrays.
    std::vector<BYTE> data = Bytes().U16(0).Get();
    std::vector<BYTE> data2 = Bytes().U16(0).Get();
    // A null name is written as a zero length and nothing more.
    const char16_t* correctionName = nullptr;
    const char16_t* speakerName = nullptr;
    float lastCalced = 0;
    float gain = 0;

    // Each version only appends to the one before it, so a lower number cuts the layout short at
    // that point. With the default fields version 0 gives 12 + 6 * 24 = 156 bytes, version 1 gives
    // 160, version 2 gives 164, version 5 gives 268 and version 8 gives 324. New fields must go at
    // the end under a new version, or the older streams built here change shape.
    std::vector<BYTE> Build(int version = 8) const
    {
        Bytes b;
        b.I32(mode).F32(delay).I32(configId);
        // Writes one value for each of the six sections. The stream keeps a field's six values
        // together, rather than the fields of one section, so each call adds 24 bytes.
        auto six = [&](auto write) {
            for (int i = 0; i < 6; ++i)
                write(i);
        };
        six([&](int) { b.I32(0); });                // enables
        six([&](int) { b.F32(1000); });             // high frequencies
        six([&](int) { b.F32(2000); });             // low frequencies
        six([&](int) { b.F32(60); });               // high slopes
        six([&](int) { b.F32(60); });               // low slopes
        // Index 5 is section 6 of the interface, which counts from one. The value in the last slot
        // differs from the others, so a reader that is off by one entry shows up in
        // get_FilterMode(6).
        six([&](int i) { b.I32(i == 5 ? 2 : 0); }); // section modes, the last band-pass
        if (version >= 1)
            b.Append(links);
        if (version >= 2)
            b.Append(data).Append(data2);
        if (version >= 3) {
            six([&](int) { b.I32(0); }); // inverts
            six([&](int) { b.I32(0); }); // tweaks
        }
        if (version >= 4) {
            six([&](int) { b.I32(0); }); // methods high
            six([&](int) { b.I32(0); }); // methods low
        }
        if (version >= 5) {
            // The correction's name comes before the speaker's, and the two are told apart by this
            // order alone.
            for (const char16_t* text : {correctionName, speakerName})
                if (text)
                    b.Text(text);
                else
                    b.U32(0);
        }
        if (version >= 6)
            b.F32(lastCalced);
        if (version >= 7) {
            // The Q values, high ones first and then low ones, are written as raw bits so that no
            // rounding of a decimal literal can change the expected bytes.
            six([&](int) { b.U32(0x3F3504F3); });
            six([&](int) { b.U32(0x3F3504F3); });
        }
        if (version >= 8)
            b.F32(gain);
        return b.Get();
    }
};

class BoxCfgOutputTest : public BoxCfgFixture
{
protected:
    // The base fixture must be set up first, because the configuration is added to what it opens.
    // A failed assertion here keeps the test body from running, so the tests can use the output
    // without checking it again.
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        config = AddConfig(u"Studio");
        // The helper counts banks from 0 while it counts outputs from 1. Bank 0 with output 1 is
        // the one whose full name reads Studio/Bypass/Left.
        bank = BankOf(config.Get(), 0);
        output = OutputOf(bank.Get(), 1);
        ASSERT_TRUE(output);
        // Adding the configuration may have raised events of its own; they are dropped so that a
        // test sees only what it causes.
        events.Take();
    }
    // A fifth output added by name, with the defaults of a new one.
    com::ComPtr<IBoxCfgSpkr> AddOutput()
    {
        com::ComPtr<IBoxCfgSpkr> added;
        // EXPECT is used since a function that returns a value can't contain an ASSERT. A failed
        // add therefore shows up as a null pointer, which the caller has to handle.
        EXPECT_EQ(OutputsOf(bank.Get())->Add(Text(u"Extra"), added.Put()), S_OK);
        return added;
    }
    // Walks from a reopened project to an output of its first configuration and first bank, and
    // returns null if that configuration can't be had. Callers check the result with ASSERT_TRUE
    // before they use it.
    com::ComPtr<IBoxCfgSpkr> LoadedOutput(IProject* root, LONG item)
    {
        com::ComPtr<IBoxCfg> loadedConfig;
        EXPECT_EQ(ConfigsOf(root)->get_Item(1, loadedConfig.Put()), S_OK);
        if (!loadedConfig)
            return {};
        return OutputOf(BankOf(loadedConfig.Get(), 0).Get(), item);
    }

    com::ComPtr<IBoxCfg> config;
    com::ComPtr<IBoxCfgBank> bank;
    com::ComPtr<IBoxCfgSpkr> output;
};

TEST_F(BoxCfgOutputTest, NewOutputDefaults)
{
    auto added = AddOutput();
    ASSERT_TRUE(added);
    // The start values are none of the expected defaults, so a getter that returns S_OK without
    // writing its result fails the comparison.
    LONG l = -1;
    FLOAT f = -1;
    EXPECT_EQ(added->get_ConfigID(&l), S_OK);
    EXPECT_EQ(l, PQ_SINGLEAMP);
    EXPECT_EQ(added->get_Mode(&l), S_OK);
    EXPECT_EQ(l, PQ_FM_DISABLE);
    for (SHORT n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(added->get_FilterFrequencyHi(n, &f), S_OK);
        EXPECT_EQ(f, 1000.0f);
        EXPECT_EQ(added->get_FilterFrequencyLo(n, &f), S_OK);
        EXPECT_EQ(f, 2000.0f);
        EXPECT_EQ(added->get_FilterSlopeHi(n, &f), S_OK);
        EXPECT_EQ(f, 60.0f);
        EXPECT_EQ(added->get_FilterSlopeLo(n, &f), S_OK);
        EXPECT_EQ(f, 60.0f);
        EXPECT_EQ(added->get_FilterQHi(n, &f), S_OK);
        EXPECT_EQ(f, kHalfRoot);
        EXPECT_EQ(added->get_FilterQLo(n, &f), S_OK);
        EXPECT_EQ(f, kHalfRoot);
        // These six getters have the same signature, which lets one list of member pointers hold
        // them all. The value is set back to -1 before each call, or the 0 left by the previous
        // getter would hide one that writes nothing.
        for (auto get : {&IBoxCfgSpkr::get_FilterEnable, &IBoxCfgSpkr::get_FilterTweak,
                         &IBoxCfgSpkr::get_FilterInvert, &IBoxCfgSpkr::get_FilterMode,
                         &IBoxCfgSpkr::get_FilterMethodHi, &IBoxCfgSpkr::get_FilterMethodLo}) {
            l = -1;
            EXPECT_EQ((added.Get()->*get)(n, &l), S_OK);
            EXPECT_EQ(l, 0);
        }
    }
    // Compares the bits and not the value, which ties the literal used by the getter checks to the
    // word that the stream builder writes.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &kHalfRoot, 4);
    EXPECT_EQ(bits, 0x3F3504F3u);
    for (auto get :
         {&IBoxCfgSpkr::get_DelayMs, &IBoxCfgSpkr::get_LastCalcedDelay, &IBoxCfgSpkr::get_GaindB}) {
        f = -1;
        EXPECT_EQ((added.Get()->*get)(&f), S_OK);
        EXPECT_EQ(f, 0.0f);
    }
    // A missing link is no error: the getter returns S_OK and hands back a null pointer.
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ICorrection> correction;
    EXPECT_EQ(added->get_Speaker(speaker.Put()), S_OK);
    EXPECT_FALSE(speaker);
    EXPECT_EQ(added->get_Correction(correction.Put()), S_OK);
    EXPECT_FALSE(correction);
    com::ComBstr name;
    EXPECT_EQ(added->get_CorrectionName(name.Put()), S_OK);
    EXPECT_EQ(name.Length(), 0u);
    EXPECT_EQ(added->get_SpeakerName(name.Put()), S_OK);
    EXPECT_EQ(name.Length(), 0u);
    com::ComVariant data;
    EXPECT_EQ(added->get_Data(&data), S_OK);
    EXPECT_EQ(V_VT(&data), VT_EMPTY);

    com::ComVariant links;
    com::ComBstr fq;
    // This name is read from the fixture's output, not from the added one, and shows the path of
    // configuration, bank and output joined by slashes.
    ASSERT_EQ(output->get_FQName(fq.Put()), S_OK);
    EXPECT_EQ(TextOf(fq.Get()), u"Studio/Bypass/Left");
}

TEST_F(BoxCfgOutputTest, ParentAndRootHaveEachOthersDispids)
{
    auto dispatch = com::QueryAs<IDispatch>(output.Get());
    com::ComVariant parent, root;
    // Here 0x29 must give the parent and 0x28 the project. The calls go through IDispatch by
    // number, as a late-bound client would make them, so renumbering the interface breaks this
    // test even if the C++ methods still work.
    ASSERT_EQ(com::GetPropertyByDispid(dispatch.Get(), 0x29, &parent), S_OK);
    ASSERT_EQ(com::GetPropertyByDispid(dispatch.Get(), 0x28, &root), S_OK);
    ASSERT_EQ(V_VT(&parent), VT_DISPATCH);
    ASSERT_EQ(V_VT(&root), VT_DISPATCH);
    // The parent of an output is the collection it sits in, not the bank. The bank is one step
    // further up, through the collection's own parent.
    EXPECT_TRUE(com::QueryAs<IBoxCfgSpkrs>(V_DISPATCH(&parent)));
    EXPECT_TRUE(com::QueryAs<IProject>(V_DISPATCH(&root)));
    com::ComPtr<IBoxCfgBank> owner;
    ASSERT_EQ(OutputsOf(bank.Get())->get_Parent(owner.Put()), S_OK);
    EXPECT_EQ(IdOf(owner.Get()), IdOf(bank.Get()));
}

TEST_F(BoxCfgOutputTest, SectionsCountFromOneToSixInGetAndPut)
{
    using LongGet = HRESULT (IBoxCfgSpkr::*)(SHORT, LONG*);
    using LongPut = HRESULT (IBoxCfgSpkr::*)(SHORT, LONG);
    using FloatGet = HRESULT (IBoxCfgSpkr::*)(SHORT, FLOAT*);
    using FloatPut = HRESULT (IBoxCfgSpkr::*)(SHORT, FLOAT);
    // Getters and putters are paired by value type, so that two loops can cover all twelve section
    // properties with the same checks.
    const std::pair<LongGet, LongPut> longs[] = {
        {&IBoxCfgSpkr::get_FilterMode, &IBoxCfgSpkr::put_FilterMode},
        {&IBoxCfgSpkr::get_FilterEnable, &IBoxCfgSpkr::put_FilterEnable},
        {&IBoxCfgSpkr::get_FilterTweak, &IBoxCfgSpkr::put_FilterTweak},
        {&IBoxCfgSpkr::get_FilterInvert, &IBoxCfgSpkr::put_FilterInvert},
        {&IBoxCfgSpkr::get_FilterMethodHi, &IBoxCfgSpkr::put_FilterMethodHi},
        {&IBoxCfgSpkr::get_FilterMethodLo, &IBoxCfgSpkr::put_FilterMethodLo},
    };
    const std::pair<FloatGet, FloatPut> floats[] = {
        {&IBoxCfgSpkr::get_FilterFrequencyHi, &IBoxCfgSpkr::put_FilterFrequencyHi},
        {&IBoxCfgSpkr::get_FilterSlopeHi, &IBoxCfgSpkr::put_FilterSlopeHi},
        {&IBoxCfgSpkr::get_FilterFrequencyLo, &IBoxCfgSpkr::put_FilterFrequencyLo},
        {&IBoxCfgSpkr::get_FilterSlopeLo, &IBoxCfgSpkr::put_FilterSlopeLo},
        {&IBoxCfgSpkr::get_FilterQHi, &IBoxCfgSpkr::put_FilterQHi},
        {&IBoxCfgSpkr::get_FilterQLo, &IBoxCfgSpkr::put_FilterQLo},
    };
    IBoxCfgSpkr* o = output.Get();
    // Both neighbours of the range 1 to 6 and a negative number. Zero matters most, because a
    // caller that counts from zero would send it for the first section.
    for (SHORT n : {SHORT{0}, SHORT{7}, SHORT{-1}}) {
        SCOPED_TRACE(n);
        for (const auto& [get, put] : longs) {
            LONG v = 0;
            EXPECT_EQ((o->*get)(n, &v), E_INVALIDARG);
            EXPECT_EQ((o->*put)(n, 1), E_INVALIDARG);
        }
        for (const auto& [get, put] : floats) {
            FLOAT v = 0;
            EXPECT_EQ((o->*get)(n, &v), E_INVALIDARG);
            EXPECT_EQ((o->*put)(n, 1.0f), E_INVALIDARG);
        }
    }
    // Refused puts raise no event, so a listener isn't told of a change that never happened.
    EXPECT_TRUE(events.Take().empty());
    // Two getters look at the index before the pointer.
    EXPECT_EQ(o->get_FilterSlopeHi(7, nullptr), E_INVALIDARG);
    EXPECT_EQ(o->get_FilterFrequencyLo(7, nullptr), E_INVALIDARG);
    EXPECT_EQ(o->get_FilterMode(7, nullptr), E_POINTER);
    EXPECT_EQ(o->get_FilterFrequencyHi(7, nullptr), E_POINTER);
    // Section 6 is the last one.
    ASSERT_EQ(o->put_FilterQLo(6, 2.0f), S_OK);
    FLOAT q = 0;
    ASSERT_EQ(o->get_FilterQLo(6, &q), S_OK);
    EXPECT_EQ(q, 2.0f);
}

TEST_F(BoxCfgOutputTest, ComparedPutsIgnoreTheStoredValueAndTheOthersAlwaysNotify)
{
    // Each case is put twice with one fixed value. The first put changes the output and raises one
    // event; the second tells the two kinds apart, as a compared property stays silent and the
    // others raise the event again.
    IBoxCfgSpkr* o = output.Get();
    const struct
    {
        const char* name;
        std::function<HRESULT()> put;
        // True if the putter compares the new value with the stored one and raises nothing when
        // they are equal. The value in such a case must differ from the one the fixture's output
        // starts with, or the first put would be silent too.
        bool compared;
    } cases[] = {
        {"DelayMs", [&] { return o->put_DelayMs(2.5f); }, true},
        {"Mode", [&] { return o->put_Mode(PQ_FM_CORRECTION); }, true},
        {"LastCalcedDelay", [&] { return o->put_LastCalcedDelay(0.25f); }, true},
        {"FilterMode", [&] { return o->put_FilterMode(2, PQ_LFM_BANDPASS); }, true},
        {"FilterFrequencyHi", [&] { return o->put_FilterFrequencyHi(3, 80.0f); }, true},
        {"FilterSlopeHi", [&] { return o->put_FilterSlopeHi(3, 24.0f); }, true},
        {"FilterFrequencyLo", [&] { return o->put_FilterFrequencyLo(4, 90.0f); }, true},
        {"FilterSlopeLo", [&] { return o->put_FilterSlopeLo(4, 12.0f); }, true},
        {"FilterEnable", [&] { return o->put_FilterEnable(1, 1); }, true},
        {"GaindB", [&] { return o->put_GaindB(-1.0f); }, false},
        {"FilterTweak", [&] { return o->put_FilterTweak(1, PQ_TWEAK_OFF); }, false},
        {"FilterInvert", [&] { return o->put_FilterInvert(1, 1); }, false},
        {"FilterMethodHi", [&] { return o->put_FilterMethodHi(1, PQ_BUTTERWORTH); }, false},
        {"FilterMethodLo", [&] { return o->put_FilterMethodLo(1, PQ_NONE); }, false},
        {"FilterQHi", [&] { return o->put_FilterQHi(1, 0.5f); }, false},
        {"FilterQLo", [&] { return o->put_FilterQLo(1, 0.5f); }, false},
        {"CorrectionName", [&] { return o->put_CorrectionName(Text(u"c")); }, false},
        {"SpeakerName", [&] { return o->put_SpeakerName(Text(u"s")); }, false},
    };
    // The event names dispid 2 for each of these properties, so a listener learns that the output
    // changed but not which field did.
    const std::vector<std::pair<DISPID, LONG>> oneChange = {{2, PQ_EV_DEFAULT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.put(), S_OK);
        EXPECT_EQ(events.Take(), oneChange);
        EXPECT_EQ(c.put(), S_OK);
        const std::vector<std::pair<DISPID, LONG>> none;
        EXPECT_EQ(events.Take(), c.compared ? none : oneChange);
    }
    // With no correction linked, the name getter returns the text that was put.
    com::ComBstr name;
    ASSERT_EQ(o->get_CorrectionName(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"c");
}

TEST_F(BoxCfgOutputTest, ConfigurationPutResetsTheOutputEvenWithTheSameValue)
{
    // Sets fields on both sides of the reset: mode, delay and the enables are expected to fall
    // back, while the gain and the speaker name must stay.
    ASSERT_EQ(output->put_Mode(PQ_FM_CROSSOVER), S_OK);
    ASSERT_EQ(output->put_DelayMs(4.0f), S_OK);
    ASSERT_EQ(output->put_GaindB(3.0f), S_OK);
    for (SHORT n = 1; n <= 6; ++n)
        ASSERT_EQ(output->put_FilterEnable(n, 1), S_OK);
    ASSERT_EQ(output->put_SpeakerName(Text(u"kept")), S_OK);
    events.Take();
    LONG id = 0;
    ASSERT_EQ(output->get_ConfigID(&id), S_OK);
    // Puts back the value that was just read. Were this put compared like the mode or the delay,
    // nothing would be reset and the checks below would fail.
    ASSERT_EQ(output->put_ConfigID(id), S_OK);
    // The reset touches many fields but is reported as one event.
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DEFAULT}}));
    LONG mode = -1;
    // Each start value differs from what is expected: -1 against a delay of 0, and 0 against a
    // gain of 3.
    FLOAT delay = -1, gain = 0;
    EXPECT_EQ(output->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, PQ_FM_DISABLE);
    EXPECT_EQ(output->get_DelayMs(&delay), S_OK);
    EXPECT_EQ(delay, 0.0f);
    EXPECT_EQ(output->get_GaindB(&gain), S_OK);
    EXPECT_EQ(gain, 3.0f);
    for (SHORT n = 1; n <= 6; ++n) {
        LONG enable = -1;
        EXPECT_EQ(output->get_FilterEnable(n, &enable), S_OK);
        EXPECT_EQ(enable, 0);
    }
    com::ComBstr name;
    EXPECT_EQ(output->get_SpeakerName(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"kept");
}

TEST_F(BoxCfgOutputTest, DataTakesArraysAndAnythingElseClearsIt)
{
    const std::vector<std::pair<DISPID, LONG>> dataChange = {{2, PQ_EV_DATA_CHANGE}};
    // The two array properties follow the same rules, so the whole sequence runs once for each.
    // The trace shows false for Data and true for Data2.
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        auto put = [&](const VARIANT& v) {
            return second ? output->put_Data2(v) : output->put_Data(v);
        };
        auto get = [&](VARIANT* v) { return second ? output->get_Data2(v) : output->get_Data(v); };
        // A two-dimensional array is accepted and comes back with its values in the same order.
        // Arrays raise their own event code instead of the default one.
        ASSERT_EQ(put(FloatMatrix(3, 2, {1, 2, 3, 4, 5, 6})), S_OK);
        EXPECT_EQ(events.Take(), dataChange);
        com::ComVariant stored;
        ASSERT_EQ(get(&stored), S_OK);
        EXPECT_EQ(MatrixOf(stored).values, (std::vector<double>{1, 2, 3, 4, 5, 6}));

        // One element in each of three dimensions: the smallest array that is refused for its
        // dimensions and not for its size. The refusal raises no event.
        SAFEARRAYBOUND cube[3] = {{1, 0}, {1, 0}, {1, 0}};
        com::ComVariant threeD;
        V_VT(&threeD) = VT_ARRAY | VT_R4;
        V_ARRAY(&threeD) = SafeArrayCreate(VT_R4, 3, cube);
        EXPECT_EQ(put(threeD), PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS));
        EXPECT_TRUE(events.Take().empty());

        // A plain number is accepted with S_OK, yet it empties the property instead of being
        // stored. Callers can't take S_OK as proof that their value was kept.
        EXPECT_EQ(put(com::ComVariant(LONG{5})), S_OK);
        EXPECT_EQ(events.Take(), dataChange);
        com::ComVariant cleared;
        ASSERT_EQ(get(&cleared), S_OK);
        EXPECT_EQ(V_VT(&cleared), VT_EMPTY);
        // The property is already empty here, and the event comes all the same, so clearing isn't
        // compared with what is stored.
        EXPECT_EQ(put(com::ComVariant()), S_OK);
        EXPECT_EQ(events.Take(), dataChange);
    }
    EXPECT_EQ(output->get_Data(nullptr), E_POINTER);
}

TEST_F(BoxCfgOutputTest, StreamOfANewOutputIsTheCurrentLayout)
{
    auto added = AddOutput();
    // The builder writes 2 as the mode of the last section, so the new output must be given the
    // same mode before the bytes can match.
    ASSERT_EQ(added->put_FilterMode(6, PQ_LFM_BANDPASS), S_OK);
    // The id is how the output's stream is found in the saved file.
    const std::u16string id = IdOf(added.Get());
    const fs::path file = Save("output.pqp");
    const auto stream = StreamOf(file, id);
    EXPECT_EQ(VersionWordOf(stream), kOutputWord);
    // Compares all bytes, so a changed default, field order or width fails here even if this
    // program could still read its own files.
    EXPECT_EQ(ContentOf(stream), OutputContent{}.Build());
}

TEST_F(BoxCfgOutputTest, EveryFieldSurvivesSavingAndReopening)
{
    IBoxCfgSpkr* o = output.Get();
    ASSERT_EQ(o->put_Mode(PQ_FM_CORRECTION), S_OK);
    ASSERT_EQ(o->put_DelayMs(1.25f), S_OK);
    ASSERT_EQ(o->put_GaindB(-4.5f), S_OK);
    ASSERT_EQ(o->put_LastCalcedDelay(0.75f), S_OK);
    ASSERT_EQ(o->put_CorrectionName(Text(u"Corr")), S_OK);
    ASSERT_EQ(o->put_SpeakerName(Text(u"Spk")), S_OK);
    // The patterns differ between most fields and between sections, so values that get mixed up on
    // the way are noticed. For section 5 they give enable 1, tweak 2, invert 0, method high 1,
    // method low 2, frequencies 500 and 1000, and slopes 30 and 60.
    for (SHORT n = 1; n <= 6; ++n) {
        const float x = static_cast<float>(n);
        ASSERT_EQ(o->put_FilterEnable(n, n % 2), S_OK);
        ASSERT_EQ(o->put_FilterTweak(n, n % 3), S_OK);
        ASSERT_EQ(o->put_FilterInvert(n, 1 - n % 2), S_OK);
        ASSERT_EQ(o->put_FilterMode(n, n % 3), S_OK);
        ASSERT_EQ(o->put_FilterMethodHi(n, n % 4), S_OK);
        ASSERT_EQ(o->put_FilterMethodLo(n, (n + 1) % 4), S_OK);
        ASSERT_EQ(o->put_FilterFrequencyHi(n, 100 * x), S_OK);
        ASSERT_EQ(o->put_FilterFrequencyLo(n, 200 * x), S_OK);
        ASSERT_EQ(o->put_FilterSlopeHi(n, 6 * x), S_OK);
        ASSERT_EQ(o->put_FilterSlopeLo(n, 12 * x), S_OK);
        ASSERT_EQ(o->put_FilterQHi(n, 0.1f * x), S_OK);
        ASSERT_EQ(o->put_FilterQLo(n, 0.2f * x), S_OK);
    }
    // One array has two dimensions and the other has one, which shows that the number of
    // dimensions is stored along with the values.
    ASSERT_EQ(o->put_Data(FloatMatrix(2, 2, {1, 2, 3, 4})), S_OK);
    ASSERT_EQ(o->put_Data2(FloatVector({9, 8, 7})), S_OK);
    Save("all.pqp");

    auto reopened = Reopen("all.pqp");
    auto loaded = LoadedOutput(reopened.Get(), 1);
    ASSERT_TRUE(loaded);
    LONG l = 0;
    FLOAT f = 0;
    EXPECT_EQ(loaded->get_Mode(&l), S_OK);
    EXPECT_EQ(l, PQ_FM_CORRECTION);
    EXPECT_EQ(loaded->get_ConfigID(&l), S_OK);
    // The test never puts this value: it is what the fixture's first output has from the start,
    // unlike an output added by name, which begins with PQ_SINGLEAMP.
    EXPECT_EQ(l, PQ_BIAMP);
    EXPECT_EQ(loaded->get_DelayMs(&f), S_OK);
    EXPECT_EQ(f, 1.25f);
    EXPECT_EQ(loaded->get_GaindB(&f), S_OK);
    EXPECT_EQ(f, -4.5f);
    EXPECT_EQ(loaded->get_LastCalcedDelay(&f), S_OK);
    EXPECT_EQ(f, 0.75f);
    com::ComBstr name;
    EXPECT_EQ(loaded->get_CorrectionName(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"Corr");
    EXPECT_EQ(loaded->get_SpeakerName(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"Spk");
    for (SHORT n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const float x = static_cast<float>(n);
        LONG v = -1;
        EXPECT_EQ(loaded->get_FilterEnable(n, &v), S_OK);
        EXPECT_EQ(v, n % 2);
        EXPECT_EQ(loaded->get_FilterTweak(n, &v), S_OK);
        EXPECT_EQ(v, n % 3);
        EXPECT_EQ(loaded->get_FilterInvert(n, &v), S_OK);
        EXPECT_EQ(v, 1 - n % 2);
        EXPECT_EQ(loaded->get_FilterMode(n, &v), S_OK);
        EXPECT_EQ(v, n % 3);
        EXPECT_EQ(loaded->get_FilterMethodHi(n, &v), S_OK);
        EXPECT_EQ(v, n % 4);
        EXPECT_EQ(loaded->get_FilterMethodLo(n, &v), S_OK);
        EXPECT_EQ(v, (n + 1) % 4);
        EXPECT_EQ(loaded->get_FilterFrequencyHi(n, &f), S_OK);
        EXPECT_EQ(f, 100 * x);
        EXPECT_EQ(loaded->get_FilterFrequencyLo(n, &f), S_OK);
        EXPECT_EQ(f, 200 * x);
        EXPECT_EQ(loaded->get_FilterSlopeHi(n, &f), S_OK);
        EXPECT_EQ(f, 6 * x);
        EXPECT_EQ(loaded->get_FilterSlopeLo(n, &f), S_OK);
        EXPECT_EQ(f, 12 * x);
        EXPECT_EQ(loaded->get_FilterQHi(n, &f), S_OK);
        // An exact comparison works because the same float expression produced the stored value,
        // and the file holds floats unchanged.
        EXPECT_EQ(f, 0.1f * x);
        EXPECT_EQ(loaded->get_FilterQLo(n, &f), S_OK);
        EXPECT_EQ(f, 0.2f * x);
    }
    com::ComVariant data, data2;
    ASSERT_EQ(loaded->get_Data(&data), S_OK);
    ASSERT_EQ(loaded->get_Data2(&data2), S_OK);
    const Matrix m = MatrixOf(data);
    EXPECT_EQ(m.rows, 2u);
    EXPECT_EQ(m.values, (std::vector<double>{1, 2, 3, 4}));
    const Matrix v = MatrixOf(data2);
    EXPECT_EQ(v.dims, 1u);
    EXPECT_EQ(v.values, (std::vector<double>{9, 8, 7}));
}

TEST_F(BoxCfgOutputTest, OlderLayoutsKeepTheDefaultsOfWhatTheyLack)
{
    const std::u16string id = IdOf(output.Get());
    const fs::path file = Save("old.pqp");
    // Version 0 has no optional part, and the later ones each add some. For example, version 4
    // must bring back the array but not the correction name, while version 5 brings back both.
    for (int version : {0, 1, 2, 4, 5, 7}) {
        SCOPED_TRACE(version);
        // The content is filled in completely each time, and Build drops what the version lacks. A
        // value that is set here but not in the layout must read as its default, not as a
        // leftover.
        OutputContent content;
        content.mode = PQ_FM_BYPASS;
        content.delay = 2.0f;
        content.configId = PQ_TRIAMP;
        content.data =
            Bytes().Append(Bytes().U16(2).U32(1).U16(VT_R4).I32(0).I32(0).F32(5).Get()).Get();
        content.correctionName = u"old correction";
        content.speakerName = u"old speaker";
        content.lastCalced = 1.5f;
        content.gain = 9.0f;
        // Older streams carry the bare version number as their version word, where a current one
        // has kOutputWord.
        ReplaceContent(file, id, static_cast<DWORD>(version), content.Build(version));
        auto reopened = Reopen("old.pqp");
        auto loaded = LoadedOutput(reopened.Get(), 1);
        ASSERT_TRUE(loaded);
        LONG l = 0;
        FLOAT f = -1;
        EXPECT_EQ(loaded->get_ConfigID(&l), S_OK);
        EXPECT_EQ(l, PQ_TRIAMP);
        // The section modes come last in the part that all versions share, so a correct value here
        // shows that everything before it was read at the right width.
        EXPECT_EQ(loaded->get_FilterMode(6, &l), S_OK);
        EXPECT_EQ(l, PQ_LFM_BANDPASS);
        com::ComVariant data;
        ASSERT_EQ(loaded->get_Data(&data), S_OK);
        EXPECT_EQ(V_VT(&data), version >= 2 ? VT_ARRAY | VT_R4 : VT_EMPTY);
        com::ComBstr name;
        EXPECT_EQ(loaded->get_CorrectionName(name.Put()), S_OK);
        EXPECT_EQ(TextOf(name.Get()), version >= 5 ? u"old correction" : u"");
        EXPECT_EQ(loaded->get_LastCalcedDelay(&f), S_OK);
        EXPECT_EQ(f, version >= 6 ? 1.5f : 0.0f);
        EXPECT_EQ(loaded->get_GaindB(&f), S_OK);
        // No version in the list reaches 8, so the stored 9 is left out of the bytes and the
        // expected gain is 0 in each round.
        EXPECT_EQ(f, version >= 8 ? 9.0f : 0.0f);
        EXPECT_EQ(loaded->get_FilterQHi(3, &f), S_OK);
        EXPECT_EQ(f, kHalfRoot);
        // The next round writes new content into the same file, so the project is closed first.
        ASSERT_EQ(reopened->CloseFile(), S_OK);
    }
}

TEST_F(BoxCfgOutputTest, DamagedStreamsFailToLoad)
{
    const std::u16string id = IdOf(output.Get());
    const fs::path file = Save("damaged.pqp");
    OutputContent good;
    // A marker of 1 and three ids, as for a linked correction. The ids are well formed but belong
    // to nothing in the project, so this content is valid until it is damaged below.
    good.links = Bytes().U16(1).Text(u"{x}").Text(u"{y}").Text(u"{z}").Get();
    good.correctionName = u"name";
    const auto whole = good.Build();
    auto oddText = whole;
    // The links start at 12 + 6 * 24 = 156 and their marker takes two bytes, so the length of the
    // first id begins at 158. A change to the layout before the links moves this offset.
    oddText[158] = 7; // an odd length for the first id text
    std::vector<std::vector<BYTE>> damaged = {oddText};
    // The cuts hit different parts: 3 and 11 fall inside the three leading fields, 100 inside the
    // section arrays, 158 right after the links marker, and 161 and 170 among the ids. Counted
    // from the end, 40 bytes off lands in the Q values and 1 byte off leaves the gain with three
    // bytes of its four.
    for (std::size_t cut :
         {std::size_t{3}, std::size_t{11}, std::size_t{100}, std::size_t{158}, std::size_t{161},
          std::size_t{170}, whole.size() - 40, whole.size() - 1})
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t k = 0; k < damaged.size(); ++k) {
        SCOPED_TRACE(k);
        ReplaceContent(file, id, kOutputWord, damaged[k]);
        auto reopened = Reopen("damaged.pqp");
        com::ComPtr<IBoxCfg> loadedConfig;
        // The project and its configuration must still open, because the damage is limited to one
        // output. The failure appears only when that output is fetched from its collection.
        ASSERT_EQ(ConfigsOf(reopened.Get())->get_Item(1, loadedConfig.Put()), S_OK);
        com::ComPtr<IBoxCfgSpkr> loaded;
        EXPECT_TRUE(
            FAILED(OutputsOf(BankOf(loadedConfig.Get(), 0).Get())->get_Item(1, loaded.Put())));
        ASSERT_EQ(reopened->CloseFile(), S_OK);
    }
    // Ids that name nothing in the project leave the links empty; the rest loads.
    ReplaceContent(file, id, kOutputWord, whole);
    auto reopened = Reopen("damaged.pqp");
    auto loaded = LoadedOutput(reopened.Get(), 1);
    ASSERT_TRUE(loaded);
    com::ComPtr<ICorrection> correction;
    EXPECT_EQ(loaded->get_Correction(correction.Put()), S_OK);
    EXPECT_FALSE(correction);
}

// Links need the speaker, correction and catalogue classes.
class BoxCfgOutputLinkTest : public BoxCfgOutputTest
{
protected:
    // Builds the objects in the order in which they need each other: maker, model and model
    // configuration in the catalogue, then in the project a speaker made from the model, a speaker
    // configuration made from the model configuration, and a correction in it.
    void SetUp() override
    {
        // Runs before anything is created, because each of these classes is needed below. FAIL
        // returns from SetUp at once, so the test stops with this message and not with an obscure
        // error further on.
        for (const IID* iid : {&IID_ISpeakerEQ, &IID_ISpkrEQConfig, &IID_ICorrection,
                               &IID_IManufacturer, &IID_IModel, &IID_IModelConfig})
            if (!ClassMap::Get().Find(ToObjectId(*iid)))
                FAIL() << "the speaker, correction or catalogue classes are not linked in";
        BoxCfgOutputTest::SetUp();
        library = NewSpecifications();
        com::ComPtr<IManufacturers> makers;
        ASSERT_EQ(library->get_Manufacturers(makers.Put()), S_OK);
        com::ComPtr<IManufacturer> maker;
        ASSERT_EQ(makers->Add(Text(u"Maker"), maker.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(Text(u"Model"), model.Put()), S_OK);
        com::ComPtr<IModelConfigs> modelConfigs;
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> configs;
        ASSERT_EQ(library->get_Configs(configs.Put()), S_OK);
        com::ComPtr<IConfig> biAmp;
        ASSERT_EQ(configs->get_Item(2, biAmp.Put()), S_OK);
        ASSERT_EQ(modelConfigs->Add(biAmp.Get(), modelConfig.Put()), S_OK);

        com::ComPtr<ISpeakerEQs> speakers;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        ASSERT_EQ(speakers->Add(Text(u"Main"), model.Get(), speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> speakerConfigs;
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()), S_OK);
        com::ComPtr<ICorrections> corrections;
        ASSERT_EQ(speakerConfig->get_Corrections(corrections.Put()), S_OK);
        ASSERT_EQ(corrections->Add(Text(u"Flat"), nullptr, correction.Put()), S_OK);
        events.Take();
    }

    // Kept outside the project during SetUp. The tests that save and reopen put it into the
    // project first, since the speaker is built on its model.
    com::ComPtr<ISpecifications> library;
    com::ComPtr<IModel> model;
    com::ComPtr<IModelConfig> modelConfig;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<ICorrection> correction;
};

TEST_F(BoxCfgOutputLinkTest, ACorrectionBringsItsSpeakerAndBothNames)
{
    ASSERT_EQ(output->put_Correction(correction.Get()), S_OK);
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DEFAULT}}));
    // Putting the same correction again is compared and stays silent, unlike the puts of the two
    // names.
    EXPECT_EQ(output->put_Correction(correction.Get()), S_OK);
    EXPECT_TRUE(events.Take().empty());
    com::ComPtr<ISpeakerEQ> linked;
    // The speaker was never put: the output takes it from the correction, which belongs to a
    // configuration of that speaker.
    ASSERT_EQ(output->get_Speaker(linked.Put()), S_OK);
    EXPECT_EQ(IdOf(linked.Get()), IdOf(speaker.Get()));
    com::ComBstr fq, name;
    ASSERT_EQ(speaker->get_FQName(fq.Put()), S_OK);
    ASSERT_EQ(output->get_SpeakerName(name.Put()), S_OK);
    // The speaker's name is its full name, while the correction's is the short one, here Flat.
    EXPECT_EQ(TextOf(name.Get()), TextOf(fq.Get()));
    ASSERT_EQ(output->get_CorrectionName(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"Flat");
    // The correction's name is read again on every get.
    ASSERT_EQ(correction->put_Name(Text(u"Renamed")), S_OK);
    ASSERT_EQ(output->get_CorrectionName(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"Renamed");

    com::ComPtr<IUnknown> links;
    // The enumerator gives the correction before the speaker, and the ids below depend on that
    // order.
    ASSERT_EQ(output->get_NewDependentLinksEnum(links.Put()), S_OK);
    auto enumerator = com::QueryAs<IEnumVARIANT>(links.Get());
    ASSERT_TRUE(enumerator);
    com::ComVariant first, second;
    ULONG fetched = 0;
    ASSERT_EQ(enumerator->Next(1, &first, &fetched), S_OK);
    ASSERT_EQ(enumerator->Next(1, &second, &fetched), S_OK);
    EXPECT_EQ(IdOf(V_DISPATCH(&first)), IdOf(correction.Get()));
    EXPECT_EQ(IdOf(V_DISPATCH(&second)), IdOf(speaker.Get()));

    // A null correction unlinks the correction only.
    ASSERT_EQ(output->put_Correction(nullptr), S_OK);
    ASSERT_EQ(output->get_Speaker(linked.Put()), S_OK);
    EXPECT_TRUE(linked);
}

TEST_F(BoxCfgOutputLinkTest, LinksAreStoredByIdAndFoundAgain)
{
    ASSERT_EQ(output->put_Correction(correction.Get()), S_OK);
    // The left output is linked through a correction and this one to a speaker alone, so that one
    // file holds both forms of the links block.
    auto right = OutputOf(bank.Get(), 4);
    ASSERT_EQ(right->put_Speaker(speaker.Get()), S_OK);
    const std::u16string leftId = IdOf(output.Get());
    const std::u16string rightId = IdOf(right.Get());
    ASSERT_EQ(project->put_Specifications(library.Get()), S_OK);
    const fs::path file = Save("links.pqp");

    OutputContent withCorrection;
    withCorrection.configId = PQ_BIAMP;
    const auto left = ContentOf(StreamOf(file, leftId));
    Bytes markers;
    // With a correction the block holds three ids in the order of the path down to it: speaker,
    // speaker configuration, correction.
    markers.U16(1)
        .Text(IdOf(speaker.Get()))
        .Text(IdOf(speakerConfig.Get()))
        .Text(IdOf(correction.Get()));
    // Twelve bytes for mode, delay and configuration, then six arrays of 24 bytes, which makes
    // 156. It must agree with what OutputContent writes ahead of the links.
    const std::size_t linkAt = 12 + 6 * 24;
    ASSERT_GE(left.size(), linkAt + markers.Get().size());
    EXPECT_EQ(
        std::vector<BYTE>(left.begin() + linkAt, left.begin() + linkAt + markers.Get().size()),
        markers.Get());
    const auto rightContent = ContentOf(StreamOf(file, rightId));
    Bytes speakerOnly;
    // The zero says there is no correction, and a second marker then announces the speaker's id.
    // This second marker is absent when a correction is stored.
    speakerOnly.U16(0).U16(1).Text(IdOf(speaker.Get()));
    EXPECT_EQ(std::vector<BYTE>(rightContent.begin() + linkAt,
                                rightContent.begin() + linkAt + speakerOnly.Get().size()),
              speakerOnly.Get());

    auto reopened = Reopen("links.pqp");
    auto loaded = LoadedOutput(reopened.Get(), 1);
    ASSERT_TRUE(loaded);
    com::ComPtr<ICorrection> linkedCorrection;
    com::ComPtr<ISpeakerEQ> linkedSpeaker;
    ASSERT_EQ(loaded->get_Correction(linkedCorrection.Put()), S_OK);
    ASSERT_EQ(loaded->get_Speaker(linkedSpeaker.Put()), S_OK);
    // The reopened project has new objects, so identity is checked by id and not by pointer.
    EXPECT_EQ(IdOf(linkedCorrection.Get()), IdOf(correction.Get()));
    EXPECT_EQ(IdOf(linkedSpeaker.Get()), IdOf(speaker.Get()));
    auto loadedRight = LoadedOutput(reopened.Get(), 4);
    ASSERT_EQ(loadedRight->get_Speaker(linkedSpeaker.Put()), S_OK);
    EXPECT_EQ(IdOf(linkedSpeaker.Get()), IdOf(speaker.Get()));
}

} // namespace

namespace {

TEST_F(BoxCfgOutputLinkTest, ARemovedSpeakerLeavesTheLinksEmptyAndTheRestAsSaved)
{
    // Linking also gives the output both names, and the correction's name is checked again after
    // the link is gone.
    ASSERT_EQ(output->put_Correction(correction.Get()), S_OK);
    ASSERT_EQ(output->put_GaindB(2.0f), S_OK);
    ASSERT_EQ(project->put_Specifications(library.Get()), S_OK);
    com::ComPtr<ISpeakerEQs> speakers;
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    // The correction belongs to a configuration of this speaker, so removing the speaker takes
    // away both targets of the output's links.
    ASSERT_EQ(speakers->Remove(1), S_OK);
    // The output changes after its correction went: the project can still be saved.
    ASSERT_EQ(output->put_LastCalcedDelay(0.5f), S_OK);
    Save("removed.pqp");

    auto reopened = Reopen("removed.pqp");
    auto loaded = LoadedOutput(reopened.Get(), 1);
    ASSERT_TRUE(loaded);
    com::ComPtr<ICorrection> linkedCorrection;
    com::ComPtr<ISpeakerEQ> linkedSpeaker;
    ASSERT_EQ(loaded->get_Correction(linkedCorrection.Put()), S_OK);
    ASSERT_EQ(loaded->get_Speaker(linkedSpeaker.Put()), S_OK);
    EXPECT_FALSE(linkedCorrection);
    EXPECT_FALSE(linkedSpeaker);
    com::ComBstr name;
    ASSERT_EQ(loaded->get_CorrectionName(name.Put()), S_OK);
    // The name survives the loss of the correction: with no link to read it from, the getter falls
    // back on the text saved with the output.
    EXPECT_EQ(TextOf(name.Get()), u"Flat");
    // The gain was put before the removal and the delay after it, so together they show that
    // neither earlier nor later changes are lost.
    FLOAT gain = 0, delay = 0;
    EXPECT_EQ(loaded->get_GaindB(&gain), S_OK);
    EXPECT_EQ(gain, 2.0f);
    EXPECT_EQ(loaded->get_LastCalcedDelay(&delay), S_OK);
    EXPECT_EQ(delay, 0.5f);
}

} // namespace
