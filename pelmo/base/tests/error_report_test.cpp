/*
 * Checks that reporting an error returns the expected HRESULT and leaves a matching COM error
 * object on the thread. TakeError fetches that object through GetErrorInfo and copies its fields
 * into a TakenError, so the tests report, take and compare. Taking clears the thread's error, so a
 * report has to be taken before the next one replaces it.
 */
#include "pelmo/ErrorReport.h"
#include "pelmo/TypeLib.h"

#include "com/Bstr.h"
#include "com/ErrorInfo.h"

#include <gtest/gtest.h>

namespace {

struct TakenError
{
    bool present = false;
    std::u16string description, source, helpFile;
    bool sourceIsNull = true;
    GUID guid{};
    DWORD helpContext = 0;
};

TakenError TakeError()
{
    TakenError taken;
    com::ComPtr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE when there is no error object. That is a success code, so the
    // test is against S_OK and not SUCCEEDED.
    if (GetErrorInfo(0, info.Put()) != S_OK || !info)
        return taken;
    taken.present = true;
    com::ComBstr text;
    info->GetDescription(text.Put());
    taken.description = std::u16string(text.View());
    info->GetSource(text.Put());
    // A null string and an empty one both count as no source.
    taken.sourceIsNull = text.IsNull() || text.Length() == 0;
    taken.source = std::u16string(text.View());
    info->GetHelpFile(text.Put());
    taken.helpFile = std::u16string(text.View());
    info->GetGUID(&taken.guid);
    info->GetHelpContext(&taken.helpContext);
    return taken;
}

TEST(ReportError, EveryIdentifierLeavesItsTextWithoutSource)
{
    for (UINT id = kFirstPelmoError; id <= kLastPelmoError; ++id) {
        SCOPED_TRACE(id);
        // With 0 as the HRESULT, the result is derived from the identifier.
        EXPECT_EQ(ReportError(GUID_NULL, id, GUID_NULL, 0), PelmoErrorResult(id));
        const TakenError error = TakeError();
        ASSERT_TRUE(error.present);
        EXPECT_EQ(error.description, LoadPelmoString(id));
        EXPECT_TRUE(error.sourceIsNull);
        EXPECT_TRUE(IsEqualGUID(error.guid, GUID_NULL));
    }
}

TEST(ReportError, RootReportsNameTheirProgId)
{
    // The result is 0x80040000 plus the identifier: 4019 is 0xFB3, which gives 0x80040FB3.
    EXPECT_EQ(ReportError(CLSID_Project, IDS_E_CACHEBOUNDS, IID__Root, 0), MakeHResult(0x80040FB3));
    TakenError error = TakeError();
    EXPECT_EQ(error.description, u"Bad value for cache bounds");
    EXPECT_EQ(error.source, u"Pelmo-Dev.Project.1");

    EXPECT_EQ(ReportError(CLSID_Specifications, IDS_E_NOFILEOPEN, IID__Root, 0),
              MakeHResult(0x80040FA5));
    error = TakeError();
    EXPECT_EQ(error.source, u"Pelmo-Dev.Specifications.1");

    // A given HRESULT wins; an identifier without text says so.
    EXPECT_EQ(ReportError(GUID_NULL, 4099, GUID_NULL, E_FAIL), E_FAIL);
    EXPECT_EQ(TakeError().description, u"Unknown Error");
    EXPECT_EQ(ReportError(GUID_NULL, 0, GUID_NULL, 0), DISP_E_EXCEPTION);
    // Discards this report so that it does not linger on the thread.
    TakeError();

    const std::u16string text = FormatInternalError("C:\\src\\Project.cpp", 88);
    EXPECT_EQ(ReportErrorText(CLSID_Project, text, GUID_NULL, PelmoErrorResult(IDS_E_INTERNAL)),
              MakeHResult(0x80040FB1));
    error = TakeError();
    EXPECT_EQ(error.description, u"Internal exception error in file Project.cpp at line 88 ");
    EXPECT_EQ(error.source, u"Pelmo-Dev.Project.1");
}

TEST(PropagateErrorInfo, CopiesTheInnerErrorOrSaysUnknown)
{
    // Starts with no error on the thread, so the text below must come from PropagateErrorInfo and
    // not from an earlier report.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(PropagateErrorInfo(), S_OK);
    TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, u"Unknown Error");

    const GUID guid = IID__Collectable;
    // The fields all hold different values, so a mixed-up or lost one shows in the comparisons.
    ASSERT_EQ(com::SetErrorInfoFields(guid, u"Inner.Source", u"inner text", u"help.chm", 42), S_OK);
    EXPECT_EQ(PropagateErrorInfo(), S_OK);
    error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, u"inner text");
    EXPECT_EQ(error.source, u"Inner.Source");
    EXPECT_EQ(error.helpFile, u"help.chm");
    EXPECT_EQ(error.helpContext, 42u);
    EXPECT_TRUE(IsEqualGUID(error.guid, guid));
    EXPECT_FALSE(TakeError().present) << "taking the error clears it";
}

} // namespace
