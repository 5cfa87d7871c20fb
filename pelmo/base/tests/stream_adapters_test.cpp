#include "pelmo/MemoryStream.h"
#include "pelmo/StreamAdapters.h"

#include "com/Unknown.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

com::ComPtr<IStream> StreamOver(ImageBlock block, bool readOnly)
{
    com::ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(std::move(block), readOnly, stream.Put()), S_OK);
    return stream;
}

TEST(StreamAdapters, ReaderKeepsTheFirstFailureAndLeavesTheStreamAlone)
{
    auto block = std::make_shared<std::vector<BYTE>>(std::vector<BYTE>{1, 0, 0, 0, 2, 0});
    const auto stream = StreamOver(block, true);
    CStreamReader reader(stream.Get());
    DWORD first = 0, second = 0;
    reader.Get(&first);
    reader.Get(&second); // two bytes short
    EXPECT_EQ(first, 1u);
    EXPECT_FALSE(reader.Good());
    EXPECT_EQ(reader.Status(), STG_E_READFAULT);

    WORD after = 0;
    reader.Note(E_FAIL);
    bool ran = false;
    reader.Then([&] {
        ran = true;
        return S_OK;
    });
    EXPECT_EQ(reader.ReadValue(&after), STG_E_READFAULT);
    EXPECT_FALSE(ran);
    EXPECT_EQ(reader.Status(), STG_E_READFAULT);
    EXPECT_EQ(reader.Remaining(), 0u); // the short read took what there was; nothing more
}

TEST(StreamAdapters, WriterKeepsTheFirstFailure)
{
    const auto stream = StreamOver(nullptr, true);
    CStreamWriter writer(stream.Get());
    writer.Put<DWORD>(7);
    EXPECT_EQ(writer.Status(), STG_E_ACCESSDENIED);
    writer.Note(E_FAIL);
    EXPECT_EQ(writer.Write("x", 1), STG_E_ACCESSDENIED);
    EXPECT_EQ(writer.Status(), STG_E_ACCESSDENIED);

    const auto writable = StreamOver(nullptr, false);
    CStreamWriter good(writable.Get());
    good.Put<WORD>(1);
    good.Note(S_FALSE); // a success of another kind is no failure
    EXPECT_TRUE(good.Good());
    EXPECT_EQ(good.Status(), S_OK);
}

} // namespace
