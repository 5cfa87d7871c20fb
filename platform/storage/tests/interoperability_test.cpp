// Files we write are read by an independent reader (python3-olefile), and files written by an
// independent writer (libgsf, fixtures made by oracle/make_gsf_fixtures.py) are read by us.
#include "storage/Storage.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The CRC-32 that zlib computes, so the values can be compared with those the Python script
// prints. Empty input gives 0 in both.
std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        // For each bit, 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied or masked out without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The fixtures' content rule: byte i is (i * 31 + seed) & 0xFF.
std::vector<std::uint8_t> GsfPattern(std::size_t size, int seed)
{
    // With seed 5, byte 9 is 9 * 31 + 5 = 284, which is stored as 28.
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed)) & 0xFF);
    return bytes;
}

// Returns what the command prints to standard output. The status is the raw value from pclose: 0
// means a normal exit with code 0, and -1 that the command could not be started.
std::string RunCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n = 0;
    // Reads to the end before pclose; closing early could break the command's remaining output and
    // change its status.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// A Python interpreter that has olefile, or empty.
std::string OlefilePython()
{
    // The fixed system path goes first, because a python3 found earlier through PATH may lack
    // modules installed for the system's interpreter.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        int status = 0;
        RunCommand(std::string(candidate) + " -c 'import olefile' 2>/dev/null", status);
        if (status == 0)
            return candidate;
    }
    // Callers take the empty string as a reason to skip, not to fail.
    return {};
}

