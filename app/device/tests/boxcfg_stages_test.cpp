// The worker's filter design and image stages, and the faults they mend.
#include "BoxCfgWorkerSupport.h"

#include "device/BoxCfgBankName.h"
#include "device/ParaEqBiquad.h"
#include "shell/BoxMode.h"
#include "shell/DebugDump.h"

#include "common/WriteLimit.h"
#include "mfc/Archive.h"
#include "mfc/File.h"

#include <testing/TempFolder.h>
#include <numrt/Ops.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace boxcfg_worker_test;
using boxcfg_test::FloatMatrix;

// The method keywords of every crossover design, and the designs themselves as before.
std::vector<std::vector<std::string>> g_methods;
// Holds what replaceBody returned when the recorder was installed. RecordingXoverdesign calls
// through it, so it must be set before the design runs, and the test puts it back afterwards.
rindle::Body g_xoverdesign = nullptr;

// Notes the keywords and then hands the same call on, so the filters designed during the recording
// are the real ones. A call whose method argument is not a cell is forwarded but leaves no entry.
void RecordingXoverdesign(rindle::Call& call)
{
    std::vector<std::string> keywords;
    const numrt::Array& method = call.input(3, "Method");
    // The design calls itself once per edge with a single keyword.
    for (int k = 1; numrt::iscell(method) && k <= method.numel(); ++k)
        keywords.push_back(method.content(k).toString());
    // The list is pushed even for an empty cell, so the size of g_methods is the number of outer
    // design calls.
    if (numrt::iscell(method))
        g_methods.push_back(keywords);
    g_xoverdesign(call);
}

// A merged filter shorter than the minimum length.
void ShortCombination(rindle::Call& call)
{
    // 50 samples are fewer than the 128 the padding test expects back. The single 0.5 at the first
    // sample shows both the gain applied and whether the samples were shifted.
    numrt::Array y = numrt::zeros(50, 1);
    y(1) = numrt::Array(0.5);
    call.output(1) = y;
}

// A run-time error at one call of one library function; the other calls as before.
int g_failAt = 0;
// Counts the calls of the replaced function since the last reset. It has to be zeroed right before
// the stage under test, or calls of the earlier stages would use up the count.
int g_seen = 0;
// The replaced body, called for every call other than the one chosen to fail and reinstalled when
// the stage has run.
rindle::Body g_failing = nullptr;

void FailAtCall(rindle::Call& call)
{
    // The increment comes first, so g_failAt counts from 1: with 8, seven calls go through and the
    // eighth raises the error. With 0 no call would match.
    if (++g_seen == g_failAt)
        numrt::error("planted fault");
    g_failing(call);
}

// Reads in binary mode so that the bytes compare exactly. A file that cannot be opened gives an
// empty vector, which is why the callers assert a size before indexing.
std::vector<BYTE> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Reads one name record back through the archive code that the record itself uses. The caller must
// have kBlockBytes readable bytes at the pointer.
CBoxCfgBankName Decode(const BYTE* block)
{
    CMemFile file(block, CBoxCfgBankName::kBlockBytes);
    CArchive ar(&file, CArchive::load);
    CBoxCfgBankName record;
    record.Serialize(ar);
    return record;
}

// Runs the worker on a tri-amp stereo configuration with a fake device link. Tests either call
// single stages directly or run a whole job with RunJob: 1 writes to the device, 2 exports, 3
// reads back.
class StageTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the next lines use its m_config, and the configuration is
        // filled before a worker is made for it.
        WorkerFixture::SetUp();
        MakeTriAmpStereo(m_config.Get());
        MakeWorker(&m_link);
        // Sends what the worker writes to its log folder into the temporary folder. The setting is
        // made through a free function and outlives the fixture object, so TearDown empties it
        // again.
        SetMatlabDebugLog(false, m_folder.string());
    }
    void TearDown() override
    {
        SetMatlabDebugLog(false, "");
        WorkerFixture::TearDown();
    }
    // The speaker counts from 0 here while the items of the collection count from 1. Speaker(0, 3)
    // is therefore item 4 of profile 0, the right side in these tests.
    com::ComPtr<IBoxCfgSpkr> Speaker(int profile, int speaker)
    {
        return OutputOf(BankOf(m_config.Get(), profile).Get(), speaker + 1);
    }
    // The design stages up to the combined filters, on this thread.
    void Design()
    {
        // Loading comes first because the stages work on what it took from the model. Combining
        // comes last, as it joins the crossovers and equalisers made by the two stages before it.
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        ASSERT_TRUE(m_worker->MakeCrossovers(10)) << m_worker->GetErrorText();
        ASSERT_TRUE(m_worker->MakeEqualisers(10)) << m_worker->GetErrorText();
        ASSERT_TRUE(m_worker->CombineFilters(10)) << m_worker->GetErrorText();
    }
    // Searches the six slots of the tri-amp mode for the one carrying this speaker and band, so
    // the tests do not depend on the slot order. Bands are 0 woofer, 1 mid and 2 tweeter; without
    // a match the result is -1.
    int OutputOfBand(int speaker, int band) const
    {
        for (int n = 0; n < 6; ++n)
            if (GetSlotSpeaker(PQ_BM_TRIAMP, n) == speaker && GetSlotBand(PQ_BM_TRIAMP, n) == band)
                return n;
        return -1;
    }

    FakeLink m_link;
    const sorvan::testing::TempFolder m_temp{"boxcfg-stages"};
    // Must stay below m_temp: members are initialised in the order they are declared, and this one
    // reads the path of the folder made there.
    const std::filesystem::path m_folder = m_temp.Path();
};

