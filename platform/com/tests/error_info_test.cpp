/*
 * Checks the error object that COM keeps for a thread. SetErrorInfoFields builds one and stores
 * it, and GetErrorInfo hands it over and leaves the slot empty, so a second read gives S_FALSE.
 * The tests also cover fields that were not set and the separation between threads. Because the
 * slot outlives a single test on the same thread, a test should not assume that it starts empty.
 */
#include "com/Bstr.h"
#include "com/ErrorInfo.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using com::ComBstr;
using com::ComPtr;

constexpr GUID kSomeInterface{
    0x618101A2, 0xF6FA, 0x4865, {0x96, 0x33, 0x80, 0x30, 0x07, 0xC7, 0xBB, 0xED}};

TEST(ErrorInfo, FieldsRoundTripAndGetClears)
{
    ASSERT_EQ(com::SetErrorInfoFields(kSomeInterface, u"Pelmo-Dev.Project.1",
                                      u"Bad value for cache bounds", u"help.chm", 42),
              S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    ASSERT_TRUE(info);
    GUID guid{};
    ComBstr source, description, helpFile;
    DWORD context = 0;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(info->GetSource(source.Put()), S_OK);
    EXPECT_EQ(info->GetDescription(description.Put()), S_OK);
    EXPECT_EQ(info->GetHelpFile(helpFile.Put()), S_OK);
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, kSomeInterface));
    EXPECT_EQ(source.View(), u"Pelmo-Dev.Project.1");
    EXPECT_EQ(description.View(), u"Bad value for cache bounds");
    EXPECT_EQ(helpFile.View(), u"help.chm");
    EXPECT_EQ(context, 42u);

    // Taken once: the thread has none left.
    ComPtr<IErrorInfo> again;
    // S_FALSE is a success code, so the pointer is checked as well to show that nothing was handed
    // out.
    EXPECT_EQ(GetErrorInfo(0, again.Put()), S_FALSE);
    EXPECT_FALSE(again);

    // Setting it again (as a propagation step does) and clearing it.
    EXPECT_EQ(SetErrorInfo(0, info), S_OK);
    // Peeking shows that the object is stored again, and the null set that follows must remove it
    // for the last read to give S_FALSE.
    EXPECT_TRUE(com::PeekErrorInfo());
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(GetErrorInfo(0, again.Put()), S_FALSE);
}

TEST(ErrorInfo, UnsetFieldsAreNull)
{
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
    ComPtr<IErrorInfo> info = com::QueryAs<IErrorInfo>(create.Get());
    ASSERT_TRUE(info);
    ComBstr source;
    EXPECT_EQ(info->GetSource(source.Put()), S_OK);
    EXPECT_TRUE(source.IsNull());
    // Starts from a non-null GUID so that the comparison proves GetGUID wrote GUID_NULL.
    GUID guid = kSomeInterface;
    info->GetGUID(&guid);
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    // A text set to empty stays empty, not null.
    create->SetDescription(const_cast<LPOLESTR>(u""));
    ComBstr description;
    info->GetDescription(description.Put());
    EXPECT_FALSE(description.IsNull());
}

TEST(ErrorInfo, EachThreadHasItsOwn)
{
    // Clears whatever an earlier test may have left on this thread.
    SetErrorInfo(0, nullptr);
    ASSERT_EQ(com::SetErrorInfoFields(GUID_NULL, nullptr, u"main thread"), S_OK);
    HRESULT seenElsewhere = E_FAIL;
    HRESULT ownElsewhere = E_FAIL;
    std::thread other([&] {
        ComPtr<IErrorInfo> info;
        seenElsewhere = GetErrorInfo(0, info.Put());
        com::SetErrorInfoFields(GUID_NULL, nullptr, u"other thread");
        ownElsewhere = GetErrorInfo(0, info.Put());
        // Nothing takes this last object, so the thread ends while its slot is still full.
        com::SetErrorInfoFields(GUID_NULL, nullptr, u"left behind at thread end");
    });
    // The lambda writes the two results by reference, so they may be read only after the join.
    other.join();
    EXPECT_EQ(seenElsewhere, S_FALSE);
    EXPECT_EQ(ownElsewhere, S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    ComBstr description;
    info->GetDescription(description.Put());
    EXPECT_EQ(description.View(), u"main thread");
}

} // namespace
