// The measurement import wizard's sheet without windows: which files a configuration needs, how
// files are read and shown, the rate and length of the result, the conversion into one matrix
// and the objects the measurement is filed under.
#include "measure/ImportWizModel.h"

#include "../../shell/tests/StubCalls.h"
#include "ClassTestSupport.h"

#include "com/Variant.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/NumericLock.h"

#include <numrt/Numrt.h>
#include <rindle/Rindle.h>

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using numrt::Array;

// Takes the place of the message boxes: the constructor makes this object the message sink and the
// destructor takes it out again. Texts pile up in the order they are shown, so a test clears them
// before it checks the next step. The destructor leaves no sink at all rather than the previous
// one, so the lifetimes of two such objects must not overlap.
class Messages : public IMessageSink
{
public:
    Messages() { SetMessageSink(this); }
    ~Messages() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        texts.push_back(text);
        // Without a handler a message is answered with OK. A handler picks the button and may act
        // first, as the lock test does when it frees the lock before it returns Retry.
        return onMessage ? onMessage() : IDOK;
    }
    std::vector<std::string> texts;
    std::function<int()> onMessage;
};

// A slot loaded without a file: a time file of `samples` at `rate`, or a text file of `points`.
void LoadTime(CDataImportFile& file, std::vector<float> samples, float rate)
{
    // Sets by hand what reading a file would fill in; the count has to agree with the size of the
    // array.
    file.m_nKind = CDataImportFile::kTimeFile;
    file.m_fSampleRate = rate;
    file.m_nCount = static_cast<int>(samples.size());
    file.m_samples.SetSize(file.m_nCount);
    for (int i = 0; i < file.m_nCount; ++i)
        file.m_samples[i] = samples[static_cast<std::size_t>(i)];
    file.m_bLoaded = 1;
}

// The points run evenly from 20 Hz in steps of 20000 / `points`, with magnitude and phase 0.
// `points` must be at least 1, because the rate is taken from the last point. Without `phase` the
// phase array is left empty and `m_bNoPhase` is set.
void LoadText(CDataImportFile& file, int points, bool phase = true)
{
    file.m_nKind = CDataImportFile::kTextFile;
    file.m_nCount = points;
    file.m_bNoPhase = phase ? 0 : 1;
    file.m_frequencies.SetSize(points);
    file.m_magnitudes.SetSize(points);
    file.m_phases.SetSize(phase ? points : 0);
    for (int i = 0; i < points; ++i) {
        file.m_frequencies[i] = 20.0f + 20000.0f * static_cast<float>(i) / points;
        file.m_magnitudes[i] = 0.0f;
        if (phase)
            file.m_phases[i] = 0.0f;
    }
    // A rate of twice the highest frequency is needed to hold the data: 10 points end at 20 +
    // 18000 = 18020 Hz, which gives 36040 Hz.
    file.m_fSampleRate = 2 * file.m_frequencies[points - 1];
    file.m_bLoaded = 1;
}

// The matrix counts rows and columns from 1 and the returned vector from 0, so row r ends up at
// index r - 1.
std::vector<double> ColumnOf(const Array& H, int col)
{
    std::vector<double> v;
    for (int r = 1; r <= H.rows(); ++r)
        v.push_back(H(r, col).scalar());
    return v;
}

// Starts Rindle before the test body and shuts it down after it. `messages` is declared before
// `wiz`, so the sink is in place when the model is built and is still there when the model is
// destroyed.
class ImportWizTest : public ::testing::Test
{
protected:
    void SetUp() override { RindleInitialize(); }
    void TearDown() override { RindleTerminate(); }

    Messages messages;
    CImportWizModel wiz;
};

