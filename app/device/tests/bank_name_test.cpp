/*
 * Checks the binary block in which CBoxCfgBankName carries a profile's name and settings. Records
 * are filled from a configuration or by hand, stored through an archive, loaded into a fresh
 * record and compared, with allowance for what the compact number formats and shortened names
 * lose. Stored and LoadCause are the two halves of that round trip. Version 5 blocks are assembled
 * byte by byte, so reading them is tested without the current writer. Other tests cover size,
 * section counts, refused versions, truncated data and damaged names.
 */
#include "device/BoxCfgBankName.h"

#include "BoxCfgTestSupport.h"

#include "flash16/Flash16.h"
#include "mfc/File.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace boxcfg_test;

// Returns the bytes written by Serialize. That one method both loads and stores and so is not
// const, hence the cast.
std::vector<BYTE> Stored(const CBoxCfgBankName& record)
{
    CMemFile file(1024);
    {
        CArchive ar(&file, CArchive::store, 256);
        const_cast<CBoxCfgBankName&>(record).Serialize(ar);
        // Close flushes the archive's 256-byte buffer; Detach would otherwise miss the tail of the
        // record.
        ar.Close();
    }
    return file.Detach();
}

// Returns the archive exception's cause, or 0 when the load went through. Other kinds of exception
// pass on to the test.
int LoadCause(const std::vector<BYTE>& bytes, CBoxCfgBankName& record)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        record.Serialize(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return 0;
}

// The value a float has after one trip through flash16, for comparing delays that may not be exact
// in that format.
float Quantised(float v) { return Flash16ToFloat(FloatToFlash16(v)); }

// Fills profile 2 with recognisable values on all four outputs and six filter positions, more than
// the block carries, so a test can see both what survives and what is dropped.
class BankNameTest : public BoxCfgFixture
{
protected:
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        config = AddConfig(u"Living room system, long name");
        bank = BankOf(config.Get(), 2);
        ASSERT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
        ASSERT_EQ(bank->put_Name(Text(u"Evening listening")), S_OK);
        for (LONG s = 1; s <= 4; ++s) {
            auto out = OutputOf(bank.Get(), s);
            ASSERT_EQ(out->put_Mode(PQ_FM_CROSSOVER), S_OK);
            // Each output gets its own delay, 0.25 to 1.0, so swapped outputs would show.
            ASSERT_EQ(out->put_DelayMs(0.25f * static_cast<float>(s)), S_OK);
            ASSERT_EQ(out->put_LastCalcedDelay(1.5f), S_OK);
            ASSERT_EQ(out->put_CorrectionName(Text(u"Correction name too long")), S_OK);
            ASSERT_EQ(out->put_SpeakerName(Text(u"Tower speaker")), S_OK);
            for (SHORT j = 1; j <= 6; ++j) {
                ASSERT_EQ(out->put_FilterMode(j, 2), S_OK);
                ASSERT_EQ(out->put_FilterFrequencyHi(j, 100.0f * static_cast<float>(j)), S_OK);
                ASSERT_EQ(out->put_FilterFrequencyLo(j, 2500.0f + 10 * j), S_OK);
                ASSERT_EQ(out->put_FilterSlopeHi(j, 24.0f), S_OK);
                ASSERT_EQ(out->put_FilterSlopeLo(j, 50.0f), S_OK); // not a multiple of 6
                ASSERT_EQ(out->put_FilterEnable(j, 1), S_OK);
                ASSERT_EQ(out->put_FilterTweak(j, 0), S_OK);
            }
        }
    }

    com::ComPtr<IBoxCfg> config;
    com::ComPtr<IBoxCfgBank> bank;
};

