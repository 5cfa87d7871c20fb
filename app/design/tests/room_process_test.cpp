/*
 * Drives the room worker mostly by calling RunPass in the test's own thread, so a pass is over
 * before the checks start; two tests use its real thread. Positions are cubes with made-up
 * responses: a pass prepares, smooths and averages them, then carries out a pending request, whose
 * result is fetched with TakeResult. Numeric calls go through StubCalls, which records them and
 * lets a test replace one by name, to count the work or force an error. Posts and message boxes
 * are caught by fakes that have to exist before the worker runs.
 */
#include "../../shell/tests/FakePoster.h"
#include "../../shell/tests/StubCalls.h"

#include "design/DesignRoomProcess.h"
#include "design/RoomStages.h"
#include "shell/MessageSink.h"
#include "shell/ThreadRegistry.h"
#include "shell/WorkerProgress.h"

#include <numrt/Error.h>
#include <numrt/Numrt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace {

using numrt::Array;
// The fixture gives this id to the worker as its owner, and RoomPoster filters by it, so posts to
// other targets don't show up in the checks.
constexpr CommandTargetId kRoom = 93;

// What the worker posts to the room target.
class RoomPoster : public FakePoster
{
public:
    std::vector<UINT> Posts() { return PostsTo(kRoom); }
};

// Records each box and whether the room lock was held while it showed.
class LockSink : public IMessageSink
{
public:
    // The sink is global, so it is installed for the life of this object and taken out again at
    // its end; otherwise a later box would go to a destroyed object.
    LockSink() { SetMessageSink(this); }
    ~LockSink() { SetMessageSink(nullptr); }
    // The lock is tested in the thread that shows the box, which is the one that could be holding
    // it. The flag stays set once raised, and IDOK stands in for the user's answer.
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        boxes.push_back(text);
        heldWhileShown =
            heldWhileShown || CDesignRoomProcess::RoomProcessLock().IsHeldByCurrentThread();
        return IDOK;
    }
    std::vector<std::string> boxes;
    bool heldWhileShown = false;
};

// A room response per measurement: the direct sound after `delay` samples and two reflections.
CMklArray Position(int rows, int columns, double rate)
{
    // Samples are stored column by column, one column per measurement.
    std::vector<double> x(static_cast<std::size_t>(rows * columns), 0.0);
    for (int c = 0; c < columns; ++c) {
        // The direct sound comes after 1 ms plus 7 samples per column, so the columns differ: at
        // 48000 the delays are 48 and 55 samples. The reflections follow 192 and 533 samples
        // later, and those beyond the last row are left out.
        const int delay = static_cast<int>(rate / 1000) + 7 * c;
        for (const auto& [at, gain] : {std::pair{0, 1.0},
                                       {static_cast<int>(rate / 250), 0.5},
                                       {static_cast<int>(rate / 90), -0.25}})
            if (delay + at < rows)
                x[static_cast<std::size_t>(c * rows + delay + at)] = gain;
        // The tail is added after the taps have been assigned, since the other order would
        // overwrite it there. It starts one sample late, so the direct sound stays exactly 1.
        for (int n = delay + 1; n < rows; ++n) // a diffuse tail
            x[static_cast<std::size_t>(c * rows + n)] +=
                0.01 * std::exp(-(n - delay) / (0.02 * rate)) * std::sin(0.37 * n);
    }
    return CMklArray(rows, columns, x.data(), nullptr);
}

class RoomProcess : public testing::Test
{
protected:
    RoomProcess() { worker->SetOwner(kRoom); }
    // The worker knows a position by its cube's address. The fixture holds a reference in cubes,
    // so the plain pointer returned stays valid for the whole test.
    CPelmCube* Cube(const CMklArray& data, float rate)
    {
        TInstancePtr<CPelmCube> cube(new CPelmCube);
        cube->SetSource(data, rate);
        cubes.push_back(cube);
        return cube.get();
    }