TEST_F(StageTest, AProfileOfFillersStillDesignsWithNone)
{
    // Switches off filters 1 to 3 on both sides of profile 1 only. The other profiles keep theirs
    // and serve as the comparison below.
    for (int s : {0, 3})
        for (SHORT d = 1; d <= 3; ++d)
            ASSERT_EQ(Speaker(1, s)->put_FilterEnable(d, 0), S_OK);
    g_methods.clear();
    g_xoverdesign = rindle::detail::replaceBody(rindle::FunctionId::Xoverdesign, RecordingXoverdesign);
    Design();
    // The real design goes back before the first check on the recording, so a failed assertion
    // cannot leave the recorder installed for later tests.
    rindle::detail::replaceBody(rindle::FunctionId::Xoverdesign, g_xoverdesign);
    ASSERT_EQ(g_methods.size(), 8u); // two sides of four profiles
    const std::vector<std::string> none(8, "none");
    // Entries come profile by profile with two sides each, so profile 1 has entries 2 * 1 and 2 *
    // 1 + 1. Entry 0, from the untouched profile 0, shows that real keywords are recorded too.
    EXPECT_EQ(g_methods[2], none);
    EXPECT_EQ(g_methods[3], none);
    EXPECT_EQ(g_methods[0], (std::vector<std::string>{"none", "none", "lriley", "lriley", "lriley",
                                                      "lriley", "none", "none"}));
    // The woofer of the profile of fillers gets a crossover filter all the same.
    EXPECT_FALSE(m_worker->GetCrossoverFilter(1, OutputOfBand(0, 0)).isEmpty());
}

TEST_F(StageTest, BypassedAndSilencedOutputsGetNoCrossover)
{
    auto left = Speaker(0, 0);
    // Filter 1 is the woofer and filter 2 the mid. The tweeter is left alone, so it must still get
    // its crossover.
    ASSERT_EQ(left->put_FilterTweak(1, PQ_TWEAK_BYPASS), S_OK);
    ASSERT_EQ(left->put_FilterTweak(2, PQ_TWEAK_OFF), S_OK);
    ASSERT_EQ(left->put_GaindB(6.0f), S_OK);
    Design();
    const int woofer = OutputOfBand(0, 0), mid = OutputOfBand(0, 1), tweeter = OutputOfBand(0, 2);
    EXPECT_TRUE(m_worker->GetCrossoverFilter(0, woofer).isEmpty());
    EXPECT_TRUE(m_worker->GetCrossoverFilter(0, mid).isEmpty());
    EXPECT_FALSE(m_worker->GetCrossoverFilter(0, tweeter).isEmpty());
    const auto& outputs = m_worker->GetProfile(0).outputs;
    // An output without a crossover filter must not contribute any delay of its own, or the other
    // outputs would be aligned to a filter that does not exist.
    EXPECT_EQ(outputs[static_cast<std::size_t>(woofer)].accumulatedDelay, 0.0);
    // The bypassed woofer is the impulse with its gain and user delay (0.5 ms), not padded.
    const numrt::Array& f = m_worker->GetFilter(0, woofer, 1);
    // 0.5 ms at 48 kHz is 24 samples. These come as zeros before the 32 samples that hold the
    // impulse, so the impulse sits at index 25, counting from 1.
    ASSERT_EQ(f.numel(), 24 + 32);
    EXPECT_EQ(f.value(24), 0.0);
    // 6 dB is a factor of 10^(6/20) = 10^0.3, about 1.995. Both sides are narrowed to float
    // because the gain was put as a float.
    EXPECT_FLOAT_EQ(static_cast<float>(f.value(25)), static_cast<float>(std::pow(10.0, 0.3)));
    // The silenced mid carries zeros only.
    const numrt::Array& m = m_worker->GetFilter(0, mid, 1);
    for (int i = 1; i <= m.numel(); ++i)
        ASSERT_EQ(m.value(i), 0.0);
}

