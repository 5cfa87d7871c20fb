/*
 * Runs the error reports and dialog validators against a CaptureSink, which collects the message
 * boxes in its boxes list. An error enters as an HRESULT, as a thrown exception or as a failed
 * validation, and the tests compare the text, style and help number of the resulting box. A sink
 * has to exist before the reporting call, because the box is read from it afterwards.
 */
#include "CaptureSink.h"

#include "arraymath/MklException.h"
#include "com/Bstr.h"
#include "com/ErrorInfo.h"
#include "mfc/Exception.h"
#include "numrt/Error.h"
#include "shell/ErrorReport.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

TEST(ErrorReport, TextForEveryHResult)
{
    // Three kinds of result: 0x80004003 gives a fixed text even though a description "x" is
    // passed, the 0x8003.... codes give a bare sentence without the number, and the other codes
    // give the number, a blank line and the description. With an empty description, as for
    // 0x8000FFFF, the text simply ends after the blank line.
    const struct
    {
        std::uint32_t hr;
        const char16_t* description;
        const char* text;
    } cases[] = {
        {0x80004003, u"x", "Run-time error 0x80004003\n\nInvalid object"},
        {0x80070057, u"", "Run-time error 0x80070057\n\nInvalid object"},
        {0x80030002, u"", "The file does not exist"},
        {0x80030003, u"", "The file path does not exist"},
        {0x80030004, u"", "The file was not created due to a lack of file handles"},
        {0x80030005, u"", "Access denied"},
        {0x80030020, u"", " Access denied - share violation"},
        {0x80030021, u"", "Access denied - lock violation"},
        {0x80030105, u"", "PELMO.DLL version is incorrect"},
        {0x80004005, u"Bad thing", "Run-time error 0x80004005\n\nBad thing"},
        {0x8000FFFF, u"", "Run-time error 0x8000FFFF\n\n"},
    };
    CaptureSink sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorTextForHResult(static_cast<HRESULT>(c.hr), c.description), c.text);
        ReportError(static_cast<HRESULT>(c.hr), c.description, 0);
        EXPECT_EQ(sink.boxes.back().style, 0x4030u) << "warning icon and Help button";
    }
}

// Throws the exception inside RunReportingErrors under a fresh sink and returns the one box. Being
// a template, it throws with the caller's static type, which decides the handler that catches it.
// If no box arrived it returns an empty one, since front() on an empty list is undefined.
template <class E> CaptureSink::Box ReportOf(const E& exception)
{
    CaptureSink sink;
    RunReportingErrors([&] { throw exception; });
    EXPECT_EQ(sink.boxes.size(), 1u);
    return sink.boxes.empty() ? CaptureSink::Box{} : sink.boxes.front();
}

TEST(ErrorReport, TheCatchChainReportsEachKindOnce)
{
    // The description travels in an error info object: it is set for the thread, fetched with
    // GetErrorInfo and given to the _com_error, from which the report takes its text.
    com::SetErrorInfoFields(GUID{}, u"test", u"The description");
    IErrorInfo* info = nullptr;
    GetErrorInfo(0, &info);
    ASSERT_NE(info, nullptr);
    const _com_error withText(static_cast<HRESULT>(0x80004005), info);
    info->Release();
    auto box = ReportOf(withText);
    EXPECT_EQ(box.text, "Run-time error 0x80004005\n\nThe description");
    EXPECT_EQ(box.style, MB_ICONWARNING | MB_HELP);

    box = ReportOf(_com_error(static_cast<HRESULT>(0x80030020)));
    EXPECT_EQ(box.text, " Access denied - share violation");

    box = ReportOf(numrt::Error("Index exceeds matrix dimensions."));
    EXPECT_EQ(box.text, "Index exceeds matrix dimensions.");
    EXPECT_EQ(box.style, MB_OK);

    box = ReportOf(CArchiveException(CArchiveException::badSchema));
    EXPECT_EQ(box.text, CArchiveException(CArchiveException::badSchema).GetErrorMessage());
    EXPECT_EQ(box.style, MB_OK);

    box = ReportOf(CMklException(MklUserError, "array trouble"));
    EXPECT_EQ(box.text, "array trouble");
    EXPECT_EQ(box.style, MB_OK);

    // An int matches none of the typed handlers, so this reaches the fallback with its fixed text.
    box = ReportOf(42);
    EXPECT_EQ(box.text, "An exception occured during processing.");
    EXPECT_EQ(box.style, MB_ICONERROR);
    EXPECT_EQ(box.help, 355u);
}

TEST(ErrorReport, PathValidation)
{
    const sorvan::testing::TempFolder folder("shell-ddv");
    const auto& dir = folder.Path();
    const auto file = dir / "file.txt";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // table is checked.
    std::ofstream(file) << "x";
    const struct
    {
        std::string path;
        // Attribute the path must carry. With 0 it only has to exist, so file.txt passes with 0
        // but fails when a directory is asked for.
        DWORD attribute;
        bool passes;
    } cases[] = {
        {dir.string(), FILE_ATTRIBUTE_DIRECTORY, true},
        {file.string(), FILE_ATTRIBUTE_DIRECTORY, false},
        {file.string(), 0, true},
        {(dir / "missing").string(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new sink and exchange for each row, so that a box or a failed flag from one row cannot
        // show up in the next.
        CaptureSink sink;
        CDataExchange dx;
        EXPECT_EQ(DDV_PathExists(dx, c.path, c.attribute) != FALSE, c.passes);
        EXPECT_EQ(dx.m_bFailed != FALSE, !c.passes);
        if (!c.passes) {
            ASSERT_EQ(sink.boxes.size(), 1u);
            EXPECT_EQ(sink.boxes[0].text, "Directory does not exist");
            EXPECT_EQ(sink.boxes[0].style, MB_ICONWARNING);
            EXPECT_EQ(sink.boxes[0].help, 341u);
        }
    }
    // Nothing is validated while data goes to the controls, so even a missing path passes.
    CDataExchange loading;
    loading.m_bSaveAndValidate = FALSE;
    EXPECT_TRUE(DDV_PathExists(loading, (dir / "missing").string(), 0));
}

TEST(ErrorReport, MinimumLength)
{
    CaptureSink sink;
    CDataExchange dx;
    // The minimum is inclusive: 3 characters pass for a minimum of 3, 2 do not.
    EXPECT_TRUE(DDV_MinChars(dx, "abc", 3));
    EXPECT_FALSE(DDV_MinChars(dx, "ab", 3));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Please enter no less than 3 character(s).");
    EXPECT_EQ(sink.boxes[0].help, 0xF114u);
    // Hidden and disabled controls are skipped: the empty text passes although it is shorter than
    // 3, and the box count stays at 1.
    CDataExchange hidden;
    hidden.m_bControlVisible = FALSE;
    EXPECT_TRUE(DDV_MinChars(hidden, "", 3));
    CDataExchange disabled;
    disabled.m_bControlEnabled = FALSE;
    EXPECT_TRUE(DDV_MinChars(disabled, "", 3));
    EXPECT_EQ(sink.boxes.size(), 1u);
}

} // namespace