    // Members are destroyed in reverse order. The worker is declared last so that it is released
    // first, while the poster, the sink and the calls it uses still exist.
    RoomPoster poster;
    LockSink sink;
    StubCalls calls;
    std::vector<TInstancePtr<CPelmCube>> cubes;
    TInstancePtr<CDesignRoomProcess> worker{new CDesignRoomProcess(calls)};
};

TEST_F(RoomProcess, PositionsAreAddedAndRemoved)
{
    CPelmCube* a = Cube(Position(4800, 2, 48000), 48000);
    CPelmCube* b = Cube(Position(4800, 2, 48000), 48000);
    // AddPosition returns the position's index from 0. Adding the same cube again gives the index
    // it already has and no second entry.
    EXPECT_EQ(worker->AddPosition(a, 48000), 0);
    EXPECT_EQ(worker->AddPosition(b, 48000), 1);
    EXPECT_EQ(worker->AddPosition(a, 48000), 0) << "already a position";
    // Three measurements don't fit beside positions that have two. The cube is refused with -1 and
    // a box, and the count below stays at 2.
    EXPECT_EQ(worker->AddPosition(Cube(Position(4800, 3, 48000), 48000), 48000), -1);
    EXPECT_EQ(sink.boxes,
              std::vector<std::string>{"A position with incorrect measurement count was added"});
    EXPECT_FALSE(sink.heldWhileShown) << "the box waits for the user outside the lock";
    EXPECT_EQ(worker->AddPosition(nullptr, 48000), -1);
    EXPECT_EQ(worker->GetPositionCount(), 2);

    worker->SetCommand(1);
    worker->RunPass();
    EXPECT_EQ(worker->GetSampleRate(), 48000);
    EXPECT_EQ(worker->GetPositionAnalysis(b).Size(2), 10);
    worker->RemovePosition(b);
    TInstancePtr<CPelmCube> stranger(new CPelmCube);
    // Removing a cube that was not added does nothing, and the count shows that no other position
    // went in its place.
    worker->RemovePosition(stranger.get());
    EXPECT_EQ(worker->GetPositionCount(), 1);
    // An unknown cube gets a 128 x 1 array instead of an empty one, so callers have to test the
    // shape and not just for emptiness.
    const CMklArray none = worker->GetPositionAnalysis(b);
    EXPECT_EQ(none.Size(1), 128) << "no longer a position";
    EXPECT_EQ(none.Size(2), 1);
    worker->RemovePosition(a);
    // Without positions the pass resets the outputs: the rate becomes FLT_MAX, the average gets 20
    // rows, and no scale is written.
    worker->RunPass();
    EXPECT_EQ(worker->GetSampleRate(), FLT_MAX) << "no positions left";
    const CMklArray average = worker->GetAverage();
    EXPECT_EQ(average.Size(1), 20);
    float written = 0;
    worker->WritePositionScales([&](CPelmCube*, float scale) { written += scale; });
    EXPECT_EQ(written, 0.0f);
}

TEST_F(RoomProcess, EveryPositionIsBroughtToTheLowestRealRate)
{
    CPelmCube* p48 = Cube(Position(4800, 2, 48000), 48000);
    CPelmCube* p192 = Cube(Position(19200, 2, 192000), 192000);
    // The fast position goes in alone first, to show that its own rate is used until a slower one
    // arrives.
    worker->AddPosition(p192, 192000);
    worker->SetCommand(1);
    worker->RunPass();
    EXPECT_EQ(worker->GetSampleRate(), 192000) << "the rate as measured, not a default";
    EXPECT_EQ(worker->GetPositionResampled(p192).Size(1), 19200);
    worker->AddPosition(p48, 48000);
    worker->RunPass();
    EXPECT_EQ(worker->GetSampleRate(), 48000);
    // 19200 samples at 192000 become about 4800 at 48000. The resampler may be a sample or two
    // off, while the position already at the target rate keeps its exact length.
    EXPECT_NEAR(worker->GetPositionResampled(p192).Size(1), 4800, 2);
    EXPECT_EQ(worker->GetPositionResampled(p48).Size(1), 4800) << "prepared unchanged";
    // The second input of sresample is the new rate and the third the old one.
    bool resampledTo48k = false;
    for (const auto& r : calls.Named("sresample"))
        resampledTo48k =
            resampledTo48k || (r.inputs[1].scalar() == 48000 && r.inputs[2].scalar() == 192000);
    EXPECT_TRUE(resampledTo48k);

    // A lower rate later: every position comes down with it, also those prepared before.
    CPelmCube* p441 = Cube(Position(4410, 2, 44100), 44100);
    worker->AddPosition(p441, 44100);
    worker->RunPass();
    EXPECT_EQ(worker->GetSampleRate(), 44100);
    // All three positions last 0.1 s, which is 4410 samples at 44100. The analysis then has 8192
    // rows, as 4096 would be too few.
    for (CPelmCube* p : {p48, p192, p441}) {
        EXPECT_NEAR(worker->GetPositionResampled(p).Size(1), 4410, 2);
        EXPECT_EQ(worker->GetPositionAnalysis(p).Size(1), 8192);
    }
    // The rate changed three times, to 192000, 48000 and 44100, with one post for each.
    const auto posts = poster.Posts();
    EXPECT_EQ(std::count(posts.begin(), posts.end(), ID_ROOM_RATE_CHANGED), 3);
}

