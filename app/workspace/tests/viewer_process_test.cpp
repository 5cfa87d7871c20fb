/*
 * Checks the background worker that smooths responses, works out normalisation scales and fits
 * equaliser bands for a viewer. A test queues work with AddRequest, runs it on its own thread with
 * RunPass and collects the outcome by the returned key. Stub handlers replace the numeric
 * functions and keep their inputs, so a test can see both what was asked for and how the answers
 * were turned into results. The worker's notices to its owner are recorded as posts, whose order
 * and number are part of what is checked. The last test uses no stubs and lets the worker run on
 * its own thread.
 */
#include "../../shell/tests/FakePoster.h"
#include "../../shell/tests/StubCalls.h"

#include "shell/MatrixConvert.h"
#include "shell/ThreadRegistry.h"
#include "workspace/TavoViewerProcess.h"

#include "common/InstancePtr.h"

#include <numrt/Error.h>
#include <numrt/Numrt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

using numrt::Array;
constexpr CommandTargetId kViewer = 55;

// What the worker posts to the viewer target.
class Poster : public FakePoster
{
public:
    std::vector<UINT> Posts() { return PostsTo(kViewer); }
};

CMklArray Column(const std::vector<double>& values)
{
    return CMklArray(static_cast<int>(values.size()), 1, values.data(), nullptr);
}

CMklArray Impulse(int length, int at, double value = 1.0)
{
    std::vector<double> x(static_cast<std::size_t>(length), 0.0);
    x[static_cast<std::size_t>(at)] = value;
    return Column(x);
}

// Takes rows and columns from 0, while GetAt counts from 1, and returns the real part alone.
double At(const CMklArray& a, int row, int col)
{
    return a.GetAt(row + 1, col + 1).re;
}

// The worker is built from `calls`, so `calls` is declared before it: it exists when the worker is
// made and is destroyed after the worker pointer.
class ViewerTest : public testing::Test
{
protected:
    ViewerTest()
    {
        // initpreprocess and preprocess hand the response through, so the faces are those of
        // the request's own response.
        calls.handlers["initpreprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], Array(7.0), Array()};
        };
        calls.handlers["preprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0]};
        };
        worker->SetOwner(kViewer);
        worker->CThread::SetCommand(1);
    }
    // Queues a smoothing and returns its key. The zeros fill the places where an equaliser fit
    // passes its limits and other settings.
    std::uint16_t Smooth(const CMklArray& x, float rate = 48000, float smoothing = 0.5f)
    {
        return worker->AddRequest(&x, rate, smoothing, kViewerSmooth, 0, 0, 0, 0, 0, 0, 1);
    }

    Poster poster;
    StubCalls calls;
    TInstancePtr<CTavoViewerProcess> worker{new CTavoViewerProcess(calls)};
};