TEST_F(StageTest, ShortCombinedFiltersArePaddedAndUnitGainLeavesThemAlone)
{
    auto left = Speaker(0, 0);
    // Without a delay no zeros are put in front, so the 0.5 of the replaced filter has to stay at
    // index 1. The left gain is not touched, while the right side gets -6 dB for comparison.
    ASSERT_EQ(left->put_DelayMs(0.0f), S_OK);
    ASSERT_EQ(Speaker(0, 3)->put_GaindB(-6.0f), S_OK);
    const rindle::Body combine =
        rindle::detail::replaceBody(rindle::FunctionId::combinefilter, ShortCombination);
    Design();
    // Restored before anything is asserted, so that a failure below does not leave the short
    // filter in place for other tests.
    rindle::detail::replaceBody(rindle::FunctionId::combinefilter, combine);
    const int leftWoofer = OutputOfBand(0, 0), rightWoofer = OutputOfBand(3, 0);
    const numrt::Array& l = m_worker->GetFilter(0, leftWoofer, 1);
    const numrt::Array& r = m_worker->GetFilter(0, rightWoofer, 1);
    ASSERT_EQ(l.numel(), 128);
    ASSERT_EQ(r.numel(), 128);
    EXPECT_EQ(l.value(1), 0.5); // a gain of exactly 1
    // -6 dB is 10^(-0.3), about 0.501, giving about 0.2506. The factor is rounded to float before
    // the multiplication; a factor kept in double would differ by more than EXPECT_DOUBLE_EQ
    // allows.
    EXPECT_DOUBLE_EQ(r.value(1), 0.5 * static_cast<double>(static_cast<float>(std::pow(10.0, -0.3))));
    // Samples 2 to 50 are zeros of the replaced filter and samples 51 to 128 are the padding.
    for (int i = 2; i <= 128; ++i)
        ASSERT_EQ(l.value(i), 0.0);
}

TEST_F(StageTest, At96kHzTheSecondLayerIsNotRecomputed)
{
    Design();
    ASSERT_TRUE(m_worker->BankAlign(10));
    ASSERT_TRUE(m_worker->SResample(10));
    // The arguments are profile, output and layer. Layer 2 is the 44.1 kHz copy made by SResample,
    // and it is kept in a separate array because the stages run again below.
    const numrt::Array before = m_worker->GetFilter(2, 3, 2);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_LT(before.numel(), m_worker->GetFilter(2, 3, 1).numel()); // 44.1 kHz is shorter
    // The rate changes while layer 2 is already filled. Both stages must still succeed when run
    // again, and the values compared below show that they left that layer as it was.
    m_worker->SetSampleRate(96000);
    ASSERT_TRUE(m_worker->CombineFilters(10));
    ASSERT_TRUE(m_worker->SResample(10));
    const numrt::Array after = m_worker->GetFilter(2, 3, 2);
    ASSERT_EQ(after.numel(), before.numel());
    for (int i = 1; i <= after.numel(); ++i)
        ASSERT_EQ(after.value(i), before.value(i));
}

TEST_F(StageTest, MoreThanTenEqPointsNeverWritePastTheTable)
{
    std::vector<float> points;
    // Each pass adds one column of the 3 by 14 matrix. Fourteen points are four more than the
    // table takes for a profile, and the rising frequencies show which of them were kept.
    for (int j = 0; j < 14; ++j) {
        points.push_back(100.0f * static_cast<float>(j + 1)); // frequency
        points.push_back(2.0f);                               // width code: Q 2/3
        points.push_back(j % 2 ? 3.0f : -3.0f);               // gain
    }
    ASSERT_EQ(BankOf(m_config.Get(), 0)->put_EqualiserData(FloatMatrix(3, 14, points)), S_OK);
    // One point in the next profile acts as a marker. Had profile 0 stored its eleventh point,
    // entry 10 would read 1100 Hz instead of 440.
    ASSERT_EQ(BankOf(m_config.Get(), 1)->put_EqualiserData(FloatMatrix(3, 1, {440, 2, 6})), S_OK);
    Design();
    const _PARAMETRICDATAV1* table = m_worker->GetEqTable();
    // The first ten points are kept in their order, 100 to 1000 Hz, and the last four are dropped.
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(table[j].fFrequency, 100.0f * static_cast<float>(j + 1)) << j;
    // Profile 1 begins right after profile 0's ten points.
    EXPECT_EQ(table[10].fFrequency, 440.0f);
    // Profile 1 has a single point and the later profiles have none, so the entry after it stays
    // zero.
    EXPECT_EQ(table[11].fFrequency, 0.0f);
}

