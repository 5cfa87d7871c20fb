/*
 * Checks CRegKey, a registry in the Windows style that is kept in ini files under XDG_CONFIG_HOME.
 * The vendor key Software\Tavo is a folder, the key below it is an ini file, and deeper keys are
 * groups in that file. Tests write through one key object, then read back through the same or
 * another one, or look at the folder itself. The later ones start from a damaged file, block the
 * file, or write from several threads and processes at once, where no value may be lost and no
 * failed write may report success.
 */
#include "ChildProcess.h"
#include <testing/TempFolder.h>

#include "win/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

using sorvan::testing::TempFolder;

// The framework builds a new fixture for each test, so m_config gives every test a config folder
// of its own and no keys carry over.
class RegistryTest : public ::testing::Test
{
protected:
    TempFolder m_config{"sorvan-win", {"XDG_CONFIG_HOME"}};

    // Reads the file directly, past CRegKey, to show what was really saved. The text is empty if
    // the file cannot be opened.
    std::string IniText(const std::string& product) const
    {
        std::ifstream file(m_config.File("Tavo/") + product + ".ini");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(RegistryTest, KeyMapsToAnIniFileOfTheProductWithSubkeysAsGroups)
{
    CRegKey key;
    DWORD disposition = 0;
    // The path splits into the folder Tavo, the file Debug.ini and the group [LinkDebugXPos].
    // Create also opens a key that exists already, and the disposition tells which of the two
    // happened.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Debug\\LinkDebugXPos", KEY_ALL_ACCESS,
                         &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(key.SetDWORDValue("ShowInfoMsgs", 1), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(m_config.File("Tavo/Debug.ini")));
    EXPECT_NE(IniText("Debug").find("[LinkDebugXPos]"), std::string::npos) << IniText("Debug");

    // The first key is still open here, so a value must be visible to others before its writer
    // closes.
    CRegKey again;
    ASSERT_EQ(again.Create(HKEY_CURRENT_USER, "software\\TAVO\\debug\\linkdebugxpos",
                           KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << "names are case-insensitive";
    DWORD value = 0;
    EXPECT_EQ(again.QueryDWORDValue("SHOWINFOMSGS", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

TEST_F(RegistryTest, EveryValueTypeSurvivesARoundTrip)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Halvane V5\\Application"),
              ERROR_SUCCESS);

    // The last three lie on both sides of the sign bit and at the top of the range, which a signed
    // number in the file could spoil.
    const std::vector<DWORD> dwords = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (std::size_t i = 0; i < dwords.size(); ++i)
        ASSERT_EQ(key.SetDWORDValue("D" + std::to_string(i), dwords[i]), ERROR_SUCCESS);

    // Many of these look like the file's own syntax: separators, quotes, comment marks and type
    // prefixes. "dword:00000001" stored as a string must come back as that text and not as the
    // number 1.
    const std::vector<std::string> strings = {"",
                                              "plain",
                                              "1",
                                              "a, b, c",
                                              "key = value ; comment",
                                              "  spaced  ",
                                              "quote \" and back\\slash",
                                              "two\nlines\ttab",
                                              "dword:00000001",
                                              "hex:00",
                                              "sz:",
                                              "@ByteArray(x)",
                                              "Résumé – µ ∑",
                                              "%g 1e-05"};
    for (std::size_t i = 0; i < strings.size(); ++i)
        ASSERT_EQ(key.SetStringValue("S" + std::to_string(i), strings[i]), ERROR_SUCCESS);

    const std::vector<std::vector<BYTE>> binaries = {{}, {0}, {0xFF, 0x00, 0x7F, 0x80}, {}};
    std::vector<BYTE> large(184);
    // The cast keeps the low eight bits: i = 7 gives 259, stored as 3. As 37 is odd, no two of the
    // 184 bytes are equal, so a lost or swapped byte shows.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<BYTE>(i * 37);
    auto allBinaries = binaries;
    // The last empty entry only holds the place for the large block; the first one still tests an
    // empty value.
    allBinaries.back() = large;
    for (std::size_t i = 0; i < allBinaries.size(); ++i)
        ASSERT_EQ(key.SetBinaryValue("B" + std::to_string(i), allBinaries[i].data(),
                                     static_cast<ULONG>(allBinaries[i].size())),
                  ERROR_SUCCESS);

    CRegKey reader;
    ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, "Software\\Tavo\\Halvane V5\\Application", KEY_READ),
              ERROR_SUCCESS);
    for (std::size_t i = 0; i < dwords.size(); ++i) {
        SCOPED_TRACE(i);
        // 12345 is not among the stored numbers, so a query that succeeds without writing its
        // result is noticed.
        DWORD value = 12345;
        ASSERT_EQ(reader.QueryDWORDValue("D" + std::to_string(i), value), ERROR_SUCCESS);
        EXPECT_EQ(value, dwords[i]);
        std::string asText;
        // Types are not converted: a number asked for as a string is an error.
        EXPECT_EQ(reader.QueryStringValue("D" + std::to_string(i), asText), ERROR_INVALID_DATA);
    }
    for (std::size_t i = 0; i < strings.size(); ++i) {
        SCOPED_TRACE(strings[i]);
        std::string value = "unchanged";
        ASSERT_EQ(reader.QueryStringValue("S" + std::to_string(i), value), ERROR_SUCCESS);
        EXPECT_EQ(value, strings[i]);
        DWORD type = REG_NONE;
        // With no buffer and no size, the query only reports the type.
        EXPECT_EQ(reader.QueryValue("S" + std::to_string(i), &type, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
    }
    for (std::size_t i = 0; i < allBinaries.size(); ++i) {
        SCOPED_TRACE(i);
        // Starts filled, so that reading an empty value has to clear the vector.
        std::vector<BYTE> value = {1, 2, 3};
        ASSERT_EQ(reader.QueryBinaryValue("B" + std::to_string(i), value), ERROR_SUCCESS);
        EXPECT_EQ(value, allBinaries[i]);
        DWORD number = 0;
        EXPECT_EQ(reader.QueryDWORDValue("B" + std::to_string(i), number), ERROR_INVALID_DATA);
    }
}

TEST_F(RegistryTest, BinaryValueOfTheWrongSizeIsRefusedAndTheBufferKept)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Workspace"), ERROR_SUCCESS);
    const BYTE stored[44] = {44, 0, 0, 0, 7};
    ASSERT_EQ(key.SetBinaryValue("IOManager", stored, sizeof stored), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinaryValue("Empty", nullptr, 0), ERROR_SUCCESS);

    BYTE exact[44] = {};
    EXPECT_EQ(key.QueryBinaryValue("IOManager", exact, sizeof exact), ERROR_SUCCESS);
    EXPECT_EQ(exact[0], 44);
    EXPECT_EQ(exact[4], 7);

    // The size must match the stored 44 bytes exactly, so one less and one more are both refused.
    // The buffer has one byte more than the size passed in, which gives a real pointer even for
    // size 0 and shows a write past the end.
    for (ULONG size : {0u, 43u, 45u, 184u}) {
        SCOPED_TRACE(size);
        std::vector<BYTE> buffer(size + 1, 0xAA);
        EXPECT_EQ(key.QueryBinaryValue("IOManager", buffer.data(), size), ERROR_INVALID_DATA);
        EXPECT_EQ(buffer, std::vector<BYTE>(size + 1, 0xAA));
    }
    // An empty value is there and has size 0, so a null buffer of size 0 matches it; a missing
    // value gives a different error.
    EXPECT_EQ(key.QueryBinaryValue("Empty", nullptr, 0), ERROR_SUCCESS);
    BYTE one = 0xAA;
    EXPECT_EQ(key.QueryBinaryValue("Empty", &one, 1), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryBinaryValue("Missing", exact, sizeof exact), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, RawQueryGivesTypeSizeAndMoreDataLikeRegQueryValueEx)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("UseTypeLibNames", "1"), ERROR_SUCCESS);

    // The data model's switch: a string "1" read into a 4-byte buffer is a string, not a DWORD.
    BYTE buffer[4] = {};
    // The size goes in as the room in the buffer and comes out as the bytes of the value, so it
    // has to be set again before a query that relies on it.
    ULONG size = sizeof buffer;
    DWORD type = REG_NONE;
    ASSERT_EQ(key.QueryValue("UseTypeLibNames", &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The character '1' and its closing zero make two bytes.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(buffer[0], '1');
    EXPECT_EQ(buffer[1], 0);

    // Writing under a name already in use replaces the type along with the value.
    ASSERT_EQ(key.SetDWORDValue("UseTypeLibNames", 2), ERROR_SUCCESS);
    size = sizeof buffer;
    ASSERT_EQ(key.QueryValue("UseTypeLibNames", &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], 2);

    ASSERT_EQ(key.SetStringValue("Long", "longer than four"), ERROR_SUCCESS);
    size = sizeof buffer;
    EXPECT_EQ(key.QueryValue("Long", &type, buffer, &size), ERROR_MORE_DATA);
    // Sixteen characters and the closing zero make 17. The needed size is reported although the
    // value did not fit, so a caller can come back with a larger buffer.
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(key.QueryValue("Absent", &type, buffer, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, OpenDoesNotCreateButCreateMakesAnEmptyKeyThatPersists)
{
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());
    // A failed Open must leave nothing behind, not even the vendor folder.
    EXPECT_FALSE(std::filesystem::exists(m_config.File("Tavo")));

    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    // Only Deep is asked for by its full path; Warnings comes into being as its parent and can be
    // opened below. The same key object is used again and now stands for the new key.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Warnings\\Deep"), ERROR_SUCCESS);
    key.Close();
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Warnings"), ERROR_SUCCESS);
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Warnings\\Deep"), ERROR_SUCCESS);
    std::string name;
    EXPECT_EQ(key.EnumValue(0, name), ERROR_NO_MORE_ITEMS) << "the key's own marker is hidden";
}

TEST_F(RegistryTest, EnumeratesSubkeysAndValues)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App"), ERROR_SUCCESS);
    CRegKey child;
    for (const char* name : {"Colors", "Application", "Fonts"})
        ASSERT_EQ(child.Create(key, name), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Alpha", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Beta", "b"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinaryValue("Gamma", "\x01", 1), ERROR_SUCCESS);

    std::set<std::string> keys;
    std::string name;
    // Any result but success ends the loop, and collecting into a set keeps the check independent
    // of the order of the keys.
    for (DWORD i = 0; key.EnumKey(i, name) == ERROR_SUCCESS; ++i)
        keys.insert(name);
    EXPECT_EQ(keys, (std::set<std::string>{"Application", "Colors", "Fonts"}));

    std::map<std::string, DWORD> values;
    DWORD type = 0;
    for (DWORD i = 0; key.EnumValue(i, name, &type) == ERROR_SUCCESS; ++i)
        values[name] = type;
    EXPECT_EQ(values, (std::map<std::string, DWORD>{
                          {"Alpha", REG_DWORD}, {"Beta", REG_SZ}, {"Gamma", REG_BINARY}}));

    CRegKey vendor;
    ASSERT_EQ(vendor.Open(HKEY_CURRENT_USER, "Software\\Tavo"), ERROR_SUCCESS);
    // At the vendor level the subkeys are the ini files, so App.ini is listed as "App" and its
    // groups are not.
    ASSERT_EQ(vendor.EnumKey(0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "App");
    EXPECT_EQ(vendor.EnumKey(1, name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, DeletesValuesAndKeys)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App"), ERROR_SUCCESS);
    CRegKey child;
    ASSERT_EQ(child.Create(key, "Warnings\\Inner"), ERROR_SUCCESS);
    ASSERT_EQ(child.SetDWORDValue("Shown", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Keep", 5), ERROR_SUCCESS);

    // A plain delete refuses a key that has subkeys; the recursive one takes Warnings and Inner
    // together. Once they are gone, a second delete finds nothing.
    EXPECT_EQ(key.DeleteSubKey("Warnings"), ERROR_KEY_HAS_CHILDREN);
    EXPECT_EQ(key.RecurseDeleteKey("Warnings"), ERROR_SUCCESS);
    CRegKey probe;
    EXPECT_EQ(probe.Open(key, "Warnings"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(probe.Open(key, "Warnings\\Inner"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteSubKey("Warnings"), ERROR_FILE_NOT_FOUND);
    DWORD value = 0;
    EXPECT_EQ(key.QueryDWORDValue("Keep", value), ERROR_SUCCESS) << "siblings stay";

    // Deleting ignores case too: "keep" removes "Keep".
    EXPECT_EQ(key.DeleteValue("keep"), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDWORDValue("Keep", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue("Keep"), ERROR_FILE_NOT_FOUND);

    CRegKey vendor;
    ASSERT_EQ(vendor.Open(HKEY_CURRENT_USER, "Software\\Tavo"), ERROR_SUCCESS);
    // Deleting a product's whole key removes its file, not only the groups inside.
    EXPECT_EQ(vendor.RecurseDeleteKey("App"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(m_config.File("Tavo/App.ini")));
}

TEST_F(RegistryTest, RefusesWhatItCannotHold)
{
    CRegKey key;
    // Other roots, and a key of the current user outside Software, are refused as a matter of
    // access, while a malformed name is an invalid parameter.
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Tavo\\App"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.Create(HKEY_CLASSES_ROOT, "CLSID\\{x}"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Environment"), ERROR_ACCESS_DENIED);
    // Key names turn into file and group names, so ".." could lead out of the vendor's folder and
    // a slash could be taken for a level of its own.
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\..\\Escape"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\a/b"), ERROR_INVALID_PARAMETER);

    // The vendor key can be opened, since a folder can stand for it, but it has no file in which
    // to keep a value.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDWORDValue("OnVendor", 1), ERROR_ACCESS_DENIED) << "a vendor is a folder";

    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDWORDValue("a/b", 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetDWORDValue("@key", 1), ERROR_INVALID_PARAMETER);

    CRegKey readOnly;
    ASSERT_EQ(readOnly.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App", KEY_READ), ERROR_SUCCESS);
    // The access asked for in Open is kept with the key and checked again on writing.
    EXPECT_EQ(readOnly.SetDWORDValue("X", 1), ERROR_ACCESS_DENIED);

    CRegKey closed;
    DWORD value = 0;
    EXPECT_EQ(closed.QueryDWORDValue("X", value), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, UnnamedDefaultValueIsKeptApart)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App"), ERROR_SUCCESS);
    // An empty name means the key's default value, which is listed under that empty name.
    ASSERT_EQ(key.SetStringValue("", "default"), ERROR_SUCCESS);
    std::string value;
    ASSERT_EQ(key.QueryStringValue("", value), ERROR_SUCCESS);
    EXPECT_EQ(value, "default");
    // Starts as "x", so the empty name must really have been written by EnumValue.
    std::string name = "x";
    ASSERT_EQ(key.EnumValue(0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "");
}

TEST_F(RegistryTest, CorruptTextOfATypedValueIsAnErrorNotAValue)
{
    std::filesystem::create_directories(m_config.File("Tavo"));
    {
        std::ofstream file(m_config.File("Tavo/App.ini"));
        // Values directly under the product key are read from the group [General]. A stored number
        // has eight hex digits, so "12" is too short, and "0g" is no hex byte. Text without a type
        // prefix reads as a string.
        file << "[General]\nBad=dword:12\nBadHex=hex:0g\nHand=written\n";
    }
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App"), ERROR_SUCCESS);
    DWORD number = 0;
    EXPECT_EQ(key.QueryDWORDValue("Bad", number), ERROR_INVALID_DATA);
    std::vector<BYTE> bytes;
    EXPECT_EQ(key.QueryBinaryValue("BadHex", bytes), ERROR_INVALID_DATA);
    std::string text;
    EXPECT_EQ(key.QueryStringValue("Hand", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "written");
}

TEST_F(RegistryTest, WritingIntoAHandDamagedFileKeepsEverySetting)
{
    std::filesystem::create_directories(m_config.File("Tavo"));
    static const char kGarbage[] = "\0\xFF\xFE not a line of settings\n";
    {
        std::ofstream file(m_config.File("Tavo/App.ini"), std::ios::binary);
        // The explicit length keeps the zero byte at the start, where a plain C string would end,
        // and the -1 leaves out the closing zero.
        file << "[Application]\nKeep=dword:00000005\n"
             << std::string(kGarbage, sizeof kGarbage - 1) << "[Unclosed\nA=1\n";
    }
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Application"), ERROR_SUCCESS);
    // Saving one new value writes the damaged file anew, so anything the reader had dropped would
    // now be lost for good.
    ASSERT_EQ(key.SetDWORDValue("New", 1), ERROR_SUCCESS);

    CRegKey reader;
    ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Application", KEY_READ),
              ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(reader.QueryDWORDValue("Keep", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(reader.QueryDWORDValue("New", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    CRegKey other;
    // The header lacks its closing bracket, yet its name is still taken as a group and A stays in
    // it.
    ASSERT_EQ(other.Open(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Unclosed", KEY_READ),
              ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(other.QueryStringValue("A", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "1");
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenReportsFailure)
{
    // A folder where the file should be: nothing can be saved, and no write may claim success.
    std::filesystem::create_directories(m_config.File("Tavo/App.ini"));
    CRegKey key;
    const LONG opened = key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App");
    // Create may fail or succeed here. If it succeeds, the writes must fail, and a value whose
    // write failed must not be readable afterwards.
    if (opened == ERROR_SUCCESS) {
        EXPECT_NE(key.SetDWORDValue("X", 1), ERROR_SUCCESS);
        EXPECT_NE(key.SetStringValue("Y", "y"), ERROR_SUCCESS);
        DWORD value = 0;
        EXPECT_NE(key.QueryDWORDValue("X", value), ERROR_SUCCESS);
    }
    CRegKey sub;
    EXPECT_NE(sub.Create(HKEY_CURRENT_USER, "Software\\Tavo\\App\\Sub"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ThreadsWritingOneKeyAllSurvive)
{
    constexpr int kThreads = 4;
    constexpr int kCount = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread has its own key object and value names, so only the shared file can cause a
        // loss, as when one thread saves an old copy over another's value. The index t is captured
        // by value because the loop goes on changing it. A failed ASSERT leaves only this lambda,
        // not the test.
        threads.emplace_back([t] {
            CRegKey key;
            ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Shared\\Threads"),
                      ERROR_SUCCESS);
            for (int i = 0; i < kCount; ++i)
                ASSERT_EQ(key.SetDWORDValue("T" + std::to_string(t) + "_" + std::to_string(i),
                                            static_cast<DWORD>(t * 1000 + i)),
                          ERROR_SUCCESS);
        });
    }
    for (auto& thread : threads)
        thread.join();
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\Shared\\Threads", KEY_READ),
              ERROR_SUCCESS);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kCount; ++i) {
            DWORD value = 0;
            ASSERT_EQ(key.QueryDWORDValue("T" + std::to_string(t) + "_" + std::to_string(i), value),
                      ERROR_SUCCESS);
            // The number tells thread and step apart: thread 2 at step 7 wrote 2007, so a value
            // saved under the wrong name is noticed.
            EXPECT_EQ(value, static_cast<DWORD>(t * 1000 + i));
        }
    }
}

TEST_F(RegistryTest, TwoProcessesWritingOneKeyBothSurvive)
{
    constexpr int kCount = 40;
    ChildProcess first("registry-writer", "A:" + std::to_string(kCount));
    ChildProcess second("registry-writer", "B:" + std::to_string(kCount));
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());
    // Both children are running before either is told to go, so that their writes overlap instead
    // of following one another.
    first.WriteLine("go");
    second.WriteLine("go");
    EXPECT_EQ(first.ReadLine(), "done");
    EXPECT_EQ(second.ReadLine(), "done");
    // Both must have ended well before the file is read; otherwise a missing value could just be
    // one not written yet.
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\Shared\\Race", KEY_READ), ERROR_SUCCESS);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kCount; ++i) {
            SCOPED_TRACE(prefix + std::to_string(i));
            // 0xFFFF lies outside the expected 0 to 39, so it cannot pass for a stored value.
            DWORD value = 0xFFFF;
            ASSERT_EQ(key.QueryDWORDValue(prefix + std::to_string(i), value), ERROR_SUCCESS);
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
}

} // namespace
