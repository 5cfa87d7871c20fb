// The pack reader on packs written by the build's own pack writer, with every built-in signal
// shortened. With SORVAN_FUZZ_SEEDS naming a folder the packs are left there too: they are the
// pack fuzzer's seeds in tests/data/fuzz/signal_pack, made by running these tests with
// SORVAN_FUZZ_SEEDS=app/shell/tests/data/fuzz/signal_pack from the source folder.
#include "shell/TestSignals.h"

#include "FpSignalsPack.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void KeepAsSeed(const std::string& name, const std::vector<BYTE>& bytes)
{
    const char* folder = std::getenv("SORVAN_FUZZ_SEEDS");
    if (!folder || !*folder)
        return;
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
}

TEST(SignalPack, EverySignalOfAWrittenPackReadsBackWholeAndACutPackGivesNone)
{
    const sorvan::testing::TempFolder folder("signal-pack");
    for (const std::uint32_t divisor : {4096u, 1024u}) {
        SCOPED_TRACE(divisor);
        const std::vector<fpsignals::Signal> signals = fpsignals::BuiltInSignals(divisor);
        const std::string path = folder.File("pack-" + std::to_string(divisor) + ".res");
        ASSERT_TRUE(fpsignals::WritePack(path, signals));
        const std::vector<BYTE> pack = ReadBytes(path);
        std::size_t samples = 0;
        for (const fpsignals::Signal& s : signals) {
            SCOPED_TRACE(s.id);
            const std::span<const float> found = FindSignalInPack(pack, s.id);
            const std::vector<float> expected = fpsignals::Generate(s);
            ASSERT_EQ(found.size(), expected.size());
            EXPECT_EQ(std::memcmp(found.data(), expected.data(), 4 * expected.size()), 0);
            samples += expected.size();
        }
        EXPECT_EQ(pack.size(), 8 + 12 * signals.size() + 4 * samples);
        EXPECT_TRUE(FindSignalInPack(pack, 1).empty()) << "no such id";
        KeepAsSeed("builtin_" + std::to_string(divisor) + ".bin", pack);

        // Cut inside the last signal, every signal before it is still whole.
        const std::vector<BYTE> cut(pack.begin(), pack.end() - 4);
        EXPECT_EQ(FindSignalInPack(cut, signals.front().id).size(), signals.front().length);
        EXPECT_TRUE(FindSignalInPack(cut, signals.back().id).empty());
        // Cut inside the table, nothing is read.
        const std::vector<BYTE> table(pack.begin(), pack.begin() + 8 + 12 * 20);
        EXPECT_TRUE(FindSignalInPack(table, signals.front().id).empty());
        if (divisor == 4096)
            KeepAsSeed("builtin_table_cut.bin", table);
    }
}

} // namespace
