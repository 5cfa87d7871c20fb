/*
 * Takes one stream through a full round trip: a document is created, five bytes are written and
 * committed, and the file is opened anew to read them back. The stream is released before the
 * commit, and the writing storage before the second open. What is read therefore comes from a
 * fresh open of the file.
 */
#include "storage/Storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "StorageTestSupport.h"

namespace {

TEST(StorageBasic, CreateWriteCommitReopenRead)
{
    TempFolder folder;
    const std::string path = folder.File("basic.cfb");
    {
        IStorage* stg = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), 0x10022 | STGM_CREATE, 0, &stg), S_OK);
        IStream* stream = nullptr;
        ASSERT_EQ(stg->CreateStream(u"ROOT", 0x1012, 0, 0, &stream), S_OK);
        const std::string text = "hello";
        ULONG written = 0;
        ASSERT_EQ(stream->Write(text.data(), 5, &written), S_OK);
        EXPECT_EQ(written, 5u);
        stream->Release();
        ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
        stg->Release();
    }
    IStorage* stg = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, 0x10040, nullptr, 0, &stg), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(stg->OpenStream(u"ROOT", nullptr, 0x10, 0, &stream), S_OK);
    char buffer[16] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::string(buffer, read), "hello");
    stream->Release();
    stg->Release();
}

} // namespace
