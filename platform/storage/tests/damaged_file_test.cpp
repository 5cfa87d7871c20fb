// Damaged files (tests/data/fuzz, made by oracle/make_damaged_files.py) are refused with a clear
// code, and the intact seeds beside them open.
#include "storage/Storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
        for (DWORD mode : {0x10040u, 0x12u}) {
            SCOPED_TRACE(name + " mode " + std::to_string(mode));
            // Opened in place read-only; the read-write attempt works on a copy.
            std::filesystem::path path = entry.path();
            const auto copy = std::filesystem::temp_directory_path() / ("storage-" + name);
            if (mode != 0x10040u) {
                std::filesystem::copy_file(path, copy,
                                           std::filesystem::copy_options::overwrite_existing);
                path = copy;
            }
            IStorage* stg = nullptr;
            EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &stg), expected);
            EXPECT_EQ(stg, nullptr);
            std::filesystem::remove(copy);
        }
    }
    EXPECT_GE(damaged, 30);
}

TEST(DamagedFiles, SeedsOpen)
{
    for (const char* seed : {"seed_gsf_v3.cfb", "seed_gsf_v4.cfb"}) {
        SCOPED_TRACE(seed);
        IStorage* stg = nullptr;
        ASSERT_EQ(StgOpenStorage((Corpus() / seed).c_str(), nullptr, 0x10040, nullptr, 0, &stg),
                  S_OK);
        stg->Release();
    }
}

} // namespace
