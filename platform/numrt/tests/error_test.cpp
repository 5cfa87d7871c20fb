/*
 * Checks how errors pick up the chain of calls they pass through, and how warnings and output are
 * switched, held back and replayed. Small nested functions with a Frame each show the context
 * growing from the innermost level outwards. The thread tests follow messages from helper threads
 * into held storage and out again through the caller's sinks. Sinks installed here refer to local
 * vectors, so each test puts the previous sink back before it ends.
 */
#include "TestSupport.h"

#include "numrt/Helpers.h"

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

using namespace numrt;
using numrt::test::messageOf;

namespace {

// Three function levels, each with its own frame; the innermost raises the error.
Array innermost(const Array& x)
{
    Frame frame("matlib/innermost", "innermost");
    return frame.run([&] {
        // The frame remembers the last line set, and that is the line an error leaving run() is
        // reported with.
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
        // The subtraction decides the outcome: outer(0) arrives at the innermost level as -1 and
        // raises, while outer(5) arrives as 4 and is returned.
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
        // ASSERT stops the test here if the count is wrong, as the lines below index the entries.
        // Entry 0 is the level that raised the error and the last one is the outermost caller.
        ASSERT_EQ(e.context().size(), 3u);
        EXPECT_EQ(e.context()[0].function, "innermost");
        EXPECT_EQ(e.context()[0].line, 4);
        EXPECT_EQ(e.context()[1].source, "matlib/middle");
        EXPECT_EQ(e.context()[1].line, 7);
        EXPECT_EQ(e.context()[2].function, "outer");
        EXPECT_EQ(e.context()[2].line, 12);
        const std::string text = e.what();
        // rfind with start position 0 can match only at the beginning, so this is a starts-with
        // test.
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
        // The index 3 is past the two elements, so the run time itself raises the error, not a
        // call to error(). The line was set outside run() and still counts.
        frame.run([] { return row({1, 2})(3); });
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Index exceeds matrix dimensions.");
        ASSERT_EQ(e.context().size(), 1u);
        EXPECT_EQ(e.context()[0].line, 3);
    }
    try {
        // The return type has to be written out, since a body that only throws would be deduced as
        // void. The bad_alloc comes out of run() as an Error, so that callers need a single catch.
        frame.run([]() -> int { throw std::bad_alloc(); });
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Out of memory.");
        // The frame is used a second time, and the new error still has one entry: nothing is
        // carried over from the first.
        EXPECT_EQ(e.context().size(), 1u);
    }
}

TEST(Errors, ErrorForms)
{
    EXPECT_EQ(messageOf([] { error("Cancelled"); }), "Cancelled");
    EXPECT_EQ(messageOf([] { error("Order must be a multiple of %d", 2); }),
              "Order must be a multiple of 2");
    EXPECT_EQ(messageOf([] { error(Array()); }), "<no error>"); // an empty message passes
    // nargchk returns a message, not an error: 0 is below the range 1 to 2 and 3 is above it. For
    // 2 the result is one that error() lets pass.
    EXPECT_EQ(messageOf([] { error(nargchk(1, 2, 0)); }), "Not enough input arguments.");
    EXPECT_EQ(messageOf([] { error(nargchk(1, 2, 3)); }), "Too many input arguments.");
    EXPECT_EQ(messageOf([] { error(nargchk(1, 2, 2)); }), "<no error>");
    EXPECT_EQ(messageOf([] { required(nullptr, "n"); }), "Undefined function or variable 'n'.");
    const Array one = 1;
    // The count runs up to the last input that is present, gaps included: with inputs 1 and 3
    // given it is 3, not 2.
    EXPECT_EQ(countInputs({&one, nullptr, &one, nullptr, nullptr}), 3);
    EXPECT_EQ(countInputs({nullptr}), 0);
    EXPECT_EQ(valueOr(nullptr, 5).scalar(), 5.0);
    // newArray hands over a raw pointer that the caller owns and has to give to destroyArray.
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
    // From here until the saved state is put back, warnings do not reach the sink, yet lastWarning
    // still records them.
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
    // The report about an output that was never assigned arrives as an ordinary warning, as the
    // last entry expected below shows.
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
    // A new thread starts with warnings enabled, whatever the thread that created it has set.
    std::thread other([&] { otherEnabled = warningState().enabled; });
    // The join comes before the read, so the plain bool needs no lock.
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
    // The pointer serves as a marker: the test only checks that the helper sees the same address
    // and does not read through it.
    const FunctionTable* locals = reinterpret_cast<const FunctionTable*>(&seen);

    HeldMessages held, dropped;
    std::string helperLast;
    bool helperEnabled = true;
    const FunctionTable* helperLocals = nullptr;
    {
        WarningsOff quiet;
        // Taken while warnings are off, so the helper has to start with them off as well.
        const ThreadContext context{warningState(), locals};
        std::thread helper([&] {
            {
                const HelperScope scope(context, held);
                helperEnabled = warningState().enabled;
                helperLocals = currentLocalFunctions();
                warning("while off");
                // Switches warnings on for the helper inside the scope, so the output and the
                // warning that follow are both held, in that order.
                setWarningState({true});
                writeOutput("first line\n");
                warning("shown later");
            }
            {
                // A second scope on the same thread, with a default context and its own store.
                // That store is never given out, so its warning shows up only in lastWarning.
                const HelperScope scope(ThreadContext{}, dropped);
                warning("never shown");
            }
            helperLast = lastWarning();
            warning("after the scopes"); // the helper's own thread goes to the sink again
        });
        // After the join the helper's results can be read and held can be used from this thread.
        helper.join();
    }
    EXPECT_FALSE(helperEnabled);
    EXPECT_EQ(helperLocals, locals);
    EXPECT_EQ(helperLast, "never shown");
    // Up to here only the warning raised outside both scopes has come through. It did so although
    // the caller had warnings off, so leaving the scopes restored the helper's own state.
    EXPECT_EQ(seen, (std::vector<std::string>{"W after the scopes"}));
    seen.clear();

    warning("before");
    // Replays through the caller's sinks, output and warnings in their original order, after what
    // the caller wrote itself. It also moves the caller's lastWarning on from "before" to "shown
    // later".
    held.giveOut();
    EXPECT_EQ(lastWarning(), "shown later");
    setWarningSink(previousWarnings);
    setOutputSink(previousOutput);
    EXPECT_EQ(seen, (std::vector<std::string>{"W before", "O first line\n", "W shown later"}));
}

// Shared-out work: every piece runs once, on this thread or a helper, with the caller's warning
// state; its output, and what it throws on whichever thread, wait in its outcome for the caller
// to give out in order.
TEST(Errors, SharedOutPiecesKeepTheirMessagesAndErrors)
{
    std::vector<std::string> seen;
    const TextSink previousOutput =
        setOutputSink([&](std::string_view t) { seen.push_back(std::string(t)); });
    const std::thread::id caller = std::this_thread::get_id();
    constexpr int kPieces = 40;
    // Each piece writes only to its own element, so these vectors need no lock. The flags are char
    // because vector<bool> packs its elements into shared bytes.
    std::vector<int> runs(kPieces, 0);
    std::vector<std::thread::id> ranOn(kPieces);
    std::vector<char> warningsOn(kPieces, 1);
    std::atomic<bool> helperRan{false};
    std::vector<Outcome> outcomes;
    {
        WarningsOff quiet;
        shareOut(kPieces, 4, outcomes, [&](int i) {
            const auto at = static_cast<std::size_t>(i);
            ++runs[at];
            ranOn[at] = std::this_thread::get_id();
            warningsOn[at] = warningState().enabled;
            // Ends the wait of piece 0 below. That wait is limited to 2000 sleeps of 1 ms, so a
            // run in which no helper starts still finishes and then fails the helperRan check.
            if (ranOn[at] != caller)
                helperRan = true;
            // the caller's first piece waits for a helper, so that helpers surely take some
            for (int wait = 0; i == 0 && !helperRan && wait < 2000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Written before the piece may throw, so the output of failed pieces has to be kept
            // too.
            writeOutput("piece " + std::to_string(i) + "\n");
            // The remainder picks the ending: 0 succeeds, 1 raises a run-time error, 2 throws
            // bad_alloc. Pieces 0, 1 and 2 thus cover all three, and so does each further group of
            // three.
            if (i % 3 == 1)
                error("piece " + std::to_string(i) + " failed");
            if (i % 3 == 2)
                throw std::bad_alloc();
        });
    }
    EXPECT_TRUE(seen.empty()); // held back
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kPieces));
    EXPECT_EQ(runs, std::vector<int>(kPieces, 1));
    EXPECT_EQ(warningsOn, std::vector<char>(kPieces, 0));
    EXPECT_TRUE(helperRan);
    // Turns an outcome into text by throwing its stored exception again. The bad_alloc is still a
    // bad_alloc, since there is no Frame around the piece to convert it.
    const auto raised = [](const Outcome& o) -> std::string {
        try {
            if (o.error)
                std::rethrow_exception(o.error);
        } catch (const Error& e) {
            return e.message();
        } catch (const std::bad_alloc&) {
            return "out of memory";
        }
        return "";
    };
    bool helperFailed = false;
    std::vector<std::string> expected;
    for (int i = 0; i < kPieces; ++i) {
        SCOPED_TRACE(i);
        const Outcome& o = outcomes[static_cast<std::size_t>(i)];
        // The pieces may have finished in any order; giving them out by index is what makes seen
        // match expected.
        o.held.giveOut();
        expected.push_back("piece " + std::to_string(i) + "\n");
        EXPECT_EQ(raised(o), i % 3 == 1   ? "piece " + std::to_string(i) + " failed"
                             : i % 3 == 2 ? "out of memory"
                                          : "");
        // Makes sure that at least one of the failures crossed from a helper thread, and not just
        // from the caller's own pieces.
        helperFailed = helperFailed || (o.error && ranOn[static_cast<std::size_t>(i)] != caller);
    }
    setOutputSink(previousOutput);
    EXPECT_TRUE(helperFailed);
    EXPECT_EQ(seen, expected);
}