// Slot 2 is used in configurations 1 to 4 and changes its name with them, slot 3 joins in
// configurations 2 and 3, and slot 1 in configuration 3. The other pairs tried here, such as slot
// 1 in configuration 2, get the error text instead of a name.
TEST(ImportWizNames, DriverNamesAndFileKinds)
{
    struct Case
    {
        int slot, config;
        const char* name;
    };
    for (const Case& c : {Case{2, 1, "Fullrange"}, Case{2, 2, "Woofer"}, Case{2, 3, "Woofer"},
                          Case{2, 4, "Subwoofer"}, Case{3, 2, "Tweeter"}, Case{3, 3, "Tweeter"},
                          Case{1, 3, "Midrange"}, Case{3, 1, "!ERROR!"}, Case{1, 2, "!ERROR!"},
                          Case{3, 4, "!ERROR!"}, Case{2, 5, "!ERROR!"}}) {
        SCOPED_TRACE(testing::Message() << c.slot << "/" << c.config);
        EXPECT_EQ(CImportWizModel::GetDriverName(c.slot, c.config), c.name);
    }
    struct Kind
    {
        const char* path;
        int kind;
    };
    // The kind hangs on the ending after the last dot of the file name, without regard to case.
    // ".timx" is a different ending, in "/m.tim/woofer" the dot belongs to the folder, and "tim"
    // has no dot, so these three count as text files.
    for (const Kind& k : {Kind{"/m/woofer.TIM", 1}, Kind{"/m/woofer.Tim", 1},
                          Kind{"/m/woofer.tim", 1}, Kind{"/m/woofer.frd", 2},
                          Kind{"/m/woofer.timx", 2}, Kind{"/m.tim/woofer", 2}, Kind{"tim", 2}}) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(CImportWizModel::FileKindOf(k.path), k.kind);
    }
}

// Configurations 1 and 4 need slot 2, configuration 2 needs slots 2 and 3, and configuration 3
// needs slots 1 to 3. In the last case two files are loaded where one is needed, but neither is in
// slot 2, so merely counting loaded files would give the wrong answer.
TEST_F(ImportWizTest, NextNeedsEveryFileOfTheConfiguration)
{
    struct Case
    {
        int config;
        std::vector<int> loaded;
        bool complete;
    };
    for (const Case& c : {Case{1, {2}, true}, Case{4, {2}, true}, Case{2, {2}, false},
                          Case{2, {3}, false}, Case{2, {2, 3}, true}, Case{3, {2, 3}, false},
                          Case{3, {1, 2, 3}, true}, Case{1, {1, 3}, false}}) {
        SCOPED_TRACE(c.config);
        // A new sheet per case, because files loaded for one case would otherwise count in the
        // next.
        CImportWizModel sheet;
        sheet.m_nConfig = c.config;
        for (int slot : c.loaded)
            LoadTime(sheet.File(slot), {1.0f}, 48000);
        messages.texts.clear();
        EXPECT_EQ(sheet.FileNext(), c.complete);
        // A complete set has to pass in silence; an incomplete one gives exactly one message.
        EXPECT_EQ(messages.texts, c.complete ? std::vector<std::string>{}
                                             : std::vector<std::string>{kImportMissingFiles});
    }
}

