/*
 * Exercises the reader and writer that wrap an IStream and carry a status along. The first failure
 * sticks: later reads, writes, notes and steps return it without doing their work. Own is the
 * exception, as the helper's own result replaces whatever its reads recorded. All streams here are
 * memory streams over small blocks.
 */
#include "pelmo/MemoryStream.h"
#include "pelmo/StreamAdapters.h"

#include "com/Unknown.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void.
com::ComPtr<IStream> StreamOver(ImageBlock block, bool readOnly)
{
    com::ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(std::move(block), readOnly, stream.Put()), S_OK);
    return stream;
}

TEST(StreamAdapters, ReaderKeepsTheFirstFailureAndLeavesTheStreamAlone)
{
    // Six bytes hold one whole DWORD, 1, and only half of a second.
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
    // Neither this later failure nor the step below may displace the read fault.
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
    // Put is not checked on the spot; the refusal by the read-only stream shows up in Status().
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

// A helper reading through the reader reports in its own terms, and may take a failure back.
TEST(StreamAdapters, AHelperThroughTheReaderAnswersForItself)
{
    auto block = std::make_shared<std::vector<BYTE>>(std::vector<BYTE>{1, 0, 0, 0, 2, 0});
    const auto stream = StreamOver(block, true);
    CStreamReader reader(stream.Get());
    DWORD value = 0;
    EXPECT_EQ(reader.Own([&] {
        const HRESULT hr = reader.ReadValue(&value);
        return hr == STG_E_READFAULT ? E_FAIL : hr;
    }),
              S_OK);
    // Inside the helper the reader records STG_E_READFAULT, yet afterwards its status is the
    // E_FAIL the helper returned.
    EXPECT_EQ(reader.Own([&] {
        const HRESULT hr = reader.ReadValue(&value); // two bytes short
        return hr == STG_E_READFAULT ? E_FAIL : hr;
    }),
              E_FAIL);
    EXPECT_EQ(reader.Status(), E_FAIL);
    bool ran = false;
    reader.Own([&] {
        ran = true;
        return S_OK;
    });
    EXPECT_FALSE(ran);

    const auto again = StreamOver(block, true);
    CStreamReader tolerant(again.Get());
    // Asking for 16 bytes of a 6-byte stream fails, but the helper's S_OK clears that failure.
    tolerant.Own([&] {
        DWORD big[4];
        tolerant.Read(big, sizeof big);
        return S_OK; // the tail is optional
    });
    EXPECT_TRUE(tolerant.Good());
}

} // namespace