TEST_F(RoomProcess, TheAnalysisBlock)
{
    CPelmCube* p = Cube(Position(4800, 2, 48000), 48000);
    worker->AddPosition(p, 48000);
    worker->SetLevel(0.5f);
    worker->SetCommand(1);
    worker->RunPass();
    const CMklArray analysis = worker->GetPositionAnalysis(p);
    ASSERT_EQ(analysis.Size(1), 8192) << "2^nextpow2(4800)";
    ASSERT_EQ(analysis.Size(2), 5 * 2) << "[Pp, mag, phase, gd, Xp]";
    // The blocks follow one another with two columns each, so Xp takes columns 9 and 10, and
    // column 10 belongs to the second measurement.
    const CMklArray measured = p->GetArray();
    for (int row : {1, 49, 100, 4800})
        EXPECT_EQ(analysis.GetAt(row, 10).re, measured.GetAt(row, 2).re) << "Xp is the response";
    EXPECT_EQ(analysis.GetAt(5000, 9).re, 0.0) << "padded with zeros";
    // A first position at 48000 brings no rate post, unlike the 192000 in the test above.
    EXPECT_EQ(poster.Posts(), std::vector<UINT>{ID_ROOM_ANALYSED});
    const auto smoothing = calls.Named("preprocess");
    ASSERT_EQ(smoothing.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(smoothing[0].inputs[3].scalar()), 0.5f);
    EXPECT_EQ(smoothing[0].inputs[2].toString(), "cheby");

    // The analysis of a known response: a unit impulse after 5 samples.
    CNumericLockScope numeric;
    // Indexes start at 1, so element 6 is a delay of 5 samples. A pure delay has a flat magnitude
    // of 0 dB, a constant group delay of 5 / 48 = 0.104 ms and a phase that falls in a straight
    // line, so the results can be worked out by hand.
    Array P = numrt::zeros(1000, 1);
    P(6) = Array(1.0);
    const Array block = CDesignRoomProcess::AnalyseRoom(calls, P, P, 48000);
    ASSERT_EQ(block.rows(), 1024);
    ASSERT_EQ(block.cols(), 5);
    for (int row : {1, 300, 1024}) {
        EXPECT_NEAR(block.value(row, 2), 0.0, 1e-9);
        EXPECT_NEAR(block.value(row, 4), 5 / 48.0, 1e-6) << "ms";
    }
    // bin k of 2 nfft points: -360 * 5 k / 2048 degrees
    EXPECT_NEAR(block.value(7, 3), -360.0 * 5 * 7 / 2048, 1e-6);
}