// Takes the slots through loading, a cancelled choice, an unreadable file, a missing file and
// clearing. The steps build on each other: the cancelled choice has to find the text file from the
// step before, and the missing file has to replace the read-out of a loaded slot.
TEST_F(ImportWizTest, ReadsFilesByExtensionAndShowsThem)
{
    sorvan::testing::TempFolder folder("import-wiz");
    const std::string tim = folder.File("woofer.TIM");
    {
        // The stream lives in an inner block, so it is closed and its bytes are written out before
        // the wizard opens the file.
        std::ofstream out(tim, std::ios::binary);
        const DWORD signature = CDataImportFile::kTimeSignature, count = 480;
        const WORD unused = 0;
        // The interval is in milliseconds: 1/48 ms between samples is 48000 Hz, and 480 samples
        // then last 10 ms, which are the figures expected in the read-out.
        const float interval = 1.0f / 48.0f;
        // The fields go out one by one, which gives a header of 4 + 2 + 4 + 4 = 14 bytes. A struct
        // with the same members could get padding after the two-byte field, which would shift what
        // follows.
        out.write(reinterpret_cast<const char*>(&signature), 4);
        out.write(reinterpret_cast<const char*>(&unused), 2);
        out.write(reinterpret_cast<const char*>(&interval), 4);
        out.write(reinterpret_cast<const char*>(&count), 4);
        const std::vector<float> samples(count, 0.25f);
        out.write(reinterpret_cast<const char*>(samples.data()), count * 4);
        // The text block is 140 bytes long. "title" and 75 zeros fill the first 80, so "gated"
        // starts at byte 80 and zeros fill the rest. The read-out has to show this second text and
        // not the title.
        std::string texts = std::string("title").append(75, '\0') + "gated";
        texts.resize(140, '\0');
        out.write(texts.data(), 140);
    }
    const std::string frd = folder.File("tweeter.frd");
    // The unnamed stream is destroyed at the end of the statement, which closes the file before it
    // is read.
    std::ofstream(frd) << "Tweeter on axis\n1000 90 10\n2000 91 20\n12000 88 30\n";
    const std::string bad = folder.File("bad.txt");
    std::ofstream(bad) << "nothing\nto read here\n";

    wiz.m_nConfig = 2;
    wiz.LoadFile(2, tim);
    EXPECT_EQ(wiz.File(2).m_nKind, CDataImportFile::kTimeFile);
    EXPECT_EQ(wiz.File(2).m_bLoaded, 1);
    EXPECT_EQ(wiz.Readout(2).description, "gated");
    EXPECT_EQ(wiz.Readout(2).rate, "48000 Hz");
    EXPECT_EQ(wiz.Readout(2).length, "10 ms");

    wiz.LoadFile(3, frd);
    EXPECT_EQ(wiz.File(3).m_nKind, CDataImportFile::kTextFile);
    EXPECT_EQ(wiz.Readout(3).description, "Tweeter on axis");
    // The text file states no rate, so twice its last frequency is used: 2 x 12000 Hz. Its length
    // is given in points, not in milliseconds.
    EXPECT_EQ(wiz.Readout(3).rate, "24000 Hz");
    EXPECT_EQ(wiz.Readout(3).length, "3 Points");
    EXPECT_TRUE(wiz.FilesComplete());

    // A cancelled choice keeps the slot; a file that fails to read leaves it unloaded and says
    // why; a missing file shows nothing.
    EXPECT_TRUE(messages.texts.empty());
    wiz.LoadFile(3, "");
    EXPECT_EQ(wiz.File(3).m_bLoaded, 1);
    EXPECT_EQ(wiz.Readout(3).length, "3 Points");
    wiz.LoadFile(3, bad);
    EXPECT_EQ(wiz.File(3).m_bLoaded, 0);
    // The path of the failed file is still shown although the rate is blank, and the configuration
    // counts as incomplete again.
    EXPECT_EQ(wiz.Readout(3).path, bad);
    EXPECT_EQ(wiz.Readout(3).rate, "");
    EXPECT_FALSE(wiz.FilesComplete());
    EXPECT_EQ(messages.texts, std::vector<std::string>{"The file " + bad +
                                                       " could not be read.  It holds no lines "
                                                       "of frequency and magnitude."});
    messages.texts.clear();
    // Slot 2 still holds the time file at this point, so the empty description shows that the old
    // read-out is wiped. Unlike an unreadable file, a missing one gives no message.
    wiz.LoadFile(2, folder.File("gone.tim"));
    EXPECT_EQ(wiz.Readout(2).description, "");
    EXPECT_TRUE(messages.texts.empty());

    // "More" clears every path, read-out and loaded file.
    wiz.LoadFile(3, frd);
    wiz.ClearFiles();
    for (int slot : {1, 2, 3}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(wiz.Readout(slot).path, "");
        EXPECT_EQ(wiz.Readout(slot).description, "");
        EXPECT_EQ(wiz.Readout(slot).rate, "");
        EXPECT_EQ(wiz.Readout(slot).length, "");
        EXPECT_EQ(wiz.File(slot).m_bLoaded, 0);
        // Adding the sizes covers both kinds of file in one check: a size cannot be negative, so a
        // sum of 0 means that both arrays are empty.
        EXPECT_EQ(wiz.File(slot).m_samples.GetSize() + wiz.File(slot).m_frequencies.GetSize(), 0);
    }
}