TEST_F(StageTest, AnExportWithoutNamePostsAfterTheStateSaveAndLeavesTheImageAlone)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    // Stays at -1 if the results message is never posted, which the check for 6 columns would
    // catch.
    int columnsAtPost = -1;
    // The callback runs at the moment of the post. It proves that the final filters of profile 3
    // are already stored when the owner is told to fetch them; looking after the job could not
    // show that order.
    m_poster.m_onPost = [&](UINT command) {
        if (command == ID_BOXCFG_RESULTS)
            columnsAtPost = m_worker->GetFinalFilters(3).cols();
    };
    RunJob(2);
    // The callback refers to a local variable, so it is removed before that variable goes out of
    // scope.
    m_poster.m_onPost = nullptr;
    // A finished job leaves stage number -2, a failed one -1.
    EXPECT_EQ(m_worker->GetStageNumber(), -2);
    EXPECT_EQ(m_worker->GetStage(), 1);
    EXPECT_EQ(m_worker->GetStageText(-100), "Configuration complete");
    EXPECT_EQ(columnsAtPost, 6);
    EXPECT_EQ(m_poster.Posts(), std::vector<UINT>{ID_BOXCFG_RESULTS});
    EXPECT_EQ(m_worker->GetKwtBlock().Length(), 0);
    EXPECT_EQ(m_worker->GetZefBlock().Length(), 0);
    EXPECT_TRUE(m_worker->GetFilter(0, 0, 2).isEmpty()); // not resampled
}

TEST_F(StageTest, TheExportedImageHoldsTheHeaderBankNamesAndLayout)
{
    // The name has 34 characters and is cut into pieces of 12 per profile: "Tri-amp ster", "eo
    // system, l", "iving room" and nothing for the last.
    ASSERT_EQ(m_config->put_Name(boxcfg_test::Text(u"Tri-amp stereo system, living room")), S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    const std::filesystem::path file = m_folder / "export.bin";
    m_worker->SetExportFileName(file.string());
    RunJob(2);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    const std::vector<BYTE> bytes = FileBytes(file);
    // The highest word read below is 297, which ends at byte 1192, so this size keeps all the
    // reads inside the file.
    ASSERT_GT(bytes.size(), 4u * 400);
    // Copies the four bytes rather than casting the pointer, which avoids alignment trouble. The
    // index counts 32-bit words, so word 262 starts at byte 1048.
    auto word = [&](int i) {
        std::uint32_t w = 0;
        std::memcpy(&w, bytes.data() + 4 * i, 4);
        return w;
    };
    // Layout 4 at 48 kHz; the device's flash configuration; the tri-amp layout word per profile.
    int count = 0;
    const DWORD layout = GetModeLayoutWord(PQ_BM_TRIAMP, &count, &m_host.m_info);
    EXPECT_EQ(count, 6);
    const std::uint32_t header[6] = {4, 0x00364100, layout, layout, layout, layout};
    // The six header words take 24 bytes and the four name blocks 1024. They end at byte 1048,
    // which is why the next field checked is word 262.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(word(i), header[i]) << i;
    // Four profiles, the 48 kHz segments of firmware 60.08, the longest filter per output.
    EXPECT_EQ(word(262), 4u);
    const std::uint32_t segments[5] = {64, 256, 1, 3, 4096};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(word(263 + i), segments[i]) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(word(292 + i), 4096u) << i;
    // The bank names, built here from the same configuration.
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        CBoxCfgBankName record(m_config.Get(), p);
        ASSERT_TRUE(record.FromConfig());
        record.SetName(CBoxCfgBankName::NameForProfile(CString("Tri-amp stereo system, living room"), p));
        CMemFile memory(1024);
        {
            // The archive buffers what it is given. It has to be closed, and so flushed into the
            // memory file, before Detach takes the bytes out.
            CArchive ar(&memory, CArchive::store, 256);
            record.Serialize(ar);
            ar.Close();
        }
        std::vector<BYTE> block = memory.Detach();
        // The record is filled up with zeros to the 256 bytes a block has in the image, so the
        // unused tail is compared as well.
        block.resize(256, 0);
        EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 24 + 256 * p, bytes.begin() + 24 + 256 * (p + 1)),
                  block);
    }
    EXPECT_EQ(Decode(bytes.data() + 24 + 256 * 2).GetName(), CString("iving room"));
    // The job uses the file name up, so a later job without a new name does not export again.
    EXPECT_EQ(m_worker->GetExportFileName(), "");
}