TEST_F(RoomProcess, ALevelChangeSmoothsAgainWithoutPreparing)
{
    CPelmCube* p = Cube(Position(2400, 2, 48000), 48000);
    worker->AddPosition(p, 48000);
    worker->SetCommand(1);
    worker->RunPass();
    // Levels are held between 0 and 1 when they are set, and each of the three new values costs
    // one smoothing in the next pass.
    for (const auto& [level, stored] : {std::pair{-0.5f, 0.0f}, {1.7f, 1.0f}, {0.25f, 0.25f}}) {
        worker->SetLevel(level);
        EXPECT_EQ(worker->GetLevel(), stored);
        worker->RunPass();
    }
    // The costly preparation ran once, in the first pass. The four smoothings are that pass and
    // the three level changes.
    EXPECT_EQ(calls.Named("initpreprocess").size(), 1u);
    EXPECT_EQ(calls.Named("preprocess").size(), 4u);
    worker->RunPass();
    EXPECT_EQ(calls.Named("preprocess").size(), 4u) << "nothing changed, nothing run";
}

TEST_F(RoomProcess, SetCommandRules)
{
    // SetCommand returns the command that was current before the call, also when the new one is
    // not taken up at once.
    EXPECT_EQ(worker->SetCommand(1), 0);
    // 20 is a request: it becomes current, and the 1 before it is kept as the command to go back
    // to.
    EXPECT_EQ(worker->SetCommand(20), 1);
    EXPECT_EQ(worker->GetCommand(), 20);
    EXPECT_EQ(worker->GetCommandToResume(), 1);
    EXPECT_TRUE(worker->IsResultPending());
    // While a request is pending, a chart command doesn't interrupt it. It is noted as the one to
    // resume.
    EXPECT_EQ(worker->SetCommand(1), 20);
    EXPECT_EQ(worker->GetCommand(), 20) << "a pending result stays current";
    EXPECT_EQ(worker->GetCommandToResume(), 1);
    // One request may replace another. The command to resume stays the chart's and doesn't become
    // the replaced request.
    EXPECT_EQ(worker->SetCommand(19), 20);
    EXPECT_EQ(worker->GetCommand(), 19);
    worker->Cancel();
    EXPECT_FALSE(worker->IsResultPending());
    // -2 tells the worker to stop and is final: the 1 that follows is refused.
    EXPECT_EQ(worker->SetCommand(-2), 1) << "the cancelled request was dropped";
    EXPECT_EQ(worker->SetCommand(1), -2);
    EXPECT_EQ(worker->GetCommand(), -2);
}