TEST_F(ViewerTest, FacesOfASmoothedResponse)
{
    const struct
    {
        int samples;
        // The length grows to the next power of two, with 4096 as the least: 300 gives 4096 and
        // 10000 gives 16384. The pair 4096 and 4097 checks both sides of the step, since an exact
        // power must not be doubled.
        int nfft;
    } cases[] = {{10000, 16384}, {300, 4096}, {4096, 4096}, {4097, 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const std::uint16_t key = Smooth(Impulse(c.samples, 3));
        worker->RunPass();
        CMklArray response, faces;
        ASSERT_TRUE(worker->GetSmoothResult(key, &response, &faces));
        ASSERT_EQ(faces.Size(1), c.nfft);
        ASSERT_EQ(faces.Size(2), 6) << "[x, step, magnitude, phase, group delay, x]";
        EXPECT_EQ(At(faces, 3, 0), 1.0);
        // The impulse sits at row 3, so its running sum is still 0 at row 2 and stays 1 from row 3
        // to the last row.
        EXPECT_EQ(At(faces, 2, 1), 0.0);
        EXPECT_EQ(At(faces, 3, 1), 1.0) << "step = cumulative sum";
        EXPECT_EQ(At(faces, c.nfft - 1, 1), 1.0);
        for (int row : {0, c.nfft / 3, c.nfft - 1}) {
            EXPECT_NEAR(At(faces, row, 2), 0.0, 1e-9) << "a unit impulse is 0 dB";
            EXPECT_NEAR(At(faces, row, 4), 3 / 48.0, 1e-6) << "3 samples at 48 kHz in ms";
        }
        // phase of a 3-sample delay at bin k of 2 nfft points: -360 * 3 k / (2 nfft) degrees
        const int k = 10;
        // Row k - 1 holds bin k, so the table begins at bin 1 and leaves out 0 Hz. For 4096 rows
        // and k = 10 the expected phase is -360 * 30 / 8192, about -1.32 degrees.
        EXPECT_NEAR(At(faces, k - 1, 3), -360.0 * 3 * k / (2.0 * c.nfft), 1e-6);
        EXPECT_EQ(At(faces, 3, 5), 1.0);
        EXPECT_FALSE(worker->GetSmoothResult(key, &response, &faces)) << "collected once";
    }
}

TEST_F(ViewerTest, GroupDelayIsZeroWhereTheResponseIsQuiet)
{
    // A difference of two samples: its magnitude 2 sin(w/2) falls far below the peak near 0 Hz.
    std::vector<double> x(300, 0.0);
    x[0] = 1;
    x[1] = -1;
    const std::uint16_t key = Smooth(Column(x), 48000);
    worker->RunPass();
    CMklArray faces;
    ASSERT_TRUE(worker->GetSmoothResult(key, nullptr, &faces));
    const int nfft = 4096;
    double peak = -1e9;
    for (int r = 0; r < nfft; ++r)
        peak = std::max(peak, At(faces, r, 2));
    int zeroed = 0;
    for (int r = 0; r < nfft; ++r) {
        // Delay is set to 0 more than 30 dB below the peak. The peak is close to 2, so rows with
        // sin(w/2) under about 0.0316 are quiet; with w/2 = pi * k / 8192 that is about the first
        // 82 rows, well inside the bounds of 10 and 200 checked at the end.
        if (At(faces, r, 2) < peak - 30) {
            EXPECT_EQ(At(faces, r, 4), 0.0) << r;
            ++zeroed;
        } else if (r > 0 && r < nfft - 1) {
            // The difference of two neighbouring samples is symmetric about their midpoint, which
            // gives a constant delay of half a sample, about 0.0104 ms at 48 kHz.
            EXPECT_NEAR(At(faces, r, 4), 0.5 / 48.0, 1e-6) << r;
        }
    }
    EXPECT_GT(zeroed, 10);
    EXPECT_LT(zeroed, 200);
}

TEST_F(ViewerTest, SmoothingChangedTwiceDuringASmoothingGivesOneResultWithTheLastValue)
{
    std::uint16_t key = 0;
    int calls_ = 0;
    // The handler holds `key` by reference because it is installed before the request exists.
    // Smooth assigns the key before RunPass can call the handler, so the changes reach the right
    // request.
    calls.handlers["preprocess"] = [&](const std::vector<Array>& in) {
        if (++calls_ == 1) { // the user moves the slider twice while the first smoothing runs
            worker->ChangeSmoothing(key, 0.25f);
            worker->ChangeSmoothing(key, 0.75f);
        }
        // Scaling by the smoothing input makes the result show which value was used: a unit
        // impulse comes back as 0.75 if the last change won.
        return std::vector<Array>{in[0] * in[3]};
    };
    key = Smooth(Impulse(300, 0), 48000, 0.5f);
    worker->RunPass();
    CMklArray response;
    EXPECT_FALSE(worker->GetSmoothResult(key, &response, nullptr)) << "the first result dropped";
    // State 1 means that the first stage is done and kept. That is why the second pass repeats
    // preprocess alone and initpreprocess is called once in total.
    EXPECT_EQ(worker->GetState(key), 1);
    worker->RunPass();
    ASSERT_TRUE(worker->GetSmoothResult(key, &response, nullptr));
    EXPECT_FLOAT_EQ(At(response, 0, 0), 0.75f);
    const auto smoothings = calls.Named("preprocess");
    ASSERT_EQ(smoothings.size(), 2u);
    EXPECT_FLOAT_EQ(smoothings[0].inputs[3].scalar(), 0.5f);
    EXPECT_FLOAT_EQ(smoothings[1].inputs[3].scalar(), 0.75f);
    EXPECT_EQ(calls.Named("initpreprocess").size(), 1u);
    // Two smoothings ran but one notice was posted: the dropped result is not announced.
    EXPECT_EQ(poster.Posts(), (std::vector<UINT>{ID_VIEWER_SMOOTHED}));
}

TEST_F(ViewerTest, AFailedStageIsRetriedOnTheNextPass)
{
    const struct
    {
        const char* failing;
        const char* error;
    } cases[] = {
        {"initpreprocess", "Error in InitPreprocess() - Not enough input data\n"},
        {"preprocess", "Error in Smooth() - Not enough input data\n"},
    };
    for (const auto& [failing, error] : cases) {
        SCOPED_TRACE(failing);
        int left = 1;
        // A copy of the working handler is kept because the entry is replaced on the next line.
        // The replacement fails once, then passes its input on to the copy, which is put back at
        // the end so that the next case starts with one failing stage.
        auto passThrough = calls.handlers[failing];
        calls.handlers[failing] = [&, passThrough](const std::vector<Array>& in) {
            if (left-- > 0)
                numrt::error("Not enough input data");
            return passThrough(in);
        };
        const std::uint16_t key = Smooth(Impulse(300, 0));
        worker->RunPass();
        // A failure in the first stage leaves the request at 0, so both stages run again. A
        // failure in the second leaves it at 1 with the first stage's work kept.
        EXPECT_EQ(worker->GetState(key), std::string(failing) == "initpreprocess" ? 0 : 1);
        EXPECT_FALSE(worker->GetSmoothResult(key, nullptr, nullptr));
        EXPECT_EQ(worker->GetErrorText(), error) << "the failure is reported, not swallowed";
        worker->RunPass();
        EXPECT_TRUE(worker->GetSmoothResult(key, nullptr, nullptr));
        // The error text belongs to the latest pass, so a pass that succeeds empties it.
        EXPECT_EQ(worker->GetErrorText(), "");
        calls.handlers[failing] = passThrough;
    }
}

TEST_F(ViewerTest, ResultsAreCollectedOnceExceptTheNormalisation)
{
    calls.handlers["fextents"] = [](const std::vector<Array>&) {
        return std::vector<Array>{numrt::row({20, 20000})};
    };
    calls.handlers["pnorm"] = [](const std::vector<Array>& in) {
        return std::vector<Array>{in[0], numrt::row({1, 7})};
    };
    // The stub answers in the order gain, centre, width, while GetEqResult hands out centre, gain,
    // q. The distinct values -3, 1000 and 1 would show a mix-up.
    calls.handlers["EqSliders"] = [](const std::vector<Array>&) {
        return std::vector<Array>{numrt::column({-3}), numrt::column({1000}), numrt::column({1}),
                                  Array()};
    };
    const CMklArray group(Impulse(300, 0));
    const std::uint16_t norm =
        worker->AddRequest(&group, 48000, 0, kViewerNormalise, 0, 0, 0, 0, 0, 0, 1);
    const std::uint16_t eq =
        worker->AddRequest(&group, 96000, 0, kViewerEqFit, 20, 20000, 5, 6, 12, 1, 0);
    const std::uint16_t smooth = Smooth(group);
    worker->RunPass();
    // The requests were queued as normalise, fit, smooth, yet the smoothing is announced first: a
    // pass works by kind and not by key.
    EXPECT_EQ(poster.Posts(),
              (std::vector<UINT>{ID_VIEWER_SMOOTHED, ID_VIEWER_NORMALISED, ID_VIEWER_EQ_FITTED}));
    float scale = 0;
    ASSERT_TRUE(worker->GetNormResult(norm, &scale));
    // The stub's magnitudes 1 and 7 give sqrt((1 + 49) / 2) = 5.
    EXPECT_FLOAT_EQ(scale, 5.0f) << "root mean square of 1 and 7";
    EXPECT_TRUE(worker->GetNormResult(norm, &scale)) << "read again";
    // A null target makes the call fail even though the result is still there. GetSmoothResult
    // differs: it takes null for outputs that are not wanted.
    EXPECT_FALSE(worker->GetNormResult(norm, nullptr));

    CMklArray f, g, q;
    ASSERT_TRUE(worker->GetEqResult(eq, &f, &g, &q));
    EXPECT_EQ(At(f, 0, 0), 2000.0) << "centres doubled back at 96 kHz";
    EXPECT_EQ(At(g, 0, 0), -3.0);
    // The stub's width of 1 is converted to a q of about 1.618 and not passed on as it is.
    EXPECT_NEAR(At(q, 0, 0), (std::sqrt(5.0) + 1) / 2, 1e-12);
    EXPECT_FALSE(worker->GetEqResult(eq, &f, &g, &q));
    EXPECT_TRUE(worker->GetSmoothResult(smooth, nullptr, nullptr));
    EXPECT_FALSE(worker->GetSmoothResult(smooth, nullptr, nullptr));

    const auto fits = calls.Named("EqSliders");
    ASSERT_EQ(fits.size(), 1u);
    // At 96 kHz the fit works on halved frequencies: the limits 20 and 20000 go in as 10 and
    // 10000, which is why the stub's centre of 1000 is reported as 2000.
    EXPECT_EQ(fits[0].inputs[3].scalar(), 10.0);
    EXPECT_EQ(fits[0].inputs[4].scalar(), 10000.0);
    EXPECT_EQ(fits[0].inputs[7].toString(), "paraeq;time");
    const auto norms = calls.Named("pnorm");
    ASSERT_EQ(norms.size(), 1u);
    EXPECT_EQ(norms[0].inputs[1].toString(), "logfreq;nonorm");
    worker->RunPass();
    EXPECT_EQ(calls.Named("pnorm").size(), 1u) << "finished requests are not worked again";
}

TEST_F(ViewerTest, EqOptionsFollowTheFlags)
{
    calls.handlers["EqSliders"] = [](const std::vector<Array>&) {
        return std::vector<Array>{numrt::column({0}), numrt::column({100}), numrt::column({2}),
                                  Array()};
    };
    const CMklArray x(Impulse(64, 0));
    worker->AddRequest(&x, 48000, 0, kViewerEqFit, 20, 20000, 5, 6, 12, 0, 1);
    worker->RunPass();
    const auto fits = calls.Named("EqSliders");
    ASSERT_EQ(fits.size(), 1u);
    // The last two arguments are 0 and 1 here and 1 and 0 in the test before, which gave
    // "paraeq;time". Both change together, so the two tests fix the option text of each pair and
    // not the effect of one flag by itself.
    EXPECT_EQ(fits[0].inputs[7].toString(), "paraeq;experimental;common;time");
    EXPECT_EQ(fits[0].inputs[3].scalar(), 20.0) << "48 kHz limits unchanged";
}

TEST_F(ViewerTest, KeysOfLiveRequestsStayDistinctAndAreNeverZero)
{
    const CMklArray x(Impulse(8, 0));
    EXPECT_EQ(Smooth(x), 1);
    EXPECT_EQ(Smooth(x), 2);
    // Moves the counter next to the end of the 16-bit range, so the wrap is reached without
    // queuing tens of thousands of requests. None of the requests has been collected, so keys 1
    // and 2 are still taken.
    worker->SetLastKey(65534);
    EXPECT_EQ(Smooth(x), 65535);
    EXPECT_EQ(Smooth(x), 3) << "past 65535: skips 0 and the live keys 1 and 2";
}

TEST(ViewerWorker, SmoothsWithRindleOnItsThread)
{
    StartupGate().SetEvent();
    GetThreadRegistry().Open();
    Poster poster;
    TInstancePtr<CTavoViewerProcess> worker(new CTavoViewerProcess);
    worker->SetOwner(kViewer);
    worker->CThread::SetCommand(1);
    ASSERT_TRUE(worker->Start());
    // A decaying resonance measured at 48 kHz.
    std::vector<double> x(2048, 0.0);
    for (int n = 0; n < 2048; ++n)
        x[static_cast<std::size_t>(n)] = std::pow(0.99, n) * std::cos(0.05 * n);
    const CMklArray response = Column(x);
    const std::uint16_t smooth =
        worker->AddRequest(&response, 48000, 0.5f, kViewerSmooth, 0, 0, 0, 0, 0, 0, 1);
    CMklArray faces;
    bool done = false;
    // Waits up to about 10 seconds (1000 tries of 10 ms). A smoothing can be collected once, so
    // the loop must end at the first success; another call would return false and lose `done`.
    for (int i = 0; i < 1000 && !done; ++i) {
        done = worker->GetSmoothResult(smooth, nullptr, &faces);
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(faces.Size(2), 6);
    EXPECT_EQ(faces.Size(1) % 4096, 0);
    worker->Stop(TRUE);
    // The end of the thread is awaited by polling for up to about 5 seconds. The posts are read
    // after that, when the smoothing's notice has had its time to arrive.
    for (int i = 0; i < 500 && worker->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(worker->IsRunning());
    const auto posts = poster.Posts();
    EXPECT_NE(std::find(posts.begin(), posts.end(), ID_VIEWER_SMOOTHED), posts.end());
}

} // namespace
