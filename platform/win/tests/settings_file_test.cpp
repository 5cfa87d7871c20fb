#include <testing/TempFolder.h>

#include "common/WriteLimit.h"

#include "win/Registry.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sorvan::testing::TempFolder;

class SettingsFileTest : public ::testing::Test
{
protected:
    TempFolder m_config{"sorvan-settings", {"XDG_CONFIG_HOME"}};

    std::string File() const { return m_config.File("Tavo/App.ini"); }

    void WriteFile(const std::string& text) const
    {
        std::filesystem::create_directories(m_config.File("Tavo"));
        std::ofstream(File(), std::ios::binary) << text;
    }

    std::string FileText() const
    {
        std::ifstream file(File(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static std::string Read(const std::string& key, const std::string& name)
    {
        CRegKey k;
        std::string value = "<no key>";
        if (k.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App" + key, KEY_READ) != ERROR_SUCCESS)
            return value;
        value = "<no value>";
        k.QueryStringValue(name, value);
        return value;
    }
};

// A damaged line costs that line: the lines and sections after it read as written.
TEST_F(SettingsFileTest, ADamagedLineIsSkippedAlone)
{
    const struct
    {
        const char* name;
        const char* line;
    } cases[] = {
        {"unclosed quote", "Broken=\"never closed, x=1"},
        {"quote in the middle", "Broken=ab\"cd"},
        {"no equals sign", "just some words"},
        {"no key", "=orphan"},
        {"bytes that are no text", "\x01\x02\xFF\xFE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(std::string("[First]\nBefore=1\n") + c.line +
                  "\nAfter=2\n\n[Second]\nThird=3\n[Second%20Part]\nFourth=\"4, quoted\"\n");
        EXPECT_EQ(Read("\\First", "Before"), "1");
        EXPECT_EQ(Read("\\First", "After"), "2");
        EXPECT_EQ(Read("\\First", "Broken"), "<no value>");
        EXPECT_EQ(Read("\\Second", "Third"), "3");
        EXPECT_EQ(Read("\\Second Part", "Fourth"), "4, quoted");

        // A save keeps every setting where it was; the damaged line alone is gone.
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Second"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue("New", "n"), ERROR_SUCCESS);
        EXPECT_EQ(Read("\\First", "After"), "2");
        EXPECT_EQ(Read("\\Second", "Third"), "3");
        EXPECT_EQ(Read("\\Second", "New"), "n");
        EXPECT_EQ(Read("\\Second Part", "Fourth"), "4, quoted");
        EXPECT_EQ(FileText().find("Broken"), std::string::npos) << FileText();
        CRegKey first;
        ASSERT_EQ(first.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\First", KEY_READ),
                  ERROR_SUCCESS);
        std::string name;
        EXPECT_EQ(first.EnumValue(2, name), ERROR_NO_MORE_ITEMS) << "nothing moved into it";
    }
}

// "\A\B" for the group "A/B".
std::string KeyPath(const std::string& group)
{
    std::string path;
    for (const char c : group)
        path += c == '/' ? '\\' : c;
    return group.empty() ? path : "\\" + path;
}

// The file stays what Qt's settings class writes and reads: each reads what the other wrote.
TEST_F(SettingsFileTest, QtsSettingsClassAndThisStoreReadEachOthersFiles)
{
    const std::vector<std::string> texts = {"",
                                            "plain",
                                            "a, b, c",
                                            "key = value ; comment",
                                            "  spaced  ",
                                            "quote \" and back\\slash",
                                            "two\nlines\ttab\x01",
                                            "@at the start",
                                            "Résumé – µ ∑",
                                            "[not a section]",
                                            "C:\\path\\file.pjx"};
    const std::vector<std::string> groups = {"",          "Group", "General",
                                             "Two Words", "Ünï",   "Outer/Inner"};
    {
        CRegKey key;
        for (const std::string& group : groups) {
            ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App" + KeyPath(group)),
                      ERROR_SUCCESS);
            for (std::size_t i = 0; i < texts.size(); ++i)
                ASSERT_EQ(key.SetStringValue("Value " + std::to_string(i), texts[i]),
                          ERROR_SUCCESS);
        }
    }
    {
        QSettings qt(QString::fromStdString(File()), QSettings::IniFormat);
        ASSERT_EQ(qt.status(), QSettings::NoError);
        for (const std::string& group : groups) {
            for (std::size_t i = 0; i < texts.size(); ++i) {
                SCOPED_TRACE(group + " / " + texts[i]);
                const QString key = QString::fromStdString((group.empty() ? "" : group + "/") +
                                                           "Value " + std::to_string(i));
                const QVariant value = qt.value(key);
                EXPECT_EQ(value.typeId(), QMetaType::QString);
                EXPECT_EQ(value.toString().toStdString(), texts[i]);
            }
        }
        // Qt rewrites the file in its own way; this store reads that back.
        qt.setValue("Group/Added by Qt", QStringLiteral("q, r"));
        qt.sync();
        ASSERT_EQ(qt.status(), QSettings::NoError);
    }
    for (const std::string& group : groups) {
        const std::string key = KeyPath(group);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(group + " / " + texts[i]);
            EXPECT_EQ(Read(key, "Value " + std::to_string(i)), texts[i]);
        }
    }
    EXPECT_EQ(Read("\\Group", "Added by Qt"), "q, r");
}

// Values saved together reach the file in one replacement; until then the thread that saves
// them reads them back and nobody else sees them.
TEST_F(SettingsFileTest, ABatchSavesItsValuesInOneReplacement)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Application"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Before", 1), ERROR_SUCCESS);
    const std::string before = FileText();
    struct stat first = {};
    ASSERT_EQ(::stat(File().c_str(), &first), 0);
    {
        CRegistryBatch batch;
        for (int i = 0; i < 110; ++i) {
            CRegistryBatch inner; // nested batches leave the save to the outermost
            ASSERT_EQ(key.SetDWORDValue("V" + std::to_string(i), static_cast<DWORD>(i)),
                      ERROR_SUCCESS);
        }
        ASSERT_EQ(key.DeleteValue("Before"), ERROR_SUCCESS);
        CRegKey sub;
        ASSERT_EQ(sub.Create(key, "Inner"), ERROR_SUCCESS);
        ASSERT_EQ(sub.SetStringValue("S", "s"), ERROR_SUCCESS);

        EXPECT_EQ(FileText(), before) << "nothing is saved before the batch ends";
        DWORD value = 0;
        EXPECT_EQ(key.QueryDWORDValue("V42", value), ERROR_SUCCESS);
        EXPECT_EQ(value, 42u);
        EXPECT_EQ(key.QueryDWORDValue("Before", value), ERROR_FILE_NOT_FOUND);
        std::thread([&] {
            DWORD seen = 0;
            EXPECT_EQ(key.QueryDWORDValue("V42", seen), ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(key.QueryDWORDValue("Before", seen), ERROR_SUCCESS);
        }).join();
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
    }
    struct stat after = {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, first.st_ino) << "replaced, not rewritten in place";
    CRegKey reader;
    ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Application", KEY_READ),
              ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(reader.QueryDWORDValue("V109", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 109u);
    EXPECT_EQ(reader.QueryDWORDValue("Before", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read("\\Application\\Inner", "S"), "s");
}

// A batch that cannot be saved says which file and why, and leaves the file as it was: from
// the first byte or part-way, whatever the system's reason.
TEST_F(SettingsFileTest, ABatchThatCannotBeSavedGivesTheFileAndTheReason)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Application"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Kept", 7), ERROR_SUCCESS);
    struct Case
    {
        long long limit;
        int error;
    };
    DWORD generation = 0;
    for (const Case c : {Case{0, ENOSPC}, Case{40, ENOSPC}, Case{40, EDQUOT}, Case{0, EIO}}) {
        SCOPED_TRACE(std::to_string(c.limit) + " bytes, errno " + std::to_string(c.error));
        // The batch's end saves what is left, so every case starts from the file as it is.
        const std::string before = FileText();
        CRegistryBatch batch;
        ++generation;
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(key.SetDWORDValue("V" + std::to_string(i), generation), ERROR_SUCCESS);
        sorvan::files::SetWriteLimit(c.limit, c.error);
        EXPECT_EQ(batch.Commit(), ERROR_REGISTRY_IO_FAILED);
        sorvan::files::SetWriteLimit(-1);
        EXPECT_EQ(batch.FailedFile(), File());
        EXPECT_EQ(batch.FailedError(), c.error);
        EXPECT_EQ(FileText(), before);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_config.File("Tavo")))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"App.ini"});
    }
    // A batch that saves reports no failure left from an earlier one.
    CRegistryBatch batch;
    ASSERT_EQ(key.SetDWORDValue("Later", 1), ERROR_SUCCESS);
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
    EXPECT_EQ(batch.FailedError(), 0);
    EXPECT_TRUE(batch.FailedFile().empty());
}

