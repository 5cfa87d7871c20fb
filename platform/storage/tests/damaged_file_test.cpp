// Damaged files (tests/data/fuzz, made by oracle/make_damaged_files.py) are refused with a clear
// code, and the intact seeds beside them open.
#include "storage/Storage.h"

#include "../src/CompoundFile.h"
#include "StorageTestSupport.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path Corpus()
{
    return std::filesystem::path(SORVAN_TEST_DATA_DIR) / "fuzz";
}

TEST(DamagedFiles, EveryDamageIsRefused)
{
    int damaged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Corpus())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("damaged_", 0) != 0)
            continue;
        ++damaged;
        // Too short to hold a header: not a compound file at all.
        const HRESULT expected =
            name == "damaged_truncated_header.cfb" ? STG_E_FILEALREADYEXISTS : STG_E_DOCFILECORRUPT;
        for (DWORD mode : {kReadShared, kDirectExclusive}) {
            SCOPED_TRACE(name + " mode " + std::to_string(mode));
            // Opened in place read-only; the read-write attempt works on a copy.
            std::filesystem::path path = entry.path();
            const TempFolder folder;
            const auto copy = folder.Path() / name;
            if (mode != kReadShared) {
                std::filesystem::copy_file(path, copy,
                                           std::filesystem::copy_options::overwrite_existing);
                path = copy;
            }
            IStorage* stg = nullptr;
            EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &stg), expected);
            EXPECT_EQ(stg, nullptr);
        }
    }
    EXPECT_GE(damaged, 30);
}

TEST(DamagedFiles, SeedsOpen)
{
    for (const char* seed : {"seed_gsf_v3.cfb", "seed_gsf_v4.cfb"}) {
        SCOPED_TRACE(seed);
        IStorage* stg = nullptr;
        ASSERT_EQ(StgOpenStorage((Corpus() / seed).c_str(), nullptr, kReadShared, nullptr, 0, &stg),
                  S_OK);
        stg->Release();
    }
}

} // namespace

namespace {

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

HRESULT WriteAll(IStorage* stg, const char16_t* name, const std::vector<std::uint8_t>& bytes)
{
    IStream* stream = nullptr;
    HRESULT hr = stg->CreateStream(name, kCreateStream, 0, 0, &stream);
    if (SUCCEEDED(hr))
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    if (stream != nullptr)
        stream->Release();
    return hr;
}

HRESULT ReadAll(IStorage* stg, const char16_t* name, std::vector<std::uint8_t>& bytes)
{
    IStream* stream = nullptr;
    HRESULT hr = stg->OpenStream(name, nullptr, 0x10, 0, &stream);
    if (FAILED(hr))
        return hr;
    STATSTG stat;
    stream->Stat(&stat, STATFLAG_NONAME);
    bytes.assign(stat.cbSize, 0);
    ULONG read = 0;
    hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    stream->Release();
    return hr;
}

// A stream too long to be checked at opening (a large file's): a damaged link in its chain shows
// when the stream is read, the rest of the file stays usable, and a commit leaves it alone.
TEST(DamagedFiles, ALongChainIsCheckedWhenFirstRead)
{
    const TempFolder folder;
    const auto path = folder.Path() / "long-chain.cfb";
    const std::size_t longSize = 12u << 20; // past what opening checks for a file of 3 entries
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteAll(stg, u"Long", Bytes(longSize, 1)), S_OK);
    ASSERT_EQ(WriteAll(stg, u"Small", Bytes(5000, 2)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();

    // Break the link after the long stream's 1000th sector: it now claims to be free.
    std::uint32_t broken = 0;
    {
        storage::CompoundFile file;
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(storage::CompoundFile::Load(storage::PosixFile(fd), file), S_OK);
        std::uint8_t byte = 0;
        std::size_t done = 0;
        ASSERT_EQ(file.ReadStream(file.Find(u"Long"), 0, &byte, 1, done), S_OK);
        std::uint32_t sector = file.Entry(file.Find(u"Long")).start;
        std::uint8_t header[512];
        ASSERT_EQ(file.File().ReadAt(0, header, sizeof header), S_OK);
        // The FAT sector holding the link, from the header's own list.
        for (int i = 0; i < 1000; ++i) {
            std::uint8_t link[4];
            std::uint32_t fatSector = 0;
            std::memcpy(&fatSector, header + 76 + 4 * (sector / 128), 4);
            ASSERT_EQ(file.File().ReadAt((fatSector + 1) * 512ull + sector % 128 * 4, link, 4),
                      S_OK);
            broken = (fatSector + 1) * 512u + sector % 128 * 4;
            std::memcpy(&sector, link, 4);
        }
        const std::uint32_t free = storage::kFreeSector;
        ASSERT_EQ(file.File().WriteAt(broken, &free, 4), S_OK);
    }
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite, nullptr, 0, &stg), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadAll(stg, u"Long", bytes), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(ReadAll(stg, u"Small", bytes), S_OK);
    EXPECT_EQ(bytes, Bytes(5000, 2));
    ASSERT_EQ(WriteAll(stg, u"Small", Bytes(6000, 3)), S_OK);
    EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    EXPECT_EQ(ReadAll(stg, u"Small", bytes), S_OK);
    EXPECT_EQ(bytes, Bytes(6000, 3));
    EXPECT_EQ(ReadAll(stg, u"Long", bytes), STG_E_DOCFILECORRUPT);
    stg->Release();
    std::filesystem::remove(path);
}

} // namespace
