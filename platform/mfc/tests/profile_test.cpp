/*
 * Checks that ApplicationProfile keeps integers, strings and binary values by section and entry,
 * and hands back the caller's default when an entry is missing or of another type. The fixture
 * points the configuration folder at a temporary one, so the tests share no settings with the user
 * or each other. One test also looks through CRegKey, because the profile and the registry calls
 * see the same store.
 */
#include "mfc/Profile.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <stdlib.h>

namespace {

class ProfileTest : public ::testing::Test
{
protected:
    // Declared first so that the folder and the variable are in place before the profile is built
    // and outlast it.
    const sorvan::testing::TempFolder m_config{"sorvan-profile", {"XDG_CONFIG_HOME"}};
    const std::string m_folder = m_config.Text();
    ApplicationProfile m_profile{"Tavo", "Halvane V5"};
};

TEST_F(ProfileTest, SettingsLiveInTheApplicationsIniFileBySection)
{
    EXPECT_EQ(m_profile.GetAppRegistryPath(), "Software\\Tavo\\Halvane V5");
    ASSERT_TRUE(m_profile.WriteProfileInt("Application", "MeasureLen", 65536));
    ASSERT_TRUE(m_profile.WriteProfileString("Application", "FreqMin", "20"));
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/Tavo/Halvane V5.ini"));

    // A second object with the same names must find the values, which shows they are stored and
    // not just held by the first.
    ApplicationProfile other("Tavo", "Halvane V5");
    EXPECT_EQ(other.GetProfileInt("Application", "MeasureLen", 0), 65536u);
    EXPECT_EQ(other.GetProfileString("Application", "FreqMin"), "20");
    EXPECT_EQ(other.GetProfileInt("Application", "Missing", 7), 7u);
    // The default passes through as unsigned: -1 comes back as 4294967295.
    EXPECT_EQ(other.GetProfileInt("NoSection", "MeasureLen", -1), static_cast<UINT>(-1));
    EXPECT_EQ(other.GetProfileInt("Application", "FreqMin", 3), 3u) << "a string is no integer";
    EXPECT_EQ(other.GetProfileString("Application", "MeasureLen", "d"), "d");
}

TEST_F(ProfileTest, BinaryValuesComeBackWithTheirSize)
{
    // The 181 bytes after 1, 2, 3 are zeros and must survive, so the length can't come from the
    // data.
    const BYTE cached[184] = {1, 2, 3};
    ASSERT_TRUE(m_profile.WriteProfileBinary("Application", "CachedInfo", cached, sizeof cached));
    std::vector<BYTE> data;
    ASSERT_TRUE(m_profile.GetProfileBinary("Application", "CachedInfo", data));
    EXPECT_EQ(data, std::vector<BYTE>(cached, cached + sizeof cached));
    // Filled beforehand so that the check below proves a failed read clears the vector.
    data = {9};
    EXPECT_FALSE(m_profile.GetProfileBinary("Application", "Missing", data));
    EXPECT_TRUE(data.empty());
}

TEST_F(ProfileTest, NullValueDeletesTheEntryAndNullEntryTheSection)
{
    ASSERT_TRUE(m_profile.WriteProfileInt("Warnings", "DontShow1", 1));
    ASSERT_TRUE(m_profile.WriteProfileInt("Warnings", "DontShow2", 1));
    ASSERT_TRUE(m_profile.WriteProfileInt("Application", "Keep", 1));
    ASSERT_TRUE(m_profile.WriteProfileString("Warnings", "DontShow1", nullptr));
    EXPECT_EQ(m_profile.GetProfileInt("Warnings", "DontShow1", 0), 0u);
    EXPECT_EQ(m_profile.GetProfileInt("Warnings", "DontShow2", 0), 1u);

    ASSERT_TRUE(m_profile.WriteProfileString("Warnings", nullptr, nullptr));
    // Reading an entry can't tell an empty section from a deleted one, so the key itself is
    // opened.
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tavo\\Halvane V5\\Warnings", KEY_READ),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m_profile.GetProfileInt("Application", "Keep", 0), 1u);
}

TEST_F(ProfileTest, WithoutARegistryKeyNothingIsStored)
{
    ApplicationProfile unnamed;
    EXPECT_FALSE(unnamed.WriteProfileInt("Application", "X", 1));
    EXPECT_EQ(unnamed.GetProfileInt("Application", "X", 4), 4u);
}

} // namespace
