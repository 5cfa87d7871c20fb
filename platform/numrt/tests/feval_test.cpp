/*
 * Checks calls by name: functions from registered tables, local functions tied to a frame, and
 * extension modules loaded from the module folder. Small entry functions stand in for library
 * code; they receive lent inputs and fill output slots with arrays the caller then owns. Tables
 * must be registered before a call and are removed again, because other tests look names up as
 * well. Failures are compared by their exact message, which tells an unknown name from a refused
 * one.
 */
#include "TestSupport.h"

#include <testing/TempFolder.h>
#include <filesystem>
#include <unistd.h>

using namespace numrt;
using numrt::test::messageOf;
using numrt::test::sameArray;

namespace {

// y = twice(x), declared 1 input and 1 output, with the count checks of an mlx entry.
void mlxTwice(int nlhs, Array* plhs[], int nrhs, const Array* prhs[])
{
    // Too many outputs or inputs are turned away before any slot is filled.
    if (nlhs > 1)
        error("too many outputs");
    if (nrhs > 1)
        error("too many inputs");
    // The input is only lent, so the result is a new array that passes to the caller.
    plhs[0] = newArray(times(2, *prhs[0]));
}

void mlxHelper(int, Array* plhs[], int, const Array*[])
{
    plhs[0] = newArray("local");
}

void mlxThrowsAfterResult(int, Array* plhs[], int, const Array*[])
{
    plhs[0] = newArray(1); // freed by the caller's slots when the error leaves
    error("Cancelled");
}

// An entry holds the name, the function, then the declared number of inputs and of outputs.
const FunctionTable kLocals{{"helper", mlxHelper, 0, 1, nullptr}};
const FunctionTable kLibrary{{"twice", mlxTwice, 1, 1, nullptr},
                             {"throws", mlxThrowsAfterResult, 0, 1, nullptr}};

} // namespace

TEST(Feval, CallsRegisteredFunctionsByName)
{
    registerFunctions(kLibrary);
    EXPECT_TRUE(sameArray(feval1("twice", row({1, 2})), row({2, 4})));
    const std::vector<Array> none = feval("twice", 0, {Array(3)});
    ASSERT_EQ(none.size(), 1u); // the first result comes back even for nargout 0
    EXPECT_EQ(none[0].scalar(), 6.0);
    // The text is the one mlxTwice raises, so the requested output count reaches the function
    // unchanged.
    EXPECT_EQ(messageOf([] { feval("twice", 2, {Array(1)}); }), "too many outputs");
    EXPECT_EQ(messageOf([] { feval("throws", 1, {}); }), "Cancelled");
    EXPECT_EQ(feval1("upper", "abc").toString(), "ABC"); // a run-time function
    // After this the name must be unknown again, both to a lookup and to a call.
    unregisterFunctions(kLibrary);
    EXPECT_EQ(findFunction("twice"), nullptr);
    EXPECT_EQ(messageOf([] { feval1("twice", 1); }),
              "Undefined function or extension module 'twice'.");
}

TEST(Feval, LocalFunctionsAreFoundInsideTheirFrame)
{
    EXPECT_EQ(findFunction("helper"), nullptr);
    {
        // The local table is visible only while this frame lives; the lookups before and after the
        // block find nothing.
        Frame frame("matlib/owner", "owner", &kLocals);
        const FunctionEntry* e = findFunction("helper");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(feval1("helper").toString(), "local");
        {
            Frame inner("matlib/other", "other"); // no table of its own: the outer one stays
            EXPECT_NE(findFunction("helper"), nullptr);
        }
    }
    EXPECT_EQ(findFunction("helper"), nullptr);
}

TEST(Feval, CountChecksReadAsTheRunTimeWritesThem)
{
    // After the name come the line, the declared outputs and inputs, then the actual outputs and
    // inputs. Here 2 outputs exceed 1 and 3 inputs exceed 2, and the outputs are reported first.
    EXPECT_EQ(messageOf([] { checkCallCounts("impulse", 1, 1, 2, 2, 3); }),
              "Run-time Error: File: impulse Line: 1 Column: 1 The function \"impulse\" was "
              "called with more than the declared number of outputs (1).");
    EXPECT_EQ(messageOf([] { checkCallCounts("impulse", 1, 1, 2, 0, 3); }),
              "Run-time Error: File: impulse Line: 1 Column: 1 The function \"impulse\" was "
              "called with more than the declared number of inputs (2).");
    EXPECT_EQ(messageOf([] { checkCallCounts("preprocess/ConvertSmoothness", 141, 1, 1, 1, 2); }),
              "Run-time Error: File: preprocess/ConvertSmoothness Line: 141 Column: 1 The "
              "function \"preprocess/ConvertSmoothness\" was called with more than the declared "
              "number of inputs (1).");
    // A declared input count of -1 sets no upper limit, so 14 inputs pass.
    EXPECT_EQ(messageOf([] { checkCallCounts("addz", 1, 1, -1, 1, 14); }), "<no error>");
    EXPECT_EQ(messageOf([] { checkCallCounts("MatlibSetCancelled", 1, 0, 2, 1, 2); }),
              "Run-time Error: File: MatlibSetCancelled Line: 1 Column: 1 The function "
              "\"MatlibSetCancelled\" was called with more than the declared number of outputs "
              "(0).");
}

TEST(Modules, AModuleInTheModuleFolderRunsByName)
{
    const std::vector<Array> out = callModule("testecho", 2, {Array(1), Array("x")});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].scalar(), 1.0);
    EXPECT_EQ(out[1].toString(), "x");
    const std::vector<Array> counted = feval("testecho", 3, {Array(5)});
    EXPECT_TRUE(sameArray(counted[1], Array(3.0)));
    EXPECT_EQ(messageOf([] { callModule("testecho", 1, {Array("fail")}); }),
              "testecho was asked to fail");
    // loaded once: its state lives on between calls
    const double first = callModule("testecho", 1, {Array("count")})[0].scalar();
    // Only the step from the first count to the second is checked, because the absolute value
    // depends on earlier calls.
    const double second = callModule("testecho", 1, {Array("count")})[0].scalar();
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(std::filesystem::exists(moduleFolder() + "/testecho.so"));
}

TEST(Modules, MissingModulesAndOtherPlacesAreRefused)
{
    EXPECT_EQ(messageOf([] { callModule("nosuchmodule", 1, {}); }),
              "Undefined function or extension module 'nosuchmodule'.");
    // Path parts, a file ending, a blank and an empty name are refused as invalid, with a
    // different message from that of a well-formed but unknown name.
    for (const char* name : {"../bin/testecho", "testecho.so", "", "/tmp/testecho", "a b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(messageOf([&] { callModule(name, 1, {}); }),
                  "Invalid extension module name '" + std::string(name) + "'.");
    }
    // a plug-in in the working directory is not loaded
    namespace fs = std::filesystem;
    const sorvan::testing::TempFolder folder("numrt-cwd");
    const fs::path& dir = folder.Path();
    // The copy is a real module under a name not used elsewhere in these tests, so a lookup in the
    // working directory would find it and the call would succeed.
    fs::copy_file(moduleFolder() + "/testecho.so", dir / "cwdmodule.so",
                  fs::copy_options::overwrite_existing);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    // The working directory belongs to the whole process. The message is therefore stored first
    // and compared only after the old directory is back.
    const std::string message = messageOf([] { callModule("cwdmodule", 1, {}); });
    fs::current_path(previous);
    EXPECT_EQ(message, "Undefined function or extension module 'cwdmodule'.");
}