// A process killed while it saves a batch leaves the file it had, or the one it was writing:
// every value of one save, never a mixture or a cut file.
TEST_F(SettingsFileTest, AKillDuringASaveLeavesTheOldOrTheNewFile)
{
    constexpr int kValues = 100;
    const auto save = [](DWORD generation) {
        CRegKey key;
        if (key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Application") != ERROR_SUCCESS)
            return false;
        CRegistryBatch batch;
        for (int i = 0; i < kValues; ++i)
            key.SetDWORDValue("Value" + std::to_string(i), generation);
        return batch.Commit() == ERROR_SUCCESS;
    };
    // Kills land anywhere in a save and the child's start: up to twice what one save takes.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(save(0));
    const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    std::mt19937 random(49);
    std::uniform_int_distribution<long long> delayUs(0, 2 * oneSave.count() + 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int rounds = 0;
    for (; rounds < 20 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (DWORD generation = 1;; ++generation)
                save(generation);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Application", KEY_READ),
                  ERROR_SUCCESS);
        DWORD first = 0;
        ASSERT_EQ(key.QueryDWORDValue("Value0", first), ERROR_SUCCESS);
        for (int i = 1; i < kValues; ++i) {
            DWORD value = 0xFFFFFFFF;
            ASSERT_EQ(key.QueryDWORDValue("Value" + std::to_string(i), value), ERROR_SUCCESS);
            ASSERT_EQ(value, first) << "value " << i;
        }
        // The next save clears what the killed one left, unless the killed writer's process id
        // already belongs to a new process (ids wrap at pid_max on a busy machine): then the
        // temporary waits for a later save, as it must while its writer looks alive. Its values
        // are ones the child never wrote, so it always writes: a save that changes nothing
        // leaves the folder alone.
        ASSERT_TRUE(save(0x80000000u + static_cast<DWORD>(rounds)));
        const auto writerLooksAlive = [](const std::string& name) {
            const std::string prefix = ".App.ini.";
            if (name.rfind(prefix, 0) != 0)
                return false;
            const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
            return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
        };
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_config.File("Tavo"))) {
            const std::string name = entry.path().filename().string();
            if (writerLooksAlive(name))
                continue;
            ++entries;
            EXPECT_EQ(name, "App.ini");
        }
        EXPECT_EQ(entries, 1u);
    }
    EXPECT_GE(rounds, 3) << "too few kills to mean anything";
}

} // namespace