TEST_F(BankNameTest, ATriAmpProfileSurvivesTheBlock)
{
    CBoxCfgBankName record(config.Get(), 2);
    // Profile 2 is read into the record; the later steps store it, load it into `back` and apply
    // that to profile 0.
    ASSERT_TRUE(record.FromConfig());
    EXPECT_EQ(record.m_bValid, 1);
    EXPECT_EQ(record.m_nMode, PQ_BM_TRIAMP);
    EXPECT_EQ(std::vector<BYTE>(record.m_profileId.begin(), record.m_profileId.end()),
              IdBytes(IdOf(bank.Get())));
    // Part 1 of the configuration name is its characters 12 to 23. "Living room " takes up the
    // first twelve, which leaves "system, long".
    record.SetName(CBoxCfgBankName::NameForProfile(CString("Living room system, long name"), 1));
    // Names are taken only where a correction and a speaker are assigned.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(record.m_correctionName[s], CString());
        EXPECT_EQ(record.m_speakerName[s], CString());
        // Set by hand, because FromConfig left the names empty and the block should still be
        // tested with them.
        record.m_correctionName[s] = CString("Correction name too long");
        record.m_speakerName[s] = CString("Tower speaker");
    }
    EXPECT_EQ(record.GetName(), CString("system, long"));

    const std::vector<BYTE> block = Stored(record);
    // The first byte is the version, and 6 is the one written now.
    EXPECT_EQ(block[0], 6);
    EXPECT_LE(block.size(), 248u);

    CBoxCfgBankName back;
    ASSERT_EQ(LoadCause(block, back), 0);
    EXPECT_EQ(back.m_nMode, PQ_BM_TRIAMP);
    EXPECT_EQ(back.m_time, record.m_time);
    EXPECT_EQ(back.GetName(), CString("system, long"));
    // The 17-character name is reduced to its first five and last five characters around three
    // dots, 13 in all.
    EXPECT_EQ(back.m_strProfileName, CString("Eveni...ening"));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        // Here six characters are kept on either side, and the tail "oolong" shows that the space
        // in "too long" is dropped. The 13-character speaker name fits and keeps its space.
        EXPECT_EQ(back.m_correctionName[s], CString("Correc...oolong"));
        EXPECT_EQ(back.m_speakerName[s], CString("Tower speaker"));
        EXPECT_EQ(back.m_fDelay[s], Quantised(0.25f * static_cast<float>(s + 1)));
        EXPECT_EQ(back.m_fLastCalcedDelay[s], 1.5f);
        // In tri-amp mode just the first and last outputs carry sections, three each.
        const int sections = s == 0 || s == 3 ? 3 : 0;
        EXPECT_EQ(CBoxCfgBankName::SectionCount(PQ_BM_TRIAMP, s), sections);
        for (int j = 0; j < sections; ++j) {
            // Frequencies lose precision in proportion to their size, so the tolerance is 1/1024
            // of the value: about 0.1 at 100.
            EXPECT_NEAR(back.m_fHighFrequency[s][j], 100.0f * static_cast<float>(j + 1),
                        100.0 * (j + 1) / 1024);
            // One bound serves all three values, 2510 to 2530: 2600 / 1024 is about 2.5.
            EXPECT_NEAR(back.m_fLowFrequency[s][j], 2510.0f + 10 * j, 2600.0 / 1024);
            EXPECT_EQ(back.m_fHighSlope[s][j], 24.0f);
            // Slopes are kept as whole multiples of 6: 50 / 6 is 8.33, so 8 steps remain, which is
            // 48.
            EXPECT_EQ(back.m_fLowSlope[s][j], 48.0f);
            EXPECT_EQ(back.m_enable[s][j], 1);
            EXPECT_EQ(back.m_sectionType[s][j], 2);
        }
        EXPECT_EQ(back.m_fHighFrequency[s][3], 0.0f); // not carried
    }

    // Applying it to another profile writes it there.
    back.SetDocument(config.Get());
    // A loaded record needs a configuration and a profile index before ToConfig has somewhere to
    // write.
    back.SetBank(0);
    bool applied = false;
    back.m_onApplied = [&] { applied = true; };
    back.ToConfig();
    EXPECT_TRUE(applied);
    EXPECT_EQ(back.m_bValid, 1);
    auto first = BankOf(config.Get(), 0);
    LONG mode = -1;
    EXPECT_EQ(first->get_Config(&mode), S_OK);
    EXPECT_EQ(mode, PQ_BM_TRIAMP);
    // The profile receives the shortened name, since the full one was never in the block.
    EXPECT_EQ(NameOf(first.Get()), u"Eveni...ening");
    float slope = 0;
    // Filter 3 of output 4 is the last section carried, so reaching it shows that the whole record
    // was applied.
    EXPECT_EQ(OutputOf(first.Get(), 4)->get_FilterSlopeLo(3, &slope), S_OK);
    EXPECT_EQ(slope, 48.0f);
}