TEST_F(ImportWizTest, ALineThatCannotBeReadIsNamed)
{
    const sorvan::testing::TempFolder folder("import-lines");
    const struct
    {
        const char* name;
        const char* text;
        int loaded, points;
        const char* message; // after "Line ... of <path> could not be read:\n"; none when null
    } cases[] = {
        {"garbage after every row", "Woofer\n20 80 1 x\n40 81 2 x\n80 82 3 x\n", 1, 1,
         "Line 3 of %s could not be read:\n40 81 2 x\nOnly the 1 point before it were imported."},
        {"a footer", "Woofer\n20 80\n40 81\nend\n", 1, 2,
         "Line 4 of %s could not be read:\nend\nOnly the 2 points before it were imported."},
        {"a zero frequency", "Woofer\n20 80 1\n0 81 2\n", 0, 0,
         "Line 3 of %s could not be read:\n0 81 2\nThe file was not loaded."},
        {"blank lines at the end", "Woofer\n20 80 1\n40 81 2\n\n  \n", 1, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("driver.frd");
        // The cases share one path and one slot, so a case has to replace both the file and what
        // the slot held from the case before.
        std::ofstream(path, std::ios::trunc) << c.text;
        messages.texts.clear();
        wiz.LoadFile(2, path);
        EXPECT_EQ(wiz.File(2).m_bLoaded, c.loaded);
        // The count is compared just for a loaded file; what it holds after a refused one is left
        // open.
        if (c.loaded) {
            EXPECT_EQ(wiz.File(2).m_nCount, c.points);
        }
        if (!c.message) {
            EXPECT_TRUE(messages.texts.empty());
            continue;
        }
        char expected[512];
        // The folder is not known until the test runs, so the path is put into the expected text
        // here.
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_EQ(messages.texts, std::vector<std::string>{expected});
    }
}

TEST_F(ImportWizTest, RateLengthAndTruncationWarning)
{
    wiz.m_nConfig = 2;
    LoadTime(wiz.File(2), {1.0f}, 48000);
    EXPECT_EQ(wiz.SuggestedRate(), 48000);
    LoadText(wiz.File(3), 20000);
    EXPECT_EQ(wiz.SuggestedRate(), 48000); // 2 x 20020 Hz
    // With 48000 Hz in one slot and 96000 Hz in the other, the suggestion follows the higher rate.
    wiz.File(3).m_fSampleRate = 96000;
    EXPECT_EQ(wiz.SuggestedRate(), 96000);

    struct Case
    {
        int rate, measureLen, points, length;
        const char* warning;
    };
    // The chosen length applies at 48 kHz and doubles at 96 kHz, so it lasts equally long: 8192 /
    // 48000 and 16384 / 96000 are both 170.67 ms, shown without the fraction. A file exactly as
    // long as the result gives no warning, while one point more does, as the cases with 16384 and
    // 8193 points show.
    for (const Case& c : {Case{96000, 8192, 20000, 16384, "truncated to 170 ms"},
                          Case{96000, 8192, 16384, 16384, nullptr},
                          Case{48000, 8192, 8193, 8192, "truncated to 170 ms"},
                          Case{96000, 131072, 1000, 262144, nullptr}}) {
        SCOPED_TRACE(c.points);
        LoadText(wiz.File(3), c.points);
        messages.texts.clear();
        wiz.OptionsNext(c.rate, c.measureLen);
        EXPECT_EQ(wiz.m_nSampleRate, c.rate);
        EXPECT_EQ(wiz.m_nLength, c.length);
        if (c.warning == nullptr) {
            EXPECT_TRUE(messages.texts.empty());
        } else {
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.texts[0],
                      std::string("The imported measurements will be ") + c.warning);
        }
    }
    // A long text file in a slot the configuration does not use is no reason to warn.
    wiz.m_nConfig = 1;
    messages.texts.clear();
    wiz.OptionsNext(96000, 8192);
    EXPECT_TRUE(messages.texts.empty());
}

// Conversions replaced by identities so that the adjustments can be checked sample by sample.
class IdentityCalls : public StubCalls
{
public:
    IdentityCalls()
    {
        // Hands back the first input untouched, whatever rates come with it, so a sample put into
        // a slot can be compared directly with a row of the result.
        auto same = [](const std::vector<Array>& in) { return std::vector<Array>{in[0]}; };
        handlers["sresample"] = same;
        handlers["sscale2"] = same;
    }
};

// The woofer in slot 2 becomes column 1 and the tweeter in slot 3 becomes column 2. The adjustment
// arrays are not indexed by slot: 1 is the woofer and 2 the tweeter. One driver gets just a gain
// and the other just a delay, so an adjustment that reaches the wrong column shows up.
TEST_F(ImportWizTest, TimeAndGainAdjustsReachOnlyTheirDriver)
{
    wiz.m_nConfig = 2;
    wiz.m_nSampleRate = 48000;
    // 64 rows leave room for the delayed tweeter, whose last sample lands at index 49.
    wiz.m_nLength = 64;
    LoadTime(wiz.File(2), {1, 2, 3}, 48000);
    LoadTime(wiz.File(3), {4, 5}, 48000);
    wiz.m_fTimeAdjust[2] = 1.0f;  // tweeter, 1 ms
    wiz.m_fGainAdjust[1] = -6.0f; // main
    IdentityCalls calls;
    const auto H = wiz.BuildImpulseMatrix(calls);
    ASSERT_TRUE(H);
    ASSERT_EQ(H->rows(), 64);
    ASSERT_EQ(H->cols(), 2);
    // The -6 dB as a factor on the amplitude: 10^(-6 / 20) = 10^(-0.3), about 0.501.
    const double g = std::pow(10.0, -0.3);
    std::vector<double> main(64, 0.0), tweeter(64, 0.0);
    main[0] = g * 1, main[1] = g * 2, main[2] = g * 3;
    // 1 ms at 48000 Hz is 48 samples, so the two samples move from indices 0 and 1 to 48 and 49,
    // with zeros ahead of them.
    tweeter[48] = 4, tweeter[49] = 5;
    const std::vector<double> gotMain = ColumnOf(*H, 1), gotTweeter = ColumnOf(*H, 2);
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(gotMain[static_cast<std::size_t>(i)], main[static_cast<std::size_t>(i)], 1e-6);
        EXPECT_NEAR(gotTweeter[static_cast<std::size_t>(i)], tweeter[static_cast<std::size_t>(i)],
                    1e-6);
    }
    EXPECT_NEAR(g, 0.501187, 1e-6);
    // The scaling sees the padded matrix at the sheet's rate.
    const auto scaled = calls.Named("sscale2");
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].inputs.size(), 2u);
    EXPECT_EQ(scaled[0].inputs[1].scalar(), 48000);
}

