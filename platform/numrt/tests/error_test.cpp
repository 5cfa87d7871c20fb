#include "TestSupport.h"

#include "numrt/Helpers.h"

#include <thread>

using namespace numrt;
using numrt::test::messageOf;

namespace {

// Three function levels, each with its own frame; the innermost raises the error.
Array innermost(const Array& x)
{
    Frame frame("matlib/innermost", "innermost");
    return frame.run([&] {
        frame.line(4);
        if (x < 0)
            error("Input data is invalid");
        return x;
    });
}

Array middle(const Array& x)
{
    Frame frame("matlib/middle", "middle");
    return frame.run([&] {
        frame.line(7);
        return innermost(x - 1);
    });
}

Array outer(const Array& x)
{
    Frame frame("matlib/outer", "outer");
    return frame.run([&] {
        frame.line(12);
        Array y = middle(x);
        return y;
    });
}

} // namespace

TEST(Errors, ContextIsAppendedLevelByLevelAfterTheMessage)
{
    try {
        outer(0);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Input data is invalid");
        ASSERT_EQ(e.context().size(), 3u);
        EXPECT_EQ(e.context()[0].function, "innermost");
        EXPECT_EQ(e.context()[0].line, 4);
        EXPECT_EQ(e.context()[1].source, "matlib/middle");
        EXPECT_EQ(e.context()[1].line, 7);
        EXPECT_EQ(e.context()[2].function, "outer");
        EXPECT_EQ(e.context()[2].line, 12);
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Input data is invalid", 0), 0u); // the message comes first
        EXPECT_LT(text.find("innermost"), text.find("middle"));
        EXPECT_LT(text.find("middle"), text.find("outer"));
    }
    EXPECT_EQ(outer(5).scalar(), 4.0);
}

TEST(Errors, RunTimeErrorsAndOtherExceptionsGetTheContextToo)
{
    Frame frame("matlib/f", "f");
    try {
        frame.line(3);
        frame.run([] { return row({1, 2})(3); });
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Index exceeds matrix dimensions.");
        ASSERT_EQ(e.context().size(), 1u);
        EXPECT_EQ(e.context()[0].line, 3);
    }
    try {
        frame.run([]() -> int { throw std::bad_alloc(); });
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Out of memory.");
        EXPECT_EQ(e.context().size(), 1u);
    }
}

TEST(Errors, ErrorForms)
{
    EXPECT_EQ(messageOf([] { error("Cancelled"); }), "Cancelled");
    EXPECT_EQ(messageOf([] { error("Order must be a multiple of %d", 2); }),
              "Order must be a multiple of 2");
    EXPECT_EQ(messageOf([] { error(Array()); }), "<no error>"); // an empty message passes
    EXPECT_EQ(messageOf([] { error(nargchk(1, 2, 0)); }), "Not enough input arguments.");
    EXPECT_EQ(messageOf([] { error(nargchk(1, 2, 3)); }), "Too many input arguments.");
    EXPECT_EQ(messageOf([] { error(nargchk(1, 2, 2)); }), "<no error>");
    EXPECT_EQ(messageOf([] { required(nullptr, "n"); }), "Undefined function or variable 'n'.");
    const Array one = 1;
    EXPECT_EQ(countInputs({&one, nullptr, &one, nullptr, nullptr}), 3);
    EXPECT_EQ(countInputs({nullptr}), 0);
    EXPECT_EQ(valueOr(nullptr, 5).scalar(), 5.0);
    Array* owned = newArray(row({1, 2}));
    EXPECT_EQ(owned->numel(), 2);
    destroyArray(owned);
}

TEST(Errors, WarningStateCanBeSavedSwitchedOffAndRestored)
{
    std::vector<std::string> seen;
    const TextSink previous = setWarningSink([&](std::string_view t) { seen.emplace_back(t); });
    warning("Failing to converge");
    const WarningState saved = warningState();
    setWarningState({false});
    warning("hidden");
    EXPECT_EQ(lastWarning(), "hidden");
    setWarningState(saved);
    {
        WarningsOff quiet;
        warning("also hidden");
        {
            WarningsOff nested;
        }
        EXPECT_FALSE(warningState().enabled); // the inner scope restores "off"
    }
    EXPECT_TRUE(warningState().enabled);
    warning("Data is improperly scaled, using default GDrange");
    reportUnassignedOutput("err", "magdesire");
    setWarningSink(previous);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Failing to converge", "Data is improperly scaled, using default GDrange",
                        "Output argument \"err\" was not assigned during the call to "
                        "\"magdesire\"."}));
}

TEST(Errors, WarningStateIsPerThread)
{
    WarningsOff quiet;
    bool otherEnabled = false;
    std::thread other([&] { otherEnabled = warningState().enabled; });
    other.join();
    EXPECT_TRUE(otherEnabled);
    EXPECT_FALSE(warningState().enabled);
}

// Work on a helper thread keeps the caller's warning state and local functions; its warnings
// and output wait, in their order, until the caller gives them out (or drops them).
TEST(Errors, HelperThreadsHoldTheirMessagesForTheCaller)
{
    std::vector<std::string> seen;
    const TextSink previousWarnings =
        setWarningSink([&](std::string_view t) { seen.push_back("W " + std::string(t)); });
    const TextSink previousOutput =
        setOutputSink([&](std::string_view t) { seen.push_back("O " + std::string(t)); });
    const FunctionTable* locals = reinterpret_cast<const FunctionTable*>(&seen);

    HeldMessages held, dropped;
    std::string helperLast;
    bool helperEnabled = true;
    const FunctionTable* helperLocals = nullptr;
    {
        WarningsOff quiet;
        const ThreadContext context{warningState(), locals};
        std::thread helper([&] {
            {
                const HelperScope scope(context, held);
                helperEnabled = warningState().enabled;
                helperLocals = currentLocalFunctions();
                warning("while off");
                setWarningState({true});
                writeOutput("first line\n");
                warning("shown later");
            }
            {
                const HelperScope scope(ThreadContext{}, dropped);
                warning("never shown");
            }
            helperLast = lastWarning();
            warning("after the scopes"); // the helper's own thread goes to the sink again
        });
        helper.join();
    }
    EXPECT_FALSE(helperEnabled);
    EXPECT_EQ(helperLocals, locals);
    EXPECT_EQ(helperLast, "never shown");
    EXPECT_EQ(seen, (std::vector<std::string>{"W after the scopes"}));
    seen.clear();

    warning("before");
    held.giveOut();
    EXPECT_EQ(lastWarning(), "shown later");
    setWarningSink(previousWarnings);
    setOutputSink(previousOutput);
    EXPECT_EQ(seen, (std::vector<std::string>{"W before", "O first line\n", "W shown later"}));
}
