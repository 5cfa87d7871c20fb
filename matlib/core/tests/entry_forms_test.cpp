#include "LibraryFixture.h"

#include <algorithm>

namespace {

using rindle::FunctionId;

// The number at the end is the declared count: impulse has one output and two inputs.
const std::string impulseOutputs =
    "Run-time Error: File: impulse Line: 1 Column: 1 The function \"impulse\" was called with "
    "more than the declared number of outputs (1).";
const std::string impulseInputs =
    "Run-time Error: File: impulse Line: 1 Column: 1 The function \"impulse\" was called with "
    "more than the declared number of inputs (2).";

// What the last probe call saw.
struct Seen
{
    int nargin = -1;
    int nargout = -1;
};
// It is not reset between tests, so it is meaningful only after a call that reached probe.
Seen seen;

// Output k gets 10 * k, so a value shows which slot it came from: 20 can only be output 2. The
// first output is written even when nargout is 0, which the test of the mlx form with nlhs 0
// relies on.
void probe(rindle::Call& call)
{
    seen = {call.nargin(), call.nargout()};
    for (int k = 1; k <= std::max(1, call.nargout()); ++k)
        call.output(k) = numrt::Array(10.0 * k);
}

using EntryForms = StartedLibrary;

// Uses no fixture, as the table can be read without starting the library.
TEST(FunctionTable, HoldsTheLibrarysRowsInStartOrder)
{
    const auto table = rindle::functionTable();
    ASSERT_EQ(table.size(), 111u);
    EXPECT_EQ(table.front().name, "initpreprocess");
    EXPECT_EQ(table.back().name, "gencoswin");
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](auto& r) { return r.hasAllForms; }), 22);
    EXPECT_EQ(
        std::count_if(table.begin(), table.end(), [](auto& r) { return r.isExtensionModule; }), 8);
    const auto& freqz = rindle::row(FunctionId::freqz);
    // Negative counts follow the MATLAB convention for variable lists: -3 means two fixed inputs
    // and then any number more, and -1 means that the whole list is variable.
    EXPECT_EQ(freqz.inputs, -3);
    EXPECT_EQ(freqz.outputs, 3);
    EXPECT_EQ(rindle::row(FunctionId::getargs).inputs, -2);
    EXPECT_EQ(rindle::row(FunctionId::getargs).outputs, -1);
    EXPECT_EQ(rindle::row(FunctionId::createresamplingfilters).inputs, 0);
    EXPECT_EQ(rindle::row(FunctionId::MatlibSetCancelled).outputs, 0);
    const auto& local = rindle::row(rindle::LocalId::preprocess_ConvertSmoothness);
    EXPECT_EQ(local.owner, FunctionId::preprocess);
    EXPECT_EQ(local.line, 141);
}

TEST_F(EntryForms, CountErrorsAreExactAndOutputsAreCheckedFirst)
{
    numrt::Array one(1.0);
    const numrt::Array* three[] = {&one, &one, &one};
    Results plhs(2);
    // The first case exceeds both counts and has to report the outputs, which fixes the order of
    // the two checks. With nlhs 0 the input check still applies.
    const struct
    {
        int nlhs, nrhs;
        std::string message;
    } cases[] = {
        {2, 3, impulseOutputs},
        {2, 0, impulseOutputs},
        {1, 3, impulseInputs},
        {0, 3, impulseInputs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nlhs << " " << c.nrhs);
        EXPECT_EQ(errorOf([&] { mlxImpulse(c.nlhs, plhs.data(), c.nrhs, three); }).message(),
                  c.message);
    }
    // This function declares no outputs, so asking for a single one is already too many.
    EXPECT_EQ(errorOf([&] { mlxMatlibSetCancelled(1, plhs.data(), 1, three); }).message(),
              "Run-time Error: File: MatlibSetCancelled Line: 1 Column: 1 The function "
              "\"MatlibSetCancelled\" was called with more than the declared number of outputs "
              "(0).");
}