TEST_F(RoomProcess, ACancelledRequestIsDroppedForTheCommandBeforeIt)
{
    struct Case
    {
        const char* name;
        std::vector<int> commands;
        int after;
    };
    // The last command that isn't a request is what remains after Cancel. Where there was none,
    // that is the idle command 0.
    const Case cases[] = {
        {"calculate after the raw chart", {1, 20}, 1},
        {"preset after a correction group's chart", {2, 19}, 2},
        {"preset replacing calculate", {1, 20, 19}, 1},
        {"a request before any chart", {20}, 0},
        {"no request pending", {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInstancePtr<CDesignRoomProcess> w(new CDesignRoomProcess(calls));
        for (int command : c.commands)
            w->SetCommand(command);
        w->Cancel();
        EXPECT_EQ(w->GetCommand(), c.after);
        // No thread runs here, so the test clears the flag as the worker would on reaching its
        // wait.
        w->ClearCancel(); // the worker reached its wait
        EXPECT_FALSE(w->IsResultPending()) << "the request would block the bar's buttons";
        // SetCommand must return the restored command, and the new request must be accepted as
        // pending.
        EXPECT_TRUE(w->SetCommand(20) == c.after && w->IsResultPending()) << "a new request runs";
    }
    TInstancePtr<CDesignRoomProcess> stopped(new CDesignRoomProcess(calls));
    stopped->SetCommand(-2);
    stopped->Cancel();
    EXPECT_EQ(stopped->GetCommand(), -2) << "a stopping worker stays stopping";
}

TEST_F(RoomProcess, ACancelTakenByTheThreadLeavesNoRequestPending)
{
    StartupGate().SetEvent();
    GetThreadRegistry().Open();
    worker->AddPosition(Cube(Position(2400, 2, 48000), 48000), 48000);
    ASSERT_TRUE(worker->Start());
    // The thread is already running, so it may or may not have begun the request when Cancel
    // arrives. The checks below have to hold in both cases.
    worker->SetCommand(1);
    worker->SetCommand(20);
    worker->Cancel();
    // Polls for up to 7 seconds and ends early once the flag is clear, so a slow machine doesn't
    // fail the test.
    for (int i = 0; i < 700 && worker->IsCancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(worker->IsCancelled()) << "the worker took the cancel";
    EXPECT_FALSE(worker->IsResultPending());
    EXPECT_EQ(worker->GetCommand(), 1);
    // The thread has to be over before the fixture is destroyed, since it still uses the calls and
    // the poster.
    worker->SetCommand(-2);
    for (int i = 0; i < 500 && worker->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(worker->IsRunning());
}

TEST_F(RoomProcess, AnErrorInThePreparationIsPostedAndTheWorkerIdles)
{
    // The run time's own error carries a message, which the worker puts after the name of the
    // stage that failed.
    calls.handlers["initpreprocess"] = [](const std::vector<Array>&) -> std::vector<Array> {
        numrt::error("Not enough data");
    };
    worker->AddPosition(Cube(Position(2400, 2, 48000), 48000), 48000);
    worker->SetCommand(1);
    worker->RunPass();
    EXPECT_EQ(worker->GetErrorText(), "Error in ExecuteInitialise() - Not enough data\n");
    EXPECT_EQ(worker->GetState(), 3);
    CThread& base = *worker;
    EXPECT_EQ(CWorkerProgressReader(base).Read().stage, 3) << "the analysis' own stage";
    // The command drops to 0 after an error. Otherwise the following pass would run into the same
    // error again.
    EXPECT_EQ(worker->GetCommand(), 0);
    const auto posts = poster.Posts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.front(), ID_ROOM_ERROR);
    worker->RunPass();
    EXPECT_TRUE(calls.Named("preprocess").empty()) << "idles with command 0";
}

TEST_F(RoomProcess, AnErrorFromOutsideTheRunTimeIsReportedAsUnknown)
{
    // An exception that isn't the run time's own is caught too, but its message isn't passed on,
    // and the text ends without a line break.
    calls.handlers["initpreprocess"] = [](const std::vector<Array>&) -> std::vector<Array> {
        throw std::runtime_error("not the run time's");
    };
    worker->AddPosition(Cube(Position(2400, 2, 48000), 48000), 48000);
    worker->SetCommand(1);
    worker->RunPass();
    EXPECT_EQ(worker->GetErrorText(), "Error in ExecuteInitialise() - Unknown exception");
    EXPECT_EQ(worker->GetState(), 3);
}

// Looks for the id anywhere among the posts, for tests where other posts may come before or after
// it.
bool Posted(const std::vector<UINT>& posts, UINT id)
{
    return std::find(posts.begin(), posts.end(), id) != posts.end();
}

TEST_F(RoomProcess, TheAnalysisFillsTheAverage)
{
    // 12000 samples are 250 ms, longer than the 200 ms window. The window itself is 9600 samples,
    // and 16384 is the next power of two.
    worker->AddPosition(Cube(Position(12000, 2, 48000), 48000), 48000);
    worker->SetCommand(1);
    worker->RunPass();
    const CMklArray average = worker->GetAverage();
    ASSERT_EQ(average.Size(1), 16384) << "the bins of the 200 ms window";
    double lo = 1e9, hi = -1e9;
    // Every 31st bin is enough to find the spread. A spread above 1 rules out an average that is
    // all zeros or flat.
    for (int k = 1; k <= average.Size(1); k += 31) {
        const double v = average.GetAt(k, 1).re;
        ASSERT_TRUE(std::isfinite(v));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(hi - lo, 1.0) << "the reflections show";
}

TEST_F(RoomProcess, PresetEqualizerFitsThePointCountAndGoesBackToTheCommandBefore)
{
    worker->AddPosition(Cube(Position(12000, 2, 48000), 48000), 48000);
    worker->SetEqPointCount(4);
    worker->SetCommand(1);
    worker->RunPass();
    // Drops the posts of the analysis pass, so what is found later comes from the request.
    poster.Clear();
    worker->SetCommand(kRoomPresetEq);
    // Setting a request puts the state back to 0. This lets a progress display tell a new run from
    // the one that finished before.
    EXPECT_EQ(worker->GetState(), 0);
    worker->RunPass();
    EXPECT_EQ(worker->GetState(), 2) << "finished";
    EXPECT_EQ(worker->GetCommand(), 1);
    EXPECT_FALSE(worker->IsResultPending()) << "the bar's buttons come back";
    EXPECT_TRUE(Posted(poster.Posts(), ID_ROOM_RESULT));
    const RoomRequestResult result = worker->TakeResult();
    EXPECT_EQ(result.command, kRoomPresetEq);
    // One column per band, as many as SetEqPointCount asked for, with the frequency in row 1 and
    // the band-edge ratio in row 2.
    ASSERT_EQ(result.equaliser.Size(1), 3);
    ASSERT_EQ(result.equaliser.Size(2), 4);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_GT(result.equaliser.GetAt(1, c).re, room_stages::kEqLowHz);
        EXPECT_LT(result.equaliser.GetAt(1, c).re, room_stages::kEqHighHz);
        EXPECT_GT(result.equaliser.GetAt(2, c).re, 1.0) << "a band-edge ratio";
    }
    EXPECT_TRUE(result.correction.IsEmpty());
    // TakeResult empties the stored result, so a second reader gets command 0.
    EXPECT_EQ(worker->TakeResult().command, 0) << "taken once";
}

TEST_F(RoomProcess, CalculateRealisesTheRoomsEqualiserOrFitsOne)
{
    for (const bool withEq : {false, true}) {
        SCOPED_TRACE(withEq ? "the room's equaliser" : "none yet");
        TInstancePtr<CDesignRoomProcess> w(new CDesignRoomProcess(calls));
        w->AddPosition(Cube(Position(12000, 2, 48000), 48000), 48000);
        if (withEq) {
            // The bandwidth is passed as the ratio that AlphaOfQ derives from Q, not as Q itself.
            const double f = 50, g = -6, alpha = room_stages::AlphaOfQ(4);
            w->SetEqPointCount(1);
            w->SetEqParameters(CMklArray(1, 1, &f, nullptr), CMklArray(1, 1, &g, nullptr),
                               CMklArray(1, 1, &alpha, nullptr));
        }
        // No chart command came first, so this one pass has to analyse the position and then carry
        // out the request.
        w->SetCommand(kRoomCalculate);
        w->RunPass();
        ASSERT_EQ(w->GetState(), 2) << w->GetErrorText();
        const RoomRequestResult result = w->TakeResult();
        EXPECT_EQ(result.command, kRoomCalculate);
        ASSERT_EQ(result.correction.Size(1), room_stages::kCorrectionTaps);
        // The equaliser comes back just when the worker had to fit one. An empty one means the
        // room's own was used and there is nothing new to store.
        EXPECT_EQ(result.equaliser.IsEmpty(), withEq) << "a fitted equaliser is stored too";
        if (withEq) {
            // The filter's gain at the band's centre is the band's.
            std::complex<double> H = 0;
            // 50 Hz as an angle per sample, about 0.0065. The sum over the taps is the filter's
            // frequency response at that point, whose size in dB is compared with the band's gain.
            const double w0 = 2 * std::numbers::pi * 50 / 48000;
            for (int n = 0; n < room_stages::kCorrectionTaps; ++n)
                H += result.correction.GetAt(n + 1, 1).re * std::polar(1.0, -w0 * n);
            EXPECT_NEAR(20 * std::log10(std::abs(H)), -6.0, 0.2);
        }
    }
}

TEST_F(RoomProcess, ARequestsErrorIsPostedAndLeavesNoResult)
{
    struct Case
    {
        const char* name;
        int command;
        bool positions;
        bool failFit;
        std::string text;
    };
    const Case cases[] = {
        {"no position", kRoomPresetEq, false, false,
         "Error in ExecutePresetEqualiser() - The room has no analysed position to work from\n"},
        {"the fit fails", kRoomPresetEq, true, true,
         "Error in ExecutePresetEqualiser() - Singular matrix\n"},
        {"the correction's fit fails", kRoomCalculate, true, true,
         "Error in ExecuteCorrection() - Singular matrix\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own stub, so a failing fit doesn't carry over into the next one.
        StubCalls stub;
        if (c.failFit)
            stub.handlers["EqSliders"] = [](const std::vector<Array>&) -> std::vector<Array> {
                numrt::error("Singular matrix");
            };
        TInstancePtr<CDesignRoomProcess> w(new CDesignRoomProcess(stub));
        w->SetOwner(kRoom);
        poster.Clear();
        if (c.positions)
            w->AddPosition(Cube(Position(4800, 1, 48000), 48000), 48000);
        // The chart command is set first to show the difference from a cancel: after an error the
        // worker goes to 0 and doesn't resume the 1.
        w->SetCommand(1);
        w->SetCommand(c.command);
        w->RunPass();
        EXPECT_EQ(w->GetErrorText(), c.text);
        EXPECT_EQ(w->GetState(), 3);
        EXPECT_EQ(w->GetCommand(), 0);
        EXPECT_TRUE(Posted(poster.Posts(), ID_ROOM_ERROR));
        EXPECT_FALSE(Posted(poster.Posts(), ID_ROOM_RESULT));
        EXPECT_EQ(w->TakeResult().command, 0);
    }
}

// Cancel while the stage works: it ends without a result, and the command before the request
// is current again.
TEST_F(RoomProcess, ACancelDuringTheStageDropsItsResult)
{
    StubCalls stub;
    CDesignRoomProcess* cancelled = nullptr;
    // Cancels from inside the fit and then lets the real library finish it. The fit itself
    // succeeds, so a missing result can be due to the cancel alone.
    stub.handlers["EqSliders"] = [&](const std::vector<Array>& in) {
        if (cancelled)
            cancelled->Cancel();
        CRindleCalls library;
        return library.Call("EqSliders", 4, in);
    };
    TInstancePtr<CDesignRoomProcess> w(new CDesignRoomProcess(stub));
    w->SetOwner(kRoom);
    w->AddPosition(Cube(Position(4800, 1, 48000), 48000), 48000);
    w->SetCommand(1);
    w->RunPass();
    poster.Clear();
    // Set after the first pass, so the analysis runs undisturbed and the cancel falls in the
    // request.
    cancelled = w.get();
    w->SetCommand(kRoomPresetEq);
    w->RunPass();
    EXPECT_FALSE(Posted(poster.Posts(), ID_ROOM_RESULT));
    EXPECT_EQ(w->TakeResult().command, 0);
    EXPECT_NE(w->GetState(), 2);
    EXPECT_EQ(w->GetCommand(), 1);
    EXPECT_EQ(stub.Named("EqSliders").size(), 1u) << "no further fit once cancelled";
}

TEST_F(RoomProcess, AnalysesOnItsThread)
{
    StartupGate().SetEvent();
    GetThreadRegistry().Open();
    CPelmCube* p = Cube(Position(4800, 2, 48000), 48000);
    worker->AddPosition(p, 48000);
    ASSERT_TRUE(worker->Start());
    worker->SetCommand(1);
    bool analysed = false;
    // Waits up to 30 seconds for the post, as the analysis now runs in another thread and its end
    // can't be known otherwise.
    for (int i = 0; i < 3000 && !analysed; ++i) {
        const auto posts = poster.Posts();
        analysed = std::find(posts.begin(), posts.end(), ID_ROOM_ANALYSED) != posts.end();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(analysed);
    EXPECT_EQ(worker->GetPositionAnalysis(p).Size(2), 10);
    // Stops the thread and waits for its end, so that it doesn't go on using members of the
    // fixture while they are destroyed.
    worker->SetCommand(-2);
    for (int i = 0; i < 500 && worker->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(worker->IsRunning());
}

} // namespace