TEST_F(ImportWizTest, ATimeFileIsResampledToTheChosenRate)
{
    wiz.m_nSampleRate = 96000;
    wiz.m_nLength = 16384;
    std::vector<float> impulse(256, 0.0f);
    impulse[10] = 1.0f;
    // A rate worked out from a stored interval need not be whole; this one has to reach the
    // resampler as 48000.
    LoadTime(wiz.File(2), impulse, 48000.2f);
    StubCalls calls;
    const auto y = wiz.MakeDriverImpulse(2, 1, calls);
    ASSERT_TRUE(y);
    // 256 samples at 48 kHz become 512 at 96 kHz. The response of a single driver keeps its own
    // length although `m_nLength` is 16384; the rows of full length appear in the matrix that
    // `BuildImpulseMatrix` returns.
    EXPECT_EQ(y->numel(), 512);
    const auto r = calls.Named("sresample");
    ASSERT_EQ(r.size(), 1u);
    // After the samples come the target rate and then the source rate. Swapped, they would halve
    // the number of samples instead of doubling it.
    EXPECT_EQ(r[0].inputs[1].scalar(), 96000);
    EXPECT_EQ(r[0].inputs[2].scalar(), 48000);
    // The ignore-phase flag means nothing to a time file.
    const auto kept = wiz.MakeDriverImpulse(2, 0, calls);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->numel(), y->numel());
    for (int i = 0; i < y->numel(); ++i)
        EXPECT_EQ(kept->realData()[i], y->realData()[i]);
}

// `makeimpulse` takes the phase as its third input, and leaving that empty is how the phase is
// ignored. The rate and the number of samples wanted follow, so 200 points are turned into a
// response of 1024 samples.
TEST_F(ImportWizTest, ATextFileIsRebuiltWithItsPhaseUnlessIgnored)
{
    wiz.m_nSampleRate = 48000;
    wiz.m_nLength = 1024;
    LoadText(wiz.File(2), 200);
    StubCalls calls;
    for (int ignore : {0, 1}) {
        SCOPED_TRACE(ignore);
        const auto y = wiz.MakeDriverImpulse(2, ignore, calls);
        ASSERT_TRUE(y);
        EXPECT_EQ(y->rows(), 1024);
        const auto r = calls.Named("makeimpulse");
        ASSERT_FALSE(r.empty());
        // Calls pile up over both rounds of the loop, so the newest one has to be picked.
        EXPECT_EQ(r.back().inputs[2].numel(), ignore ? 0 : 200);
        EXPECT_EQ(r.back().inputs[3].scalar(), 48000);
        EXPECT_EQ(r.back().inputs[4].scalar(), 1024);
    }
}