TEST_F(StageTest, AThirtyCharacterNameSpreadsOverThreeProfiles)
{
    const char16_t* name = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    ASSERT_EQ(m_config->put_Name(boxcfg_test::Text(name)), S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    ASSERT_TRUE(m_worker->InitFlashImage(5));
    // Needs both steps before it: loading takes the records and InitFlashImage prepares the image.
    // The names are written to the separate area and to the image, where they start six words in,
    // at byte 24.
    ASSERT_TRUE(m_worker->WriteBankNames(5));
    // 30 characters are 12 + 12 + 6, so the fourth profile must get an empty name rather than a
    // repeated piece.
    const char* parts[4] = {"ABCDEFGHIJKL", "MNOPQRSTUVWX", "YZ0123", ""};
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(Decode(m_worker->GetBankNameArea() + 256 * p).GetName(), CString(parts[p])) << p;
    // The area is in the image too, after the header words.
    EXPECT_EQ(std::memcmp(m_worker->GetFlashBlock()->Image() + 6, m_worker->GetBankNameArea(), 1024), 0);
}

TEST_F(StageTest, PartnerCustomTextFillsTheFirstBlock)
{
    // The current and the cached device information are changed together, so the worker sees the
    // partner device whichever of the two it reads.
    m_host.m_info = m_host.m_cached = Device(kPartnerFirmware, 2);
    // 13 characters fit in the block and 300 do not, which covers both the zero filling and the
    // cut.
    for (const std::string& text : {std::string("Hello partner"), std::string(300, 'x')}) {
        SCOPED_TRACE(text.size());
        ASSERT_EQ(m_config->put_ZvA_CustomText(com::ComBstr(com::Utf16FromUtf8(text)).Get()), S_OK);
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        ASSERT_TRUE(m_worker->InitFlashImage(5));
        ASSERT_TRUE(m_worker->WriteBankNames(5));
        const BYTE* block = m_worker->GetBankNameArea();
        // At most 255 characters are kept, so the last byte of the 256-byte block is still a zero
        // and ends the text.
        const std::size_t kept = std::min<std::size_t>(text.size(), 255);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), kept), text.substr(0, kept));
        for (std::size_t i = kept; i < 256; ++i)
            ASSERT_EQ(block[i], 0) << i;
        // The custom text replaces only the first block. The other three still begin with the
        // version byte of an ordinary name record.
        for (int p = 1; p < 4; ++p)
            EXPECT_EQ(block[256 * p], CBoxCfgBankName::kCurrentVersion) << p;
    }
}

TEST_F(StageTest, PartnerEqSectionsFollowTheLock)
{
    m_host.m_info = m_host.m_cached = Device(kPartnerFirmware, 2);
    ASSERT_EQ(BankOf(m_config.Get(), 0)->put_EqualiserData(FloatMatrix(3, 3, {100, 2, 3, 1000, 2, -3, 5000, 2, 6})), S_OK);
    struct Case
    {
        LONG lock;
        std::uint32_t count;
    };
    for (const Case c : {Case{0, 0}, Case{1, 3}}) {
        SCOPED_TRACE(c.lock);
        // Unlocked for the first load so that the points are taken from the model. SUCCEEDED is
        // used because in the first case the lock is put twice with the same value.
        ASSERT_TRUE(SUCCEEDED(m_config->put_ZvA_LockEQ(0)));
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get())); // loads the points
        ASSERT_TRUE(SUCCEEDED(m_config->put_ZvA_LockEQ(c.lock)));
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        ASSERT_TRUE(m_worker->InitFlashImage(5));
        const DWORD* image = m_worker->GetFlashBlock()->Image();
        EXPECT_EQ(image[0], 0x1002u);
        // Word 298 counts the sections and the sections start at word 299. Without the lock the
        // count is 0 although the three points are loaded.
        EXPECT_EQ(image[298], c.count);
        if (c.lock) {
            // The first section is the designed 100 Hz bell on the 96 kHz scale.
            BiquadParams params;
            // Frequencies are given as a fraction of half the sample rate, which is 48000 at 96
            // kHz.
            params.frequency = 100.0f / 48000;
            const double v = 2.0 / 3.0;
            // Turns Q into the ratio of the upper band edge to the centre. For Q = 2/3 the root is
            // 5/3, so the width is (5/3 + 1) / (4/3) = 2, the same number as the width code of the
            // point.
            params.width = static_cast<float>((std::sqrt(4 * v * v + 1) + 1) / (2 * v));
            // The exponent is dB / 40, not dB / 20, so this is the square root of the linear gain:
            // 3 dB gives 10^0.075, about 1.189.
            params.gain = static_cast<float>(std::pow(10.0, 0.025 * 3));
            BiquadSection s;
            ASSERT_EQ(DesignEQBiquad(&s, params), 0);
            float b0 = 0;
            // b0 is the fifth word of the section. Its bits are copied, since the image is an
            // array of integers that holds floats.
            std::memcpy(&b0, &image[299 + 4], 4);
            EXPECT_EQ(b0, static_cast<float>(s.b0));
        }
    }
}

