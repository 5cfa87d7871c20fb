/*
 * Checks how CModule loads and gives up shared libraries, using a small plug-in whose one entry
 * point does a sum. Loading goes by bare name in the program's own folder; names that carry a path
 * must fail and leave an error text. A loaded module belongs to one object at a time and moves
 * with it.
 */
#include "win/Module.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ModuleTest, LoadsByNameFromTheModuleFolderAndFindsEntryPoints)
{
    EXPECT_EQ(std::filesystem::canonical(GetModuleFolder()),
              std::filesystem::canonical(SORVAN_BIN_DIR));
    for (const char* name : {"SorvanWinTestModule", "SorvanWinTestModule.dll"}) {
        SCOPED_TRACE(name);
        CModule module;
        ASSERT_TRUE(module.Load(name)) << module.GetLastErrorText();
        auto* answer = module.GetProc<int(int)>("SorvanTestModuleAnswer");
        ASSERT_NE(answer, nullptr);
        // 20 * 2 + 1 is 41, so the call really ran the plug-in's code.
        EXPECT_EQ(answer(20), 41);
        EXPECT_EQ(module.GetProcAddress("NoSuchEntry"), nullptr);
        EXPECT_FALSE(module.GetLastErrorText().empty());
    }
    CModule library;
    EXPECT_TRUE(library.Load("sorvan_win")) << "the lib prefix is tried second";
}

TEST(ModuleTest, RefusesNamesThatReachOutsideTheModuleFolder)
{
    // The loader alone would find libc.so.6 by its bare name, so that case proves the folder rule
    // itself refuses it.
    for (const char* name :
         {"", "../bin/SorvanWinTestModule", "sub/SorvanWinTestModule", "..\\SorvanWinTestModule",
          "/usr/lib/x86_64-linux-gnu/libm.so.6", "libc.so.6", "NoSuchModule"}) {
        SCOPED_TRACE(name);
        CModule module;
        EXPECT_FALSE(module.Load(name));
        EXPECT_FALSE(module.IsLoaded());
        EXPECT_FALSE(module.GetLastErrorText().empty());
        EXPECT_EQ(module.GetProcAddress("SorvanTestModuleAnswer"), nullptr);
    }
}

TEST(ModuleTest, MovedModuleStaysLoadedAndUnloadsOnce)
{
    CModule first;
    ASSERT_TRUE(first.Load("SorvanWinTestModule"));
    CModule second = std::move(first);
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_NE(second.GetProcAddress("SorvanTestModuleAnswer"), nullptr);
    second.Free();
    EXPECT_FALSE(second.IsLoaded());
}

TEST(ModuleTest, KnowsTheProgramFile)
{
    EXPECT_EQ(std::filesystem::path(GetModuleFileName()).filename(), "sorvan_win_tests");
}

} // namespace