// A time file fails in the resampler and a text file in the rebuilding of its response. Both
// failures show the name of the function and the text of the error, ended by a line break.
TEST_F(ImportWizTest, ConversionErrorsAreShownAndFail)
{
    for (const char* name : {"sresample", "makeimpulse"}) {
        SCOPED_TRACE(name);
        // A new sheet per round, so that the file of the other kind is not left in the slot.
        CImportWizModel sheet;
        if (std::string(name) == "sresample")
            LoadTime(sheet.File(2), {1, 2}, 48000);
        else
            LoadText(sheet.File(2), 10);
        StubCalls calls;
        calls.handlers[name] = [](const std::vector<Array>&) -> std::vector<Array> {
            throw numrt::Error("out of range");
        };
        messages.texts.clear();
        // The exception must not leave the model: the caller just sees an empty result.
        EXPECT_FALSE(sheet.BuildImpulseMatrix(calls));
        EXPECT_EQ(messages.texts, std::vector<std::string>{"Error in " + std::string(name) +
                                                           "() - out of range\n"});
    }
    // An error later in the conversion fails without a message.
    LoadTime(wiz.File(2), {1, 2}, 48000);
    // With the identity resampler the conversion gets past the driver's own response, so the
    // failure comes from the scaling alone.
    IdentityCalls calls;
    calls.handlers["sscale2"] = [](const std::vector<Array>&) -> std::vector<Array> {
        throw numrt::Error("bad scale");
    };
    messages.texts.clear();
    EXPECT_FALSE(wiz.BuildImpulseMatrix(calls));
    EXPECT_TRUE(messages.texts.empty());
}

// A catalogue with one maker and model, a project with one speaker of that model that already
// has a bi-amp configuration.
class ImportFilingTest : public ImportWizTest
{
protected:
    // Builds the chain of objects that an import looks for, from the top down, since the later
    // ones are made from the earlier: the speaker needs the model, and the speaker's configuration
    // needs the model's configuration. If an assertion fails here, the test framework skips the
    // test body, so no test runs with half of the chain.
    void SetUp() override
    {
        // The override replaces the base version, so that has to be called here for Rindle to be
        // started.
        ImportWizTest::SetUp();
        project = class_test::NewProject();
        catalogue = class_test::NewSpecifications();
        com::ComPtr<IManufacturers> makers;
        com::ComPtr<IModels> models;
        com::ComPtr<IConfigs> configs;
        com::ComPtr<IConfig> config;
        com::ComPtr<IModelConfigs> modelConfigs;
        com::ComPtr<IModelConfig> modelConfig;
        ASSERT_EQ(catalogue->get_Manufacturers(makers.Put()), S_OK);
        ASSERT_EQ(makers->Add(com::ComBstr(u"Tavo"), maker.Put()), S_OK);
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(com::ComBstr(u"Arc 5"), model.Put()), S_OK);
        ASSERT_EQ(catalogue->get_Configs(configs.Put()), S_OK);
        ASSERT_EQ(configs->get_Item(PQ_BIAMP, config.Put()), S_OK);
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        ASSERT_EQ(modelConfigs->Add(config.Get(), modelConfig.Put()), S_OK);
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        ASSERT_EQ(speakers->Add(com::ComBstr(u"SN 1"), model.Get(), speaker.Put()), S_OK);
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()), S_OK);

        // The same configuration as in the chain above, which is why an import can find the
        // speaker's configuration instead of adding one.
        wiz.m_nConfig = PQ_BIAMP;
        wiz.m_nSampleRate = 48000;
        wiz.m_nLength = 128;
        // The two drivers hold the same samples in opposite order, so swapped columns would show
        // in the stored matrix.
        LoadTime(wiz.File(2), {1, 0.5f}, 48000);
        LoadTime(wiz.File(3), {0.5f, 1}, 48000);
        params.manufacturer = maker;
        params.model = model;
        params.speaker = speaker;
        params.name = "Import 1";
    }

    static LONG Count(_Collection* c)
    {
        // Starts at -1 so that a call that fails without writing a count cannot pass for an empty
        // collection.
        LONG n = -1;
        EXPECT_EQ(c->get_Count(&n), S_OK);
        return n;
    }

    com::ComPtr<IProject> project;
    com::ComPtr<ISpecifications> catalogue;
    com::ComPtr<IManufacturer> maker;
    com::ComPtr<IModel> model;
    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfigs> speakerConfigs;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    ImportParams params;
    IdentityCalls calls;
};