TEST_F(StageTest, ABuilderThatCannotTakeTheRateEndsTheJobWithAnError)
{
    // Layout 3 holds no 96 kHz filters.
    m_host.m_info = m_host.m_cached = Device(kOwnFirmware, 3);
    // The owner and all four profiles change to 96 kHz together, so the job fails on the layout
    // and not on rates that disagree.
    m_owner->m_rate = 96000;
    for (LONG p = 0; p < 4; ++p)
        ASSERT_EQ(BankOf(m_config.Get(), p)->put_SampleRate(96000), S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    // An export needs a file name to get as far as building the image. That the file is absent
    // afterwards shows that nothing was written before the builder refused.
    m_worker->SetExportFileName((m_folder / "never.bin").string());
    RunJob(2);
    EXPECT_EQ(m_worker->GetStageNumber(), -1);
    EXPECT_FALSE(m_worker->GetErrorText().empty());
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), 1);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "never.bin"));
}

TEST_F(StageTest, AnUnwritableExportEndsWithTheError)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_worker->SetExportFileName("/nonexistent-folder/export.bin");
    RunJob(2);
    EXPECT_EQ(m_worker->GetStageNumber(), -1);
    EXPECT_EQ(m_worker->GetStage(), -1);
    // rfind from position 0 finds the text only at the start of the message, so this is a test of
    // the prefix.
    EXPECT_EQ(m_worker->GetErrorText().rfind("Problem saving to file: ", 0), 0u);
    // The system's reason must follow the prefix; an error code of 0 would tell the user nothing.
    EXPECT_NE(m_worker->GetErrorText(), "Problem saving to file: 0\n");
    EXPECT_EQ(m_poster.Posts(), std::vector<UINT>{ID_BOXCFG_FAILED});
    // The name is used up by a failed export too, so the next job does not try the same path
    // again.
    EXPECT_EQ(m_worker->GetExportFileName(), "");
}

