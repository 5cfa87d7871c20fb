/*
 * Checks how version information is looked up by module path and how the resulting record behaves.
 * A CVFXVersionInfo is built for a code page and a language, which choose the string table; its
 * GetVersionInfo then fills a CVFXVersionRes from the values registered for the path, or from the
 * program's own when the path is blank. The file tests use plain text files in a temporary folder,
 * since the values come from registration and not from the file's content. The last test watches
 * the thread locale, which the info object may change while it lives.
 */
#include "tesk/VersionInfo.h"

#include "win/Module.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A file without a version resource, in a folder of the test's own.
std::filesystem::path TemporaryFile(const sorvan::testing::TempFolder& folder, const char* name)
{
    const std::filesystem::path path = folder.Path() / name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path) << "no resource here";
    return path;
}

} // namespace

TEST(VersionInfo, TheStringPathsOfUsEnglishUnicodeUseTheTable040904b0)
{
    // The table name is the language and then the code page, four hex digits each. The defaults
    // match 1033 (0409) and 1200 (04b0); the German one below has 1031 (0407) and 1252 (04e4).
    const CVFXVersionInfo info;
    EXPECT_EQ(info.StringPath("CompanyName"), "\\StringFileInfo\\040904b0\\CompanyName");
    const CVFXVersionInfo german(1252, 1031);
    EXPECT_EQ(german.StringPath("ProductName"), "\\StringFileInfo\\040704e4\\ProductName");
}

TEST(VersionInfo, ABlankPathReadsTheProgramsOwnCompiledInValues)
{
    CVFXVersionInfo info;
    CVFXVersionRes res;
    // A path of spaces alone counts as blank.
    ASSERT_TRUE(info.GetVersionInfo(res, "   "));
    EXPECT_EQ(res.m_strFileName, CString(GetModuleFileName()));
    // The suite's version, 0.1, as four numbers and as text.
    EXPECT_EQ(res.m_wFileVersion[0], 0);
    EXPECT_EQ(res.m_wFileVersion[1], 1);
    EXPECT_EQ(res.m_wFileVersion[2], 0);
    EXPECT_EQ(res.m_wFileVersion[3], 0);
    EXPECT_EQ(res.m_wProductVersion[1], 1);
    EXPECT_EQ(res.m_strFileVersion, "0.1.0.0");
    EXPECT_EQ(res.m_strProductVersion, "0.1.0.0");
    EXPECT_EQ(res.m_strCompanyName, "Tavo");
    EXPECT_EQ(res.m_strProductName, "Sorvan");
    EXPECT_EQ(res.m_strOriginalFilename, "Tesk_tests");
    EXPECT_EQ(res.m_strInternalName, "Tesk_tests");
    // Strings without a compiled-in value stay empty, but GetDisplay still prints their labels, as
    // the last check shows.
    EXPECT_TRUE(res.m_strComments.IsEmpty());
    EXPECT_TRUE(res.m_strSpecialBuild.IsEmpty());

    const CString display = res.GetDisplay();
    // Find gives the position, so 0 means the text begins with this. The checks below accept any
    // position, as a missing text gives -1.
    EXPECT_EQ(display.Find("VS_VERSION_INFO for "), 0);
    EXPECT_GE(display.Find("\n\nFileVersion: 0.1.0.0\nProductVersion: 0.1.0.0\nCompanyName: "
                           "Tavo\n"),
              0);
    EXPECT_GE(display.Find("\nComments \nLegalTradeMarks: \nPrivateBuild: \nSpecialBuild: \n"), 0);
}

TEST(VersionInfo, AFileWithoutAResourceGivesFalseAndAnEmptyRecord)
{
    CVFXVersionInfo info;
    CVFXVersionRes res;
    // Filled beforehand to show that a failed read clears the record and does not leave old values
    // in it.
    res.m_strCompanyName = "left over";
    const sorvan::testing::TempFolder folder("tesk-version");
    const std::filesystem::path plain = TemporaryFile(folder, "plain.txt");
    EXPECT_FALSE(info.GetVersionInfo(res, plain.c_str()));
    EXPECT_TRUE(res.IsEmpty());
    EXPECT_EQ(res.GetDisplay(), "No version information is available");
    EXPECT_FALSE(info.GetVersionInfo(res, "/no/such/file"));
}