TEST_F(EntryForms, VariableInputListsHaveNoInputCheck)
{
    ScopedBody body(FunctionId::addz, probe);
    numrt::Array x(1.0);
    // All fourteen entries point to the same array, since only their number matters here.
    std::vector<const numrt::Array*> fourteen(14, &x);
    Results plhs(2);
    mlxAddz(1, plhs.data(), 14, fourteen.data());
    EXPECT_EQ(seen.nargin, 14);
    EXPECT_EQ(errorOf([&] { mlxAddz(2, plhs.data(), 14, fourteen.data()); }).message(),
              "Run-time Error: File: addz Line: 1 Column: 1 The function \"addz\" was called "
              "with more than the declared number of outputs (1).");
    // In the mlf form the nullptr ends the list and is not counted, so three inputs arrive.
    EXPECT_EQ(mlfAddz(&x, &x, &x, nullptr).value(1), 10.0);
    EXPECT_EQ(seen.nargin, 3);
}

// feval from inside a function: (local name, nlhs, nrhs) and the message it raises.
struct LocalCall
{
    const char* name;
    int nlhs, nrhs;
};
// A body receives nothing but its Call, so the calls to make and the messages they raise pass
// through these two globals.
std::vector<LocalCall> localCalls;
std::vector<std::string> localMessages;

// Has to run as the body of a library function, because feval finds a local function only from
// inside its owner. Each call adds exactly one message, "" when it succeeds, and an error does not
// keep the later calls from running.
void callLocals(rindle::Call&)
{
    for (const auto& c : localCalls) {
        try {
            numrt::feval(c.name, c.nlhs, std::vector<numrt::Array>(c.nrhs, numrt::Array(0.5)));
            localMessages.push_back("");
        } catch (const numrt::Error& e) {
            localMessages.push_back(e.message());
        }
    }
}