TEST_F(ImportFilingTest, ReusesTheChosenSpeakerAndItsConfiguration)
{
    std::vector<IMeasurement*> told;
    // Raw pointers are enough here, because `m_imported` holds references that keep the
    // measurements alive while they are compared.
    wiz.onMeasurementAdded = [&](IMeasurement* m) { told.push_back(m); };
    ASSERT_TRUE(wiz.ImportNext(project.Get(), catalogue.Get(), params, calls));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(Count(speakers.Get()), 1);
    EXPECT_EQ(Count(speakerConfigs.Get()), 1);
    com::ComPtr<IMeasurements> measurements;
    ASSERT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
    EXPECT_EQ(Count(measurements.Get()), 1);
    ASSERT_EQ(wiz.m_imported.size(), 1u);
    EXPECT_EQ(told, std::vector<IMeasurement*>{wiz.m_imported[0].Get()});
    EXPECT_EQ(wiz.m_strLastName, "Import 1");

    LONG rate = 0;
    ASSERT_EQ(wiz.m_imported[0]->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000);
    com::ComVariant data;
    ASSERT_EQ(wiz.m_imported[0]->get_Data(&data), S_OK);
    Array H;
    // Turned back into a matrix, the stored data has to show the sheet's 128 rows, not the two
    // samples loaded, and one column per driver.
    SafeArrayToMatlab(data, H);
    EXPECT_EQ(H.rows(), 128);
    EXPECT_EQ(H.cols(), 2);
    // Exact comparison holds because 0.5 and 1 have exact binary forms and the conversions are
    // identities.
    EXPECT_EQ(H(2, 1).scalar(), 0.5);
    EXPECT_EQ(H(2, 2).scalar(), 1.0);

    // Only typed: a new speaker with a new configuration under the same model.
    params.speaker = nullptr;
    params.serialText = "SN 2";
    params.name = "Import 2";
    ASSERT_TRUE(wiz.ImportNext(project.Get(), catalogue.Get(), params, calls));
    EXPECT_EQ(Count(speakers.Get()), 2);
    // `speakerConfigs` belongs to SN 1 and must not grow, since the new configuration goes to SN
    // 2.
    EXPECT_EQ(Count(speakerConfigs.Get()), 1);
    EXPECT_EQ(wiz.m_imported.size(), 2u);
    EXPECT_EQ(wiz.m_strLastName, "Import 2");
}

TEST_F(ImportFilingTest, StoresTheMicrophonePositionInMetres)
{
    struct Case
    {
        bool feet;
        float distance, height;
        double metres, heightMetres;
    };
    // Feet are multiplied by 0.3048, so 10 ft become 3.048 m and 2 ft become 0.6096 m. Metres pass
    // through unchanged, and the choice of unit does not touch the angle.
    for (const Case& c : {Case{true, 10, 2, 3.048, 0.6096}, Case{false, 10, 2, 10, 2}}) {
        SCOPED_TRACE(c.feet);
        params.feet = c.feet;
        params.distance = c.distance;
        params.height = c.height;
        params.angle = -30;
        ASSERT_TRUE(wiz.ImportNext(project.Get(), catalogue.Get(), params, calls));
        com::ComPtr<IExperiment> experiment;
        // Imports add to the list, so its last entry is the one just made.
        ASSERT_EQ(wiz.m_imported.back()->get_Experiment(experiment.Put()), S_OK);
        FLOAT value = 0;
        ASSERT_EQ(experiment->get_MicDistance(&value), S_OK);
        EXPECT_NEAR(value, c.metres, 1e-5);
        ASSERT_EQ(experiment->get_MicHeight(&value), S_OK);
        EXPECT_NEAR(value, c.heightMetres, 1e-5);
        ASSERT_EQ(experiment->get_MicAngle(&value), S_OK);
        EXPECT_EQ(value, -30.0f);
    }
}

TEST_F(ImportFilingTest, MissingNamesKeepThePage)
{
    struct Case
    {
        const char* what;
        const char* message;
    };
    for (const Case& c : {Case{"name", kImportNoName}, Case{"manufacturer", kImportNoManufacturer},
                          Case{"model", kImportNoModel}, Case{"serial", kImportNoSerial}}) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so that one item is missing per case. Dropping the chosen object is
        // enough, because the typed text that could replace it is still empty at this point.
        ImportParams p = params;
        const std::string what = c.what;
        if (what == "name")
            p.name.clear();
        if (what == "manufacturer")
            p.manufacturer = nullptr;
        if (what == "model")
            p.model = nullptr;
        if (what == "serial")
            p.speaker = nullptr;
        messages.texts.clear();
        EXPECT_FALSE(wiz.ImportNext(project.Get(), catalogue.Get(), p, calls));
        EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
        EXPECT_TRUE(wiz.m_imported.empty());
    }
    // Typed names make a new maker and model, and the model's configuration with them.
    params.manufacturer = nullptr;
    params.manufacturerText = "Other";
    params.model = nullptr;
    params.modelText = "Box";
    params.speaker = nullptr;
    params.serialText = "B 1";
    messages.texts.clear();
    ASSERT_TRUE(wiz.ImportNext(project.Get(), catalogue.Get(), params, calls));
    EXPECT_TRUE(messages.texts.empty());
    com::ComPtr<IManufacturers> makers;
    ASSERT_EQ(catalogue->get_Manufacturers(makers.Put()), S_OK);
    // The makers are "Tavo" and "Other", and the speakers SN 1 and B 1, so the four refused
    // attempts above left neither a maker nor a speaker behind.
    EXPECT_EQ(Count(makers.Get()), 2);
    EXPECT_EQ(Count(speakers.Get()), 2);
}

