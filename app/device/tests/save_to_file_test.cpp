#include "device/KwtFlashBlock.h"

#include "FlashTestSupport.h"

#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<char> Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image whose every coefficient is `value`, so two images differ all through.
void BuildImage(CKwtFlashBlock& block, float value)
{
    block.Init(DeviceWithFlash(4), 48000);
    block.SetFilterSegments48k({64, 512, 1, 8, 16});
    block.SetIndexPair(0, 512, 0);
    for (int pair = 0; pair < 256; ++pair)
        block.SetCoefPair(pair, value, -value);
}

// Exports through a symbolic link onto an owner-only file, killed at random moments: each time
// the link is still a link, the file keeps its permissions and holds one whole image, and the
// next export leaves nothing but the two.
TEST(SaveToFile, AnExportKilledAtAnyMomentLeavesTheOldOrTheNewImage)
{
    const sorvan::testing::TempFolder temp("flash-kill");
    const fs::path folder = temp.Path();
    const fs::path real = folder / "image.bin";
    const fs::path link = folder / "export.bin";
    CKwtFlashBlock first, second;
    BuildImage(first, 0.5f);
    BuildImage(second, -0.25f);

    ASSERT_TRUE(first.SaveToFile(real.string()));
    const std::vector<char> firstBytes = Contents(real);
    ASSERT_TRUE(second.SaveToFile(real.string()));
    const std::vector<char> secondBytes = Contents(real);
    ASSERT_NE(firstBytes, secondBytes);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("image.bin", link);

    // Kills land anywhere in an export and the child's start: up to twice what one takes.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(first.SaveToFile(link.string()));
    const auto oneExport = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    std::mt19937 random(51);
    std::uniform_int_distribution<long long> delayUs(0, 2 * oneExport.count() + 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int rounds = 0;
    for (; rounds < 40 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                first.SaveToFile(link.string());
                second.SaveToFile(link.string());
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        ASSERT_TRUE(fs::is_symlink(link));
        struct stat info = {};
        ASSERT_EQ(::stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        const std::vector<char> bytes = Contents(real);
        EXPECT_TRUE(bytes == firstBytes || bytes == secondBytes) << bytes.size() << " bytes";

        ASSERT_TRUE(first.SaveToFile(link.string()));
        EXPECT_EQ(Contents(real), firstBytes);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), 2u) << "left behind: " << ::testing::PrintToString(names);
    }
    EXPECT_GE(rounds, 3) << "too few kills to mean anything";
}

} // namespace