// An export onto a disk that fills, for each kind of image: the job ends saying which file and
// why, the image exported before is left byte for byte and nothing else is left beside it.
TEST_F(StageTest, AnExportOntoAFullDiskSaysSoAndKeepsTheOldImage)
{
    struct Case
    {
        const char* image;
        int firmware;
        long long limit; // bytes written before the disk is full
        int error;
    };
    // A limit of 0 fails on the first byte and 1000 fails part of the way through. EDQUOT checks
    // that the reason reported is the actual error and not a fixed text.
    const Case cases[] = {
        {"own", kOwnFirmware, 0, ENOSPC},
        {"own", kOwnFirmware, 1000, ENOSPC},
        {"own", kOwnFirmware, 1000, EDQUOT},
        {"partner", kPartnerFirmware, 0, ENOSPC},
        {"partner", kPartnerFirmware, 1000, EDQUOT},
    };
    // The export gets a folder to itself because m_folder is also the log folder, and the listing
    // at the end must find nothing but the export.
    const std::filesystem::path folder = m_folder / "exports";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "export.bin";
    std::u16string renamed = u"Renamed";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + ", " + std::to_string(c.limit) + " bytes, errno " +
                     std::to_string(c.error));
        m_host.m_info = m_host.m_cached = Device(c.firmware, 2);
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        m_worker->SetExportFileName(file.string());
        RunJob(2);
        ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
        const std::vector<BYTE> good = FileBytes(file);
        // The image has to be longer than the largest limit, or the second export would fit and no
        // fault would occur.
        ASSERT_GT(good.size(), 1000u);
        // The next export writes another image over it.
        renamed += u"x";
        // The name grows by one letter in each case, so the image that fails differs from the good
        // one. Otherwise an overwritten file would look the same as a kept one.
        ASSERT_EQ(m_config->put_Name(boxcfg_test::Text(renamed.c_str())), S_OK);
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        m_worker->SetExportFileName(file.string());
        // The posts add up over the cases, so the failure is checked as a difference of one.
        const int failedBefore = m_poster.Count(ID_BOXCFG_FAILED);
        sorvan::files::SetWriteLimit(c.limit, c.error);
        RunJob(2);
        // Lifted straight after the job, as the limit is set through a free function and would
        // otherwise reach later writes as well.
        sorvan::files::SetWriteLimit(-1);
        EXPECT_EQ(m_worker->GetStageNumber(), -1);
        const std::string text = m_worker->GetErrorText();
        EXPECT_EQ(text.rfind("Problem saving to file: ", 0), 0u) << text;
        EXPECT_NE(text.find("\"" + file.string() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(std::strerror(c.error)), std::string::npos) << text;
        EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), failedBefore + 1);
        EXPECT_EQ(FileBytes(file), good);
        std::vector<std::string> names;
        // A partly written or temporary file left behind would appear here as a second name.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"export.bin"});
    }
}

TEST_F(StageTest, AnUnwritableWriteCopyEndsThePartnerWriteBeforeTheDevice)
{
    // The partner's copy of the image goes into the log folder before the transfer.
    m_host.m_info = m_host.m_cached = Device(kPartnerFirmware, 2);
    // The log folder is pointed at a path that does not exist, so the copy cannot be created. The
    // last check makes sure that the worker does not create the folder itself.
    SetMatlabDebugLog(false, (m_folder / "missing").string());
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(1);
    EXPECT_EQ(m_worker->GetStageNumber(), -1);
    EXPECT_EQ(m_worker->GetErrorText().rfind("Problem saving to file: ", 0), 0u);
    EXPECT_NE(m_worker->GetErrorText(), "Problem saving to file: 0\n");
    EXPECT_EQ(m_poster.Posts(), std::vector<UINT>{ID_BOXCFG_FAILED});
    // The fake link keeps a list of its calls. Other calls may have been made, but none that
    // writes filters to the device.
    for (const std::string& call : m_link.Calls())
        EXPECT_NE(call.rfind("Pwrite", 0), 0u) << call;
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
}

TEST_F(StageTest, AProfileWithoutItsRecordIsReportedToTheOwner)
{
    // The records are taken when the configuration is loaded; a worker that has none refuses
    // the bank names and says so to its owner, never in a box of its own.
    ASSERT_FALSE(m_worker->WriteBankNames(5));
    EXPECT_EQ(m_worker->GetStageNumber(), -1);
    EXPECT_EQ(m_worker->GetErrorText(), "An error occured whilst trying to save the filters");
    EXPECT_EQ(m_poster.Posts(), std::vector<UINT>{ID_BOXCFG_FAILED});
    // Message boxes would land in this sink, so it must stay empty: the error goes to the owner as
    // a post.
    EXPECT_TRUE(m_sink.m_texts.empty());
}