TEST_F(BankNameTest, ProfilesOutsideTheDeviceAreRefused)
{
    // A default record has no configuration to read from.
    CBoxCfgBankName none;
    EXPECT_FALSE(none.FromConfig());
    CBoxCfgBankName outside(config.Get(), 4);
    EXPECT_FALSE(outside.FromConfig());
    EXPECT_EQ(outside.m_bValid, 0);
}

TEST(BankNameBlock, SectionsPerModeAndNameParts)
{
    // Rows are modes and columns are outputs. The row {3, 0, 0, 3} is the pattern the tri-amp test
    // relies on, and the last row has no sections at all.
    const int expected[6][4] = {{3, 0, 0, 3}, {2, 1, 1, 2}, {2, 1, 0, 2},
                                {1, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 0, 0}};
    for (int mode = 0; mode < 6; ++mode)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(CBoxCfgBankName::SectionCount(mode, s), expected[mode][s]) << mode << s;
    const CString name("abcdefghijklmnopqrstuvwxyz0123"); // 30 characters
    // Each part is a slice of twelve characters: 0 to 11, 12 to 23, then the remaining six, and an
    // empty string once the name is used up.
    EXPECT_EQ(CBoxCfgBankName::NameForProfile(name, 0), CString("abcdefghijkl"));
    EXPECT_EQ(CBoxCfgBankName::NameForProfile(name, 1), CString("mnopqrstuvwx"));
    EXPECT_EQ(CBoxCfgBankName::NameForProfile(name, 2), CString("yz0123"));
    EXPECT_EQ(CBoxCfgBankName::NameForProfile(name, 3), CString());
}

// Pins the upper bound on the record's size. The profile and correction names are long enough to
// be shortened to their full 13 and 15 characters, and the speaker name has exactly 14. A new
// field or a longer name limit would change the result.
TEST(BankNameBlock, TheLongestRecordFillsAt248Bytes)
{
    for (int mode : {PQ_BM_TRIAMP, PQ_BM_BIAMPSTEREO}) {
        CBoxCfgBankName record;
        record.m_nMode = static_cast<BYTE>(mode);
        record.SetName(CString("twelve chars"));
        record.m_strProfileName = CString("a profile name of many letters");
        for (int s = 0; s < 4; ++s) {
            record.m_correctionName[s] = CString("correction names are long");
            record.m_speakerName[s] = CString("fourteen chars"); // its longest: no shortening
        }
        EXPECT_EQ(Stored(record).size(), 248u) << mode;
    }
}