TEST_F(ImportFilingTest, WaitsForTheNumericalLockOrStaysOnCancel)
{
    // Two promises keep the threads in step: `held` tells the test that the lock is taken, and
    // `release` tells the holder to let it go.
    std::promise<void> held, release;
    std::thread holder([&] {
        CNumericLockScope lock;
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the import could run before the other thread has the lock, and no message
    // would appear.
    held.get_future().wait();
    const std::string busy = "A Mathematical calculation is delaying your request. Please wait "
                             "before proceeding forward.";
    // Cancel stays on the page and files nothing.
    messages.onMessage = [] { return IDCANCEL; };
    EXPECT_FALSE(wiz.ImportNext(project.Get(), catalogue.Get(), params, calls));
    EXPECT_EQ(messages.texts, std::vector<std::string>{busy});
    EXPECT_TRUE(wiz.m_imported.empty());
    // Retry once the other thread is done goes on with the import.
    messages.texts.clear();
    // The lock is freed and the thread joined before Retry is returned, so the second try finds
    // the lock free and the message comes once. The join has to happen before `holder` goes out of
    // scope, since destroying a thread that is still joinable ends the program. A promise can be
    // fulfilled one time, so a second message would throw here.
    messages.onMessage = [&] {
        release.set_value();
        holder.join();
        return IDRETRY;
    };
    EXPECT_TRUE(wiz.ImportNext(project.Get(), catalogue.Get(), params, calls));
    EXPECT_EQ(messages.texts, std::vector<std::string>{busy});
    EXPECT_EQ(wiz.m_imported.size(), 1u);
}

TEST_F(ImportFilingTest, StoredMatrixHasTheMeasurementLength)
{
    // Real conversions: a short response is padded, a long one cut, to 16384 rows at 96 kHz.
    for (int samples : {300, 20000}) {
        SCOPED_TRACE(samples);
        CImportWizModel sheet;
        // The fixture prepared a bi-amp configuration and none for a single amplifier, so the
        // first import here also has to succeed without an existing one.
        sheet.m_nConfig = PQ_SINGLEAMP;
        std::vector<float> impulse(static_cast<std::size_t>(samples), 0.0f);
        impulse[20] = 1.0f;
        LoadTime(sheet.File(2), impulse, 96000);
        // 8192 doubles to 16384 rows at 96 kHz, which lies between the two lengths tried, 300 and
        // 20000.
        sheet.OptionsNext(96000, 8192);
        StubCalls real;
        ImportParams p = params;
        p.name = "Long " + std::to_string(samples);
        ASSERT_TRUE(sheet.ImportNext(project.Get(), catalogue.Get(), p, real));
        com::ComVariant data;
        ASSERT_EQ(sheet.m_imported.back()->get_Data(&data), S_OK);
        Array H;
        SafeArrayToMatlab(data, H);
        EXPECT_EQ(H.rows(), 16384);
        EXPECT_EQ(H.cols(), 1);
    }
}

// "New Viewer" comes first even when there are no viewers. The number 0 gets no entry, and the
// others show their own number rather than their place in the list, so {2, 0, 5} ends with "Viewer
// (5)".
TEST(ImportWizFinish, ViewerListAndCalibrationFallback)
{
    EXPECT_EQ(FinishViewerEntries({}), std::vector<std::string>{"New Viewer"});
    EXPECT_EQ(FinishViewerEntries({0}), std::vector<std::string>{"New Viewer"});
    EXPECT_EQ(FinishViewerEntries({2, 0, 5}),
              (std::vector<std::string>{"New Viewer", "Viewer (2)", "Viewer (5)"}));
    struct Case
    {
        int choice;
        bool canCalibrate;
        int checked;
    };
    // Choice 1 depends on calibration being possible and falls back to 0 without it, while choice
    // 2 stays as it is under the same condition.
    for (const Case& c :
         {Case{1, false, 0}, Case{1, true, 1}, Case{2, false, 2}, Case{0, true, 0}}) {
        SCOPED_TRACE(c.choice);
        EXPECT_EQ(FinishCheckedChoice(c.choice, c.canCalibrate), c.checked);
    }
}

} // namespace