TEST_F(StageTest, ALibraryErrorEndsItsStageWithTheStagesTextAndWhereItWas)
{
    using Stage = BOOL (*)(CBoxCfgProcess&);
    // The lambdas capture nothing and so convert to plain function pointers. The texts count from
    // 0: with six outputs in a profile, resampling call 8 is bank 1, chan 1.
    const struct Case
    {
        const char* name;
        rindle::FunctionId function;
        int failAt;
        Stage before; // the stages the failing one builds on, after the design
        Stage stage;
        std::string text;
    } cases[] = {
        {"crossovers", rindle::FunctionId::Xoverdesign, 1, [](CBoxCfgProcess&) { return TRUE; },
         [](CBoxCfgProcess& w) { return w.MakeCrossovers(10); },
         "MATLAB exception generating crossovers (bank 0, chan 0): planted fault\n"},
        {"44.1 kHz copy of the second output of the second profile", rindle::FunctionId::sresample,
         8, [](CBoxCfgProcess& w) { return w.BankAlign(10); },
         [](CBoxCfgProcess& w) { return w.SResample(10); },
         "MATLAB Exception in SResample(bank 1, chan 1): planted fault\n"},
        {"constraints", rindle::FunctionId::calcdelay, 3,
         [](CBoxCfgProcess& w) { return w.BankAlign(10); },
         [](CBoxCfgProcess& w) { return w.CheckConstraints(10); },
         "Error in CheckConstraints() - planted fault\n"},
        {"packing", rindle::FunctionId::fcompress, 1,
         [](CBoxCfgProcess& w) -> BOOL {
             // Each stage needs the one before it, and && stops at the first that fails. The
             // result is a bool, so the lambda names BOOL as its return type to fit the pointer.
             return w.BankAlign(10) && w.SResample(10) && w.InitFlashImage(10);
         },
         [](CBoxCfgProcess& w) { return w.CompressFilters(10); },
         "MATLAB Exception in fcompress: planted fault\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new worker for each case, so the error text and the stage left by the previous failure
        // cannot satisfy the checks.
        MakeWorker(&m_link);
        Design();
        ASSERT_TRUE(c.before(*m_worker)) << m_worker->GetErrorText();
        const int failed = m_poster.Count(ID_BOXCFG_FAILED);
        // Reset only after the design and the preparing stages, so their calls of the same
        // function are not counted.
        g_seen = 0;
        g_failAt = c.failAt;
        g_failing = rindle::detail::replaceBody(c.function, FailAtCall);
        const BOOL result = c.stage(*m_worker);
        // The real function is back before the checks, and the next case can then design without
        // the fault.
        rindle::detail::replaceBody(c.function, g_failing);
        EXPECT_EQ(result, FALSE);
        EXPECT_EQ(m_worker->GetErrorText(), c.text);
        EXPECT_EQ(m_worker->GetStageNumber(), -1);
        EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), failed + 1);
    }
}

TEST_F(StageTest, ADamagedImageReadBackIsAnErrorNotAHugeBuffer)
{
    // An own-model image whose longest-filter words claim 65535 taps.
    std::vector<int> image(49152, 0);
    // The first word is the layout number, the same 4 that an exported own image begins with.
    image[0] = 4;
    for (int k = 0; k < 6; ++k)
        image[292 + k] = 0xFFFF;
    m_link.m_area = image;
    m_link.m_status = 0;
    RunJob(3);
    EXPECT_EQ(m_worker->GetStageNumber(), -1);
    EXPECT_EQ(m_worker->GetErrorText(), "The filters read from the Tavo are damaged");
    EXPECT_EQ(m_poster.Posts(), std::vector<UINT>{ID_BOXCFG_FAILED});
    // A well-formed empty image reads back as silence.
    for (int k = 0; k < 6; ++k)
        image[292 + k] = 64;
    // Handed over again because the changes above were made to the local image after the first
    // assignment.
    m_link.m_area = image;
    RunJob(3);
    EXPECT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    // The longest-filter word decides the number of rows, so 64 in the image gives 64 rows.
    EXPECT_EQ(m_worker->GetFinalFilters(0).rows(), 64);
    // An image of this kind is read into the Kwt block, and the flash block in use must point at
    // it.
    EXPECT_EQ(m_worker->GetFlashBlock(), &m_worker->GetKwtBlock());
}

TEST_F(StageTest, DeviceCallFailuresCarryTheLinkText)
{
    struct Case
    {
        const char* call;
        const char* prefix;
    };
    // Each case lets one device call fail. The prefix names the step that broke off, and the
    // link's own text for the code follows it.
    const Case cases[] = {
        {"Benable", "Problem stopping filtering: "},
        {"Pwrite", "Problem Writing filters to memory: "},
        {"Ewrite", "Problem Saving to E2: "},
        {"Save", "Problem Saving to flash: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The worker keeps the address of this link, so it is stopped at the end of each pass,
        // before the link is destroyed. The first StopWorker ends the worker made in SetUp.
        FakeLink link;
        link.Fail(c.call, RC_INVALID_PARAMETER);
        StopWorker();
        MakeWorker(&link);
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        RunJob(1);
        EXPECT_EQ(m_worker->GetErrorText(), c.prefix + GetCorvelErrorType(RC_INVALID_PARAMETER));
        StopWorker();
    }
    FakeLink broken;
    // The transfer reports its failure through a result of its own, not a link code, so the
    // message is a fixed text without an addition.
    broken.m_xmodemResult = 3;
    MakeWorker(&broken);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(1);
    EXPECT_EQ(m_worker->GetErrorText(), "Error in XModem transfer");
}

} // namespace