// A version-5 block written by hand: no last calculated delays, slopes as flash16.
std::vector<BYTE> Version5Block()
{
    CMemFile file(512);
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<BYTE>(5) << CTime(1000000);
        ar.Write("Name", 4);
        // The name field is twelve bytes wide, so the four letters are followed by eight zeros.
        ar.Write("\0\0\0\0\0\0\0\0", 8);
        ar << static_cast<BYTE>(PQ_BM_FULLRANGEMONO);
        BYTE id[16] = {1, 2, 3};
        ar.Write(id, 16);
        ar << static_cast<WORD>(0) << CString("P");
        for (int s = 0; s < 4; ++s) {
            ar << static_cast<BYTE>(1) << CString("c") << CString("s")
               << static_cast<WORD>(FloatToFlash16(2.0f));
            // Sections have no count of their own in the block; writer and reader both derive it
            // from the mode, so it must match the mode byte written above.
            for (int j = 0; j < CBoxCfgBankName::SectionCount(PQ_BM_FULLRANGEMONO, s); ++j) {
                // Frequencies are stored scaled, with 48000 corresponding to 511.875. Half of
                // that, 255.9375, therefore reads back as 24000. The high and low frequencies come
                // first, then the high slope of 18 and the low slope of 30.
                ar << static_cast<BYTE>(3) << static_cast<WORD>(FloatToFlash16(511.875f / 2))
                   << static_cast<WORD>(FloatToFlash16(0.0f))
                   << static_cast<WORD>(FloatToFlash16(18.0f))
                   << static_cast<WORD>(FloatToFlash16(30.0f)) << static_cast<BYTE>(1)
                   << static_cast<BYTE>(0);
            }
        }
        ar.Close();
    }
    return file.Detach();
}

TEST(BankNameBlock, ReadsVersion5AndRefusesOtherVersions)
{
    CBoxCfgBankName record;
    ASSERT_EQ(LoadCause(Version5Block(), record), 0);
    EXPECT_EQ(record.m_nVersion, 5);
    EXPECT_EQ(record.GetName(), CString("Name"));
    EXPECT_EQ(record.m_time.GetTime(), 1000000);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(record.m_fDelay[s], 2.0f);
        // Version 5 has no such field, so the record must report zero.
        EXPECT_EQ(record.m_fLastCalcedDelay[s], 0.0f);
    }
    EXPECT_EQ(record.m_fHighFrequency[0][0], 24000.0f);
    EXPECT_EQ(record.m_fHighSlope[0][0], 18.0f);
    EXPECT_EQ(record.m_fLowSlope[3][0], 30.0f);
    EXPECT_EQ(record.m_sectionType[2][0], 0); // the mono sub carries no section

    // 4 and 7 lie directly on either side of the accepted versions 5 and 6.
    for (BYTE version : {BYTE{4}, BYTE{7}, BYTE{0xFF}}) {
        std::vector<BYTE> block = Version5Block();
        // Nothing but the version byte differs from a block that loads, so the refusal can come
        // from nothing else.
        block[0] = version;
        CBoxCfgBankName other;
        EXPECT_EQ(LoadCause(block, other), CArchiveException::badSchema) << int{version};
    }
    const std::vector<BYTE> whole = Version5Block();
    // The fixed part takes 36 bytes: version 1, time 4, name 12, mode 1, id 16 and a word of 2.
    // Forty bytes therefore end shortly after the variable part begins.
    const std::vector<BYTE> cut(whole.begin(), whole.begin() + 40);
    EXPECT_EQ(LoadCause(cut, record), CArchiveException::endOfFile);
}

TEST(BankNameBlock, ANameThatIsNoTextIsDroppedWithTheTime)
{
    // Read as UTF-8, 0x80 is a continuation byte with no lead, 0xC3 is a lead byte whose
    // continuation is missing because "e" follows, and 0x1F is a control character.
    for (BYTE bad : {BYTE{0x80}, BYTE{0xC3}, BYTE{0x1F}}) {
        std::vector<BYTE> block = Version5Block();
        // The name starts at offset 5, after the version byte and the four bytes of time.
        block[5 + 2] = bad; // third character of the name
        CBoxCfgBankName record;
        ASSERT_EQ(LoadCause(block, record), 0);
        EXPECT_EQ(record.GetName(), CString()) << int{bad};
        // The stored time was 1000000, so zero shows that it was discarded along with the name,
        // while the load itself still succeeds.
        EXPECT_EQ(record.m_time.GetTime(), 0);
        EXPECT_EQ(record.m_strProfileName, CString("P")); // the rest is still read
    }
}

} // namespace