// Every stream of the file as olefile sees it: "a/b" -> (size, crc32).
std::map<std::string, std::pair<std::uint64_t, std::uint32_t>>
ListWithOlefile(const std::string& python, const std::string& path)
{
    const std::string script = "import sys, zlib, olefile\n"
                               "o = olefile.OleFileIO(sys.argv[1])\n"
                               "for e in o.listdir(streams=True, storages=False):\n"
                               "    d = o.openstream(e).read()\n"
                               "    print('/'.join(e), len(d), zlib.crc32(d) & 0xffffffff)\n";
    const std::string scriptPath = path + ".py";
    FILE* f = fopen(scriptPath.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    int status = 0;
    const std::string output = RunCommand(python + " " + scriptPath + " " + path, status);
    // An exception in the script, such as a file olefile rejects, ends Python with a nonzero
    // status and is caught here.
    EXPECT_EQ(status, 0) << output;
    std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> streams;
    std::istringstream lines(output);
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    // Fields are split at white space, which works because the stream names in these tests contain
    // none.
    while (lines >> name >> size >> crc)
        streams[name] = {size, crc};
    return streams;
}

// olefile finds exactly the streams of `expected`, each with its size and CRC.
void ExpectOlefileSees(const std::string& python, const std::string& path,
                       const std::map<std::string, std::vector<std::uint8_t>>& expected)
{
    const auto seen = ListWithOlefile(python, path);
    // Equal counts, together with every expected name being found below, mean that the file has no
    // extra streams.
    ASSERT_EQ(seen.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        const auto it = seen.find(name);
        ASSERT_NE(it, seen.end());
        EXPECT_EQ(it->second.first, bytes.size());
        EXPECT_EQ(it->second.second, Crc32(bytes));
    }
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST(Interoperability, OlefileReadsWhatWeWrite)
{
    TempFolder folder;
    const std::string path = folder.File("written.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    std::map<std::string, std::vector<std::uint8_t>> expected;
    // Streams shorter than 4096 bytes live in the mini stream and longer ones in sectors of their
    // own, so 4095, 4096 and 4097 test both sides of that limit, and 0 a stream without data.
    const std::size_t sizes[] = {0, 1, 4095, 4096, 4097, 1u << 20};
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        expected["Size" + std::to_string(sizes[i])] = Pattern(sizes[i], static_cast<int>(i));
    // The longest of these names, "M9999" plus 23 letters, has 28 characters, within the 31 a
    // directory entry can hold. Sizes run from 0 to 96 bytes, so they all go to the mini stream.
    for (int i = 0; i < 10000; ++i)
        expected["M" + std::to_string(i) + "ABCDEFGHIJKLMNOPQRSTUVW"] = Pattern(i % 97, i);
    for (const auto& [name, bytes] : expected)
        ASSERT_EQ(WriteWholeStream(stg, Wide(name), bytes), S_OK) << name;
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    // A second commit that changes a few streams keeps the file readable by others too.
    expected["Size1"] = Pattern(5000, 77);
    // Goes from 5 bytes to 33, staying in the mini stream and within one 64-byte mini sector.
    expected["M5ABCDEFGHIJKLMNOPQRSTUVW"] = Pattern(33, 78);
    ASSERT_EQ(WriteWholeStream(stg, u"Size1", expected["Size1"]), S_OK);
    ASSERT_EQ(
        WriteWholeStream(stg, u"M5ABCDEFGHIJKLMNOPQRSTUVW", expected["M5ABCDEFGHIJKLMNOPQRSTUVW"]),
        S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();

    // Our own reader first, so that the test says something without olefile too.
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    for (const auto& [name, bytes] : expected) {
        std::vector<std::uint8_t> read;
        ASSERT_EQ(ReadWholeStream(stg, Wide(name), read), S_OK) << name;
        ASSERT_EQ(read, bytes) << name;
    }
    stg->Release();

    // Looked up only now, so a machine without olefile still runs the checks above before the test
    // is skipped.
    const std::string python = OlefilePython();
    if (python.empty())
        GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
    ExpectOlefileSees(python, path, expected);
}

TEST(Interoperability, OlefileReadsFilesWhoseFatNeedsExtraDifatSectors)
{
    // Past about 7 MiB the FAT has more sectors than the header lists; the rest are listed in
    // DIFAT sectors, which move when FAT sectors move.
    const std::string python = OlefilePython();
    if (python.empty())
        GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
    TempFolder folder;
    const std::string path = folder.File("large.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    std::map<std::string, std::vector<std::uint8_t>> expected;
    // 10 MiB is 20480 sectors of 512 bytes. At 128 links to a FAT sector that takes at least 160
    // FAT sectors, while the header has room for 109.
    for (int i = 0; i < 5; ++i)
        expected["Part" + std::to_string(i)] = Pattern(2u << 20, i);
    for (const auto& [name, bytes] : expected)
        ASSERT_EQ(WriteWholeStream(stg, Wide(name), bytes), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    // One MiB more means 2048 further sectors, whose links fill 16 FAT sectors, so the second
    // commit has to work on a FAT that already extends past the header's list.
    expected["Part2"] = Pattern(3u << 20, 9);
    expected["Small"] = Pattern(10, 10);
    ASSERT_EQ(WriteWholeStream(stg, u"Part2", expected["Part2"]), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"Small", expected["Small"]), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::uint8_t header[80];
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    // Offset 72 holds the number of DIFAT sectors, little-endian; its low two bytes are enough
    // here. Zero would mean that the file is too small to exercise what this test is for.
    EXPECT_GT(header[72] | header[73] << 8, 0) << "the file should need DIFAT sectors";

    ExpectOlefileSees(python, path, expected);
}

struct Fixture
{
    const char* file;
    std::uint16_t majorVersion;
};

// Runs each TEST_P below once per fixture file, so both format versions have to pass the same
// checks.
class GsfFixture : public ::testing::TestWithParam<Fixture>
{
protected:
    std::string FixturePath() const
    {
        return std::string(SORVAN_TEST_DATA_DIR) + "/" + GetParam().file;
    }
};

struct Expected
{
    const char* name;
    std::size_t size;
    int seed;
};
// These must agree with the sizes and seeds the fixtures were written with. 4095 and 4096 lie on
// either side of the mini stream limit, and the empty stream has no bytes for its seed to affect.
const Expected kGsfStreams[] = {{"ROOT", 1, 1},        {"Small", 100, 2},   {"Edge4095", 4095, 3},
                                {"Edge4096", 4096, 4}, {"Large", 20000, 5}, {"ROOTDIR-V100", 0, 6}};

TEST_P(GsfFixture, StreamsReadAsWritten)
{
    std::FILE* f = std::fopen(FixturePath().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::uint8_t header[32];
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    // Byte 26 is the low byte of the major version. Checking it makes sure that the two fixtures
    // really cover different versions of the format.
    EXPECT_EQ(header[26], GetParam().majorVersion);

    IStorage* stg = nullptr;
    ASSERT_EQ(StgOpenStorage(FixturePath().c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    for (const Expected& e : kGsfStreams) {
        SCOPED_TRACE(e.name);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ReadWholeStream(stg, Wide(e.name), bytes), S_OK);
        EXPECT_EQ(bytes, GsfPattern(e.size, e.seed));
    }
    // The sub-storage is not a stream of the root.
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeStream(stg, u"Sub", bytes), STG_E_FILENOTFOUND);
    stg->Release();
}

TEST_P(GsfFixture, ChangedCopyKeepsEverythingElseForOtherReaders)
{
    TempFolder folder;
    const std::string path = folder.File("changed.cfb");
    // Works on a copy, because the commit below would otherwise change the fixture for later runs.
    std::filesystem::copy_file(FixturePath(), path);
    IStorage* stg = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite, nullptr, 0, &stg), S_OK);
    // Grows from 100 bytes to 9000, so the stream moves out of a mini stream that another writer
    // laid out.
    ASSERT_EQ(WriteWholeStream(stg, u"Small", Pattern(9000, 1)), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"Added", Pattern(50, 2)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();

    std::map<std::string, std::vector<std::uint8_t>> expected;
    for (const Expected& e : kGsfStreams)
        expected[e.name] = GsfPattern(e.size, e.seed);
    // Replaces the fixture's own content for this name; the other fixture streams must come back
    // unchanged.
    expected["Small"] = Pattern(9000, 1);
    expected["Added"] = Pattern(50, 2);
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> read;
        ASSERT_EQ(ReadWholeStream(stg, Wide(name), read), S_OK);
        EXPECT_EQ(read, bytes);
    }
    stg->Release();

    const std::string python = OlefilePython();
    if (python.empty())
        GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
    // Added after our own read loop, which looks up names in the root only. olefile lists nested
    // streams too, so the count would not match without it, and its CRC shows that the commit kept
    // the sub-storage intact.
    expected["Sub/Inner"] = GsfPattern(300, 7);
    ExpectOlefileSees(python, path, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, GsfFixture,
                         ::testing::Values(Fixture{"gsf_v3.cfb", 3}, Fixture{"gsf_v4.cfb", 4}),
                         [](const auto& info) {
                             // The suffix must be unique within the suite, so a second fixture
                             // with the same major version would need a different naming rule.
                             return "Version" + std::to_string(info.param.majorVersion);
                         });

} // namespace