TEST_F(EntryForms, LocalFunctionCountErrorsNameTheLocalAndItsLine)
{
    ScopedBody preprocess(FunctionId::preprocess, callLocals);
    ScopedBody freqz(FunctionId::freqz, callLocals);
    ScopedBody impulse(FunctionId::impulse, callLocals);
    // The local gets probe as its body so that the call with 2 outputs and 8 inputs can succeed
    // and leave an empty message.
    ScopedLocalBody options(rindle::LocalId::freqz_freqz_options, probe);
    const numrt::Array a(1.0);
    const struct
    {
        FunctionId caller;
        LocalCall call;
        std::string message; // the start of it
    } cases[] = {
        {FunctionId::preprocess,
         {"ConvertSmoothness", 1, 2},
         "Run-time Error: File: preprocess/ConvertSmoothness Line: 141 Column: 1 The function "
         "\"preprocess/ConvertSmoothness\" was called with more than the declared number of "
         "inputs (1)."},
        {FunctionId::preprocess,
         {"ConvertSmoothness", 2, 1},
         "Run-time Error: File: preprocess/ConvertSmoothness Line: 141 Column: 1 The function "
         "\"preprocess/ConvertSmoothness\" was called with more than the declared number of "
         "outputs (1)."},
        {FunctionId::freqz,
         {"freqz_options", 3, 8},
         "Run-time Error: File: freqz/freqz_options Line: 130 Column: 1 The function "
         "\"freqz/freqz_options\" was called with more than the declared number of outputs "
         "(2)."},
        // A variable input list has no input check.
        {FunctionId::freqz, {"freqz_options", 2, 8}, ""},
        // A local function is visible only from its own function.
        {FunctionId::impulse, {"ConvertSmoothness", 1, 1}, "Undefined function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        localCalls = {c.call};
        // callLocals only appends, so the messages of the case before have to go.
        localMessages.clear();
        if (c.caller == FunctionId::preprocess)
            mlfPreprocess(nullptr, &a, &a, &a, &a);
        else if (c.caller == FunctionId::freqz)
            mlfVFreqz(&a, &a, nullptr);
        else
            mlfImpulse(&a, nullptr);
        ASSERT_EQ(localMessages.size(), 1u);
        // At least one character is compared. With an empty expected message substr(0, 0) would
        // match anything, whereas here any error text makes the check fail.
        EXPECT_EQ(localMessages[0].substr(0, std::max<std::size_t>(1, c.message.size())),
                  c.message);
    }
}

// EqSliders calls its local calcfreq directly; calcfreq reaches its sibling common by name.
TEST_F(EntryForms, ALocalFunctionSeesItsSiblings)
{
    using rindle::LocalId;
    ScopedBody owner(FunctionId::EqSliders, [](rindle::Call& call) {
        const numrt::Array x(1.0);
        call.output(1) = rindle::callLocal(LocalId::EqSliders_calcfreq, 1, {&x, &x, &x}).at(0);
    });
    // Called directly by its owner, this body still has to run in the owner's scope, or feval
    // would not find common. It passes two inputs on, so probe sees nargin 2, and probe's 10
    // travels back through both levels.
    ScopedLocalBody calcfreq(LocalId::EqSliders_calcfreq, [](rindle::Call& call) {
        call.output(1) = numrt::feval("common", 1, {numrt::Array(2.0), numrt::Array(3.0)}).at(0);
    });
    ScopedLocalBody common(LocalId::EqSliders_common, probe);
    const numrt::Array y = mlfEqSliders(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(y.value(1), 10.0);
    EXPECT_EQ(seen.nargin, 2);
}

TEST_F(EntryForms, MlxWritesTheFirstOutputEvenWhenNoneIsAskedFor)
{
    ScopedBody body(FunctionId::impulse, probe);
    numrt::Array n(4.0);
    const numrt::Array* prhs[] = {&n};
    // One slot is needed even for nlhs 0, because the entry writes the first output regardless.
    Results plhs;
    mlxImpulse(0, plhs.data(), 1, prhs);
    EXPECT_EQ(seen.nargout, 0);
    EXPECT_EQ(plhs[0].value(1), 10.0);
}

TEST_F(EntryForms, NargoutFollowsTheOutPointers)
{
    ScopedBody body(FunctionId::preprocess, probe);
    numrt::Array a(1.0), err;
    // The return value counts as one output and a non-null err adds the second.
    EXPECT_EQ(mlfPreprocess(nullptr, &a, &a, &a, &a).value(1), 10.0);
    EXPECT_EQ(seen.nargout, 1);
    mlfPreprocess(&err, &a, &a, &a, &a);
    EXPECT_EQ(seen.nargout, 2);
    EXPECT_EQ(err.value(1), 20.0);
}

TEST_F(EntryForms, TrailingOmittedInputsDoNotCount)
{
    ScopedBody body(FunctionId::preprocess, probe);
    numrt::Array a(1.0);
    // nargin is the position of the last input that is not null, so a gap before it still counts:
    // {a, a, null, a} gives 4 and {null, a} gives 2.
    const struct
    {
        const numrt::Array *i1, *i2, *i3, *i4;
        int nargin;
    } cases[] = {
        {&a, nullptr, nullptr, nullptr, 1},
        {nullptr, &a, nullptr, nullptr, 2},
        {&a, &a, nullptr, &a, 4},
        {nullptr, nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nargin);
        mlfPreprocess(nullptr, c.i1, c.i2, c.i3, c.i4);
        EXPECT_EQ(seen.nargin, c.nargin);
    }
}

TEST_F(EntryForms, ExplicitAndNoOutputForms)
{
    ScopedBody body(FunctionId::freqz, probe);
    numrt::Array b(1.0), o2, o3;
    // The mlfN form takes nargout as its first argument, and the mlfV form has no outputs and
    // gives 0.
    EXPECT_EQ(mlfNFreqz(3, &o2, &o3, &b, &b, nullptr).value(1), 10.0);
    EXPECT_EQ(seen.nargout, 3);
    EXPECT_EQ(o3.value(1), 30.0);
    mlfVFreqz(&b, &b, &b, &b, nullptr);
    EXPECT_EQ(seen.nargout, 0);
    EXPECT_EQ(seen.nargin, 4);
    // Here nargout counts the pointers given and not their positions: the return value and o3 make
    // 2, although o3 stands in the third place.
    mlfFreqz(nullptr, &o3, &b, &b, nullptr);
    EXPECT_EQ(seen.nargout, 2);
    EXPECT_EQ(seen.nargin, 2);
}

TEST_F(EntryForms, AnOmittedInputWithoutDefaultNamesTheInput)
{
    // Reading an input that was left out raises the error, so this body only has to copy its input
    // to the output.
    ScopedBody body(FunctionId::impulse,
                    [](rindle::Call& call) { call.output(1) = call.input(1, "n"); });
    std::string expected;
    try {
        numrt::undefinedVariable("n");
    } catch (const numrt::Error& e) {
        expected = e.message();
    }
    EXPECT_EQ(errorOf([] { mlfImpulse(nullptr, nullptr); }).message(), expected);
}

// Three levels: preprocess calls impulse through feval, impulse calls addz directly, addz fails.
TEST_F(EntryForms, AnErrorGainsOneContextEntryPerLevelWithItsMessageFirst)
{
    // The line set last before the failure is the one recorded for that level, so each body sets a
    // different one: 7, 3 and 2 from the outside in.
    ScopedBody outer(FunctionId::preprocess, [](rindle::Call& call) {
        call.line(7);
        numrt::feval("impulse", 1, {numrt::Array(1.0)});
    });
    ScopedBody middle(FunctionId::impulse, [](rindle::Call& call) {
        call.line(3);
        numrt::Array x(1.0);
        call.output(1) = mlfAddz(&x, nullptr);
    });
    ScopedBody inner(FunctionId::addz, [](rindle::Call& call) {
        call.line(2);
        numrt::error("deep failure");
    });
    numrt::Array a(1.0);
    const numrt::Error e = errorOf([&] { mlfPreprocess(nullptr, &a, &a, &a, &a); });
    EXPECT_EQ(e.message(), "deep failure");
    // rfind with position 0 tests for a prefix: what() begins with the message, and anything else
    // comes after it.
    EXPECT_EQ(std::string(e.what()).rfind("deep failure", 0), 0u);
    // The entries are added while the error travels outwards, so the function that failed comes
    // first and the outermost caller last.
    ASSERT_EQ(e.context().size(), 3u);
    EXPECT_EQ(e.context()[0].function, "addz");
    EXPECT_EQ(e.context()[0].source, "matlib/addz");
    EXPECT_EQ(e.context()[0].line, 2);
    EXPECT_EQ(e.context()[1].function, "impulse");
    EXPECT_EQ(e.context()[1].line, 3);
    EXPECT_EQ(e.context()[2].function, "preprocess");
    EXPECT_EQ(e.context()[2].line, 7);
}

TEST_F(EntryForms, FevalChecksCountsLikeTheMlxForm)
{
    ScopedBody body(FunctionId::impulse, probe);
    EXPECT_EQ(errorOf([] { numrt::feval("impulse", 2, {numrt::Array(1.0)}); }).message(),
              impulseOutputs);
    EXPECT_EQ(numrt::feval("impulse", 1, {numrt::Array(1.0)}).at(0).value(1), 10.0);
    // For an unknown name the test asks only that some error is raised.
    EXPECT_NE(errorOf([] { numrt::feval("nosuchfunction", 1, {}); }).message(), "");
}

TEST_F(EntryForms, AFunctionWithoutBodyFailsCleanly)
{
    // the row's body taken out, whichever functions this build has
    ScopedBody body(FunctionId::combinefilter, nullptr);
    numrt::Array a(1.0);
    // The message has to name the function in quotes, so that the missing body can be identified.
    EXPECT_NE(errorOf([&] { mlfCombinefilter(&a, &a); }).message().find("\"combinefilter\""),
              std::string::npos);
}

TEST_F(EntryForms, AnUnassignedOutputIsReportedWithoutStoppingTheCall)
{
    ScopedBody body(FunctionId::preprocess,
                    [](rindle::Call& call) { call.output(1) = numrt::Array(1.0); });
    std::vector<std::string> warnings;
    // The sink refers to the local vector, so the previous one is put back before the checks and
    // before the vector goes away.
    const numrt::TextSink previous =
        numrt::setWarningSink([&](std::string_view text) { warnings.emplace_back(text); });
    // err starts with a value, so finding it empty afterwards shows that the call overwrote it.
    numrt::Array a(1.0), err(5.0);
    const numrt::Array y = mlfPreprocess(&err, &a, &a, &a, &a);
    numrt::setWarningSink(previous);
    EXPECT_EQ(y.value(1), 1.0);
    EXPECT_TRUE(err.isEmpty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"preprocess\""), std::string::npos);
    // The warning also has to give the number of the output that was left unset.
    EXPECT_NE(warnings[0].find('2'), std::string::npos);
}

// Uses no fixture, because the library must not be running here.
TEST(Lifecycle, CallsBeforeTheStartFail)
{
    numrt::Array x(1.0);
    EXPECT_FALSE(rindle::isStarted());
    EXPECT_NE(errorOf([&] { mlfStable(&x); }).message(), "");
}

TEST(Lifecycle, FunctionsAreFoundByNameWhileStarted)
{
    EXPECT_EQ(numrt::findFunction("getargs"), nullptr);
    RindleInitialize();
    const numrt::FunctionEntry* entry = numrt::findFunction("getargs");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->inputs, -2);
    EXPECT_EQ(entry->outputs, -1);
    EXPECT_EQ(entry->entry, &mlxGetargs);
    // getargs returns one flag for each name after the option string: "b" occurs in "a;b" and
    // gives 1, "c" does not and gives 0.
    const std::vector<numrt::Array> flags =
        numrt::feval("getargs", 2, {numrt::Array("a;b"), numrt::Array("b"), numrt::Array("c")});
    EXPECT_EQ(flags.at(0).value(1), 1.0);
    EXPECT_EQ(flags.at(1).value(1), 0.0);
    RindleTerminate();
    EXPECT_EQ(numrt::findFunction("getargs"), nullptr);
}

TEST(Lifecycle, EveryModuleConstantIsCreatedOnceAndDestroyedOnce)
{
    // The counters run on over the whole process, so the test works with differences. Equal counts
    // at the beginning mean that earlier starts were all matched by a stop.
    const rindle::ConstantCounts before = rindle::constantCounts();
    ASSERT_EQ(before.created, before.destroyed);
    RindleInitialize();
    const rindle::ConstantCounts started = rindle::constantCounts();
    const long count = started.created - before.created;
    EXPECT_GT(count, 0);
    EXPECT_EQ(started.destroyed, before.destroyed);
    RindleInitialize(); // a second start changes nothing
    EXPECT_EQ(rindle::constantCounts().created, started.created);
    RindleTerminate();
    const rindle::ConstantCounts stopped = rindle::constantCounts();
    EXPECT_EQ(stopped.destroyed - before.destroyed, count);
    EXPECT_EQ(stopped.created, started.created);
    RindleTerminate(); // a second stop destroys nothing
    EXPECT_EQ(rindle::constantCounts().destroyed, stopped.destroyed);

    RindleInitialize(); // a restart makes them again, once
    EXPECT_EQ(rindle::constantCounts().created - stopped.created, count);
    RindleTerminate();
}

} // namespace