TEST(VersionInfo, RegisteredStringsAreReadAndCutTo255Characters)
{
    const sorvan::testing::TempFolder folder("tesk-version");
    const std::filesystem::path module = TemporaryFile(folder, "module.so");
    VersionResource resource;
    // Each 32-bit value holds two version numbers, the high word first: MS gives 2 and 7, LS gives
    // 1234 and 5, so the version is 2.7.1234.5.
    resource.dwFileVersionMS = (2u << 16) | 7u;
    resource.dwFileVersionLS = (1234u << 16) | 5u;
    resource.strings["\\StringFileInfo\\040904b0\\Comments"] = std::string(300, 'c');
    resource.strings["\\StringFileInfo\\040904b0\\PrivateBuild"] = "nightly";
    resource.strings["\\StringFileInfo\\040704e4\\CompanyName"] = "another table";
    // The values are tied to the path string, so the lookup below must arrive at the same path.
    RegisterVersionResource(module.string(), resource);

    CVFXVersionInfo info;
    CVFXVersionRes res;
    // The spaces around the path must be stripped for the registered entry to be found.
    ASSERT_TRUE(info.GetVersionInfo(res, (" " + module.string() + " ").c_str()));
    EXPECT_EQ(res.m_wFileVersion[0], 2);
    EXPECT_EQ(res.m_wFileVersion[1], 7);
    EXPECT_EQ(res.m_wFileVersion[2], 1234);
    EXPECT_EQ(res.m_wFileVersion[3], 5);
    EXPECT_EQ(res.m_strComments, CString(std::string(255, 'c')));
    EXPECT_EQ(res.m_strPrivateBuild, "nightly");
    EXPECT_TRUE(res.m_strCompanyName.IsEmpty()); // only in another language's table
}

TEST(VersionInfo, RecordsCopyEmptyAndKnowWhenTheyHoldSomething)
{
    CVFXVersionRes a;
    EXPECT_TRUE(a.IsEmpty());
    // One filled field is enough to make a record count as not empty, be it the file name or,
    // further down, a single version number.
    a.m_strFileName = "only a name";
    EXPECT_FALSE(a.IsEmpty());
    a.m_wProductVersion[3] = 9;
    a.m_strSpecialBuild = "x";
    // Built first and assigned afterwards, so this goes through the assignment operator; c below
    // goes through the copy constructor.
    CVFXVersionRes b;
    b = a;
    EXPECT_EQ(b.m_strFileName, "only a name");
    EXPECT_EQ(b.m_wProductVersion[3], 9);
    EXPECT_EQ(b.m_strSpecialBuild, "x");
    const CVFXVersionRes c(b);
    EXPECT_EQ(c.m_strSpecialBuild, "x");
    b.Empty();
    EXPECT_TRUE(b.IsEmpty());
    CVFXVersionRes version;
    version.m_wFileVersion[0] = 1;
    EXPECT_FALSE(version.IsEmpty());
}

TEST(VersionInfo, TheThreadLocaleIsRestoredAfterwards)
{
    // With a null argument uselocale only reports the thread's current locale.
    const locale_t before = uselocale(nullptr);
    {
        // The inner block ends the object's life before the locale is compared again. Whether this
        // language is installed depends on the machine, so both outcomes are allowed.
        const CVFXVersionInfo info(1200, 1033);
        if (!info.IsLanguageLocaleSet()) {
            EXPECT_EQ(uselocale(nullptr), before); // not installed here: kept
        }
    }
    EXPECT_EQ(uselocale(nullptr), before);
    {
        const CVFXVersionInfo unknown(1200, 0x0401);
        EXPECT_FALSE(unknown.IsLanguageLocaleSet());
    }
    EXPECT_EQ(uselocale(nullptr), before);
}
