// The whole speaker design with Rindle itself, on the worker's own thread.
#include "SpeakerFixture.h"
#include "TriAmpStereo.h"

#include "link/BoxInfo.h"
#include "shell/ThreadRegistry.h"

#include <numrt/Error.h>
#include <testing/WaitFor.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using numrt::Array;

// Rindle itself; keeps the results of gddesire and can cancel the design while it runs.
class WatchedRindle : public CRindleCalls
{
public:
    // Runs on the worker's thread, so each result or error of gddesire is stored under the mutex
    // that the tests take to read it. Other function names pass straight through.
    std::vector<Array> Call(const std::string& name, int nargout,
                            const std::vector<Array>& inputs) override
    {
        // The cancel is raised before the call is forwarded, so it is already pending when the
        // library starts. The flag stays set, so another gddesire would be cancelled too until the
        // test clears it.
        if (name == "gddesire" && cancelDuringDesign.load() && worker)
            worker->Cancel();
        try {
            std::vector<Array> r = CRindleCalls::Call(name, nargout, inputs);
            if (name == "gddesire") {
                std::lock_guard lock(mutex);
                designs.push_back(r);
            }
            return r;
        } catch (const numrt::Error& e) {
            if (name == "gddesire") {
                std::lock_guard lock(mutex);
                designErrors.push_back(e.message());
            }
            // Rethrown so that the worker meets the library's error just as it would without this
            // class in between.
            throw;
        }
    }

    // Atomic because the test sets it while the worker's thread may be reading it.
    std::atomic<bool> cancelDuringDesign{false};
    // Not owned: the fixture's instance pointer holds the worker, and its constructor fills this
    // in before a test calls Start().
    CDesignSpkrProcess* worker = nullptr;
    std::mutex mutex;
    std::vector<std::vector<Array>> designs;
    std::vector<std::string> designErrors;
};

// The constructor leaves a fully configured worker that is not yet running. Each test calls
// Start() and then sends the command for the stage it wants.
class SpeakerDesign : public testing::Test
{
protected:
    static constexpr CommandTargetId kOwner = 92;
    static constexpr int kDesignType = 2;

    SpeakerDesign()
    {
        StartupGate().SetEvent();
        GetThreadRegistry().Open();
        calls.worker = worker.get();
        // Fills lengths and crossoverLength, which start at zero. The full design test later holds
        // the designed filters against lengths.
        box.SetMaxSEQLengths(kDesignType, 48000, lengths, &crossoverLength);
        // A new design's parameters.
        worker->SetOwner(kOwner);
        // The 3 here recurs in lengths[3], the crossover rows, the marked corrections and the
        // column arithmetic of the tests, so they have to change together.
        worker->SetDriverCount(3);
        worker->SetSampleRate(48000);
        worker->SetMaxDelay(3);
        worker->SetGDTol(0.5f);
        worker->SetMagTol(0.2f);
        worker->SetMaxOffset(0.2f);
        worker->SetMeasureWindow(5, 20);
        worker->SetCrossoverData(Row({300, 3000}), Row({1, 1}));
        worker->SetCrossoverMethod("lin");
        worker->SetLimitData(Row({20, 200, 20000}), Row({3, 6}), Row({12, 12}));
        worker->SetLmtSmooth(0.5f);
        worker->SetMeasSmooth(1);
        worker->SetStepResponseCorr(1);
        worker->SetOptMethod(1);
        // Takes the same box and design type that filled lengths above, so that the tests and the
        // worker go by the same limits.
        worker->UpdateFilterLengths(box, kDesignType);
        for (int s = 0; s < triamp::kSpeakers; ++s) {
            const std::vector<double> x = triamp::Speaker(s);
            measured.push_back(CMklArray(triamp::kSamples, triamp::kWays, x.data(), nullptr));
            // Indices count from 0 but the ids from 1, so speaker 0 has id 1. The corrections
            // added below have ids from 10 and name their measurement by its id as the second
            // text.
            EXPECT_EQ(worker->AddSpeaker(Cube(measured.back()), kSpeakerMeasurement, 48000, 1.0,
                                         SpeakerSource{IdText(s + 1), "", 0, 0, 0}),
                      s);
        }
        // The corrections of an earlier design of the same measurements.
        for (int s = 0; s < triamp::kSpeakers; ++s)
            worker->AddSpeaker(Cube(Marked(0, 3, 256)), kSpeakerCorrection, 48000, 1.0,
                               SpeakerSource{IdText(10 + s), IdText(s + 1), 0, 0, 0});
    }
    ~SpeakerDesign() override
    {
        // The worker's thread uses calls and the other members, so it has to end here, before they
        // are destroyed.
        worker->SetCommand(-2);
        WaitFor([&] { return !worker->IsRunning(); });
    }
    CPelmCube* Cube(const CMklArray& data)
    {
        TInstancePtr<CPelmCube> cube(new CPelmCube);
        cube->SetSource(data, 48000);
        // The list keeps a reference for the fixture's lifetime, so the raw pointer returned stays
        // valid after the local one is gone.
        cubes.push_back(cube);
        return cube.get();
    }
    // The design under ASan takes most of a minute; the limit only ends a hung run.
    template <class F> static bool WaitFor(F done)
    {
        return sorvan::testing::WaitFor(done, 240 * 1000, 20);
    }
    bool Posted(UINT id)
    {
        // Searches one copy, so begin and end belong to the same sequence even if the worker posts
        // meanwhile.
        const auto posts = poster.Posts();
        return std::find(posts.begin(), posts.end(), id) != posts.end();
    }

    // Declared before the worker, as calls is, so that both exist when it is constructed and are
    // still there when its pointer is released.
    Poster poster{kOwner};
    Sink sink;
    WatchedRindle calls;
    CBoxInfo box;
    int lengths[3] = {0, 0, 0};
    int crossoverLength = 0;
    std::vector<CMklArray> measured;
    std::vector<TInstancePtr<CPelmCube>> cubes;
    TInstancePtr<CDesignSpkrProcess> worker{new CDesignSpkrProcess(calls)};
};

TEST_F(SpeakerDesign, AFullDesignPostsEachStageAndDesignsEverySpeakersFilters)
{
    ASSERT_TRUE(worker->Start());
    worker->SetCommand(4); // the limits chart
    // Waiting for the error post as well ends the wait at once when a stage fails, instead of
    // running to the time limit.
    ASSERT_TRUE(WaitFor([&] { return Posted(ID_DESIGN_TARGET) || Posted(ID_DESIGN_ERROR); }));
    worker->SetCommand(6); // the correction wizard's calculation
    ASSERT_TRUE(WaitFor([&] {
        return Posted(ID_DESIGN_CORRECTION_DISPLAY) || Posted(ID_DESIGN_ERROR);
    })) << worker->GetErrorText();
    ASSERT_TRUE(WaitFor([&] { return worker->GetLevel() == 4; }));
    // Comparing the whole list checks the order and also that command 6 does not post the first
    // three stages again.
    EXPECT_EQ(poster.Posts(),
              (std::vector<UINT>{ID_DESIGN_CROSSOVERS, ID_DESIGN_DISPLAY, ID_DESIGN_TARGET,
                                 ID_DESIGN_CORRECTIONS, ID_DESIGN_CORRECTION_DISPLAY}))
        << worker->GetErrorText();
    EXPECT_EQ(worker->GetStatus(), 3);
    EXPECT_TRUE(sink.boxes.empty());

    std::lock_guard lock(calls.mutex);
    // One call designs both speakers together, which is why the columns below are picked by
    // speaker.
    ASSERT_EQ(calls.designs.size(), 1u);
    const std::vector<Array>& r = calls.designs[0];
    for (int s = 0; s < triamp::kSpeakers; ++s) {
        SCOPED_TRACE(s);
        const CMklArray correction = worker->GetSpeakerCorrection(s);
        ASSERT_EQ(correction.Size(2), 3);
        // The device's filter lengths: each driver's filter ends within its own length.
        const int longest = std::max({lengths[0], lengths[1], lengths[2]});
        ASSERT_EQ(correction.Size(1), longest);
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(j);
            ASSERT_GT(lengths[j], 0);
            double beyond = 0;
            // Rows count from 0 here, so lengths[j] is the first row past the filter. For the
            // longest driver the loop is empty and beyond stays 0.
            for (int row = lengths[j]; row < longest; ++row)
                beyond = std::max(beyond, std::fabs(At(correction, row, j)));
            EXPECT_EQ(beyond, 0.0);
        }
        // At counts from 0 and value from 1: for speaker 1 and driver 2, column 2 of its
        // correction is column 3 * 1 + 2 + 1 = 6 of the result.
        for (int j = 0; j < 3; ++j) // the speaker's own block of the designed filters
            for (int row : {1, 50, 200})
                EXPECT_EQ(At(correction, row - 1, j), r[0].value(row, 3 * s + j + 1));
        // Samples to milliseconds: 48 samples would give 1 ms. The one value serves every speaker,
        // hence the equality checked after the loop.
        EXPECT_FLOAT_EQ(worker->GetSpeakerActDelay(s),
                        static_cast<float>(r[5].value(1) * 1000 / 48000));
        EXPECT_FLOAT_EQ(worker->GetSpeakerCorrectionScale(s),
                        static_cast<float>(r[7].value(s + 1)));
        EXPECT_EQ(worker->GetSpeakerDisplay(s).Size(2), 6 * 4);
    }
    EXPECT_EQ(worker->GetSpeakerActDelay(0), worker->GetSpeakerActDelay(1));
    // The corrections of the earlier design now show the new filters.
    const CMklArray shown = worker->GetSpeakerDisplay(2);
    // Index 2 is the first correction, added after the measurements. It belongs to speaker 0, so
    // its first sample must be that of the first designed column, not the marked data it was added
    // with.
    ASSERT_EQ(shown.Size(2), 6 * 4);
    EXPECT_EQ(At(shown, 0, 0), r[0].value(1, 1));
}

TEST_F(SpeakerDesign, EveryDriverKeepsItsIdentityThroughTheAlignment)
{
    ASSERT_TRUE(worker->Start());
    worker->SetCommand(2);
    ASSERT_TRUE(WaitFor([&] { return Posted(ID_DESIGN_DISPLAY) || Posted(ID_DESIGN_ERROR); }));
    ASSERT_FALSE(Posted(ID_DESIGN_ERROR)) << worker->GetErrorText();
    for (int s = 0; s < triamp::kSpeakers; ++s) {
        SCOPED_TRACE(s);
        const CMklArray display = worker->GetSpeakerDisplay(s);
        ASSERT_EQ(display.Size(2), 24);
        const int rows = display.Size(1);
        // Set by driver 0 and then required of the others: if its peak moves from 100 to 130, a
        // peak at 104 must end at 134.
        int shift = 0;
        for (int j = 0; j < 3; ++j) {
            // The loudest sample of each driver, before and after the alignment (view 5 of the
            // display holds the aligned responses).
            int before = 0, after = 0;
            for (int n = 0; n < triamp::kSamples; ++n)
                if (std::fabs(At(measured[s], n, j)) > std::fabs(At(measured[s], before, j)))
                    before = n;
            // Each view has four columns, so view 5 starts at column 20 and its drivers are in 20
            // to 22. The strict comparison keeps the first of equal peaks, as in the search above.
            for (int n = 0; n < rows; ++n)
                if (std::fabs(At(display, n, 20 + j)) > std::fabs(At(display, after, 20 + j)))
                    after = n;
            if (j == 0)
                shift = after - before;
            EXPECT_EQ(after - before, shift) << "driver " << j << " moves with its speaker";
            // Compares the signed sample, so a change of gain or polarity fails as well as a swap
            // of drivers with different peaks.
            EXPECT_DOUBLE_EQ(At(display, after, 20 + j), At(measured[s], before, j))
                << "driver " << j << " is still driver " << j;
        }
    }
}

TEST_F(SpeakerDesign, ACancelDuringGddesireGivesNoCorrectionsAndNoError)
{
    ASSERT_TRUE(worker->Start());
    worker->SetCommand(4);
    ASSERT_TRUE(WaitFor([&] { return Posted(ID_DESIGN_TARGET) || Posted(ID_DESIGN_ERROR); }));
    // Set only once the target stage is done, so that the cancel falls in the run of command 6.
    calls.cancelDuringDesign = true;
    worker->SetCommand(6);
    ASSERT_TRUE(WaitFor([&] {
        // Held only for each check; keeping it through the wait would block the worker when it
        // comes to record its result.
        std::lock_guard lock(calls.mutex);
        return !calls.designErrors.empty() || !calls.designs.empty();
    }));
    // The cancel must have been used up before the next command, or it could stop that run too.
    ASSERT_TRUE(WaitFor([&] { return worker->GetLevel() == 4 && !worker->IsCancelPending(); }));
    {
        std::lock_guard lock(calls.mutex);
        ASSERT_EQ(calls.designErrors.size(), 1u) << "the library stopped on the cancel";
        EXPECT_EQ(calls.designErrors[0].substr(0, 9), "Cancelled");
    }
    // A post that should not come cannot be waited for, so a late one is given some time to show
    // up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(Posted(ID_DESIGN_CORRECTIONS));
    EXPECT_FALSE(Posted(ID_DESIGN_ERROR)) << worker->GetErrorText();
    EXPECT_NE(worker->GetStatus(), 4);
    EXPECT_TRUE(worker->GetSpeakerCorrection(0).IsEmpty());
    // The next design runs again in full.
    calls.cancelDuringDesign = false;
    // Drops the posts of the cancelled run, so that only the new run can end the wait below.
    poster.Clear();
    // Command 4 is not repeated: the worker is still at level 4, and the design goes on from
    // there.
    worker->SetCommand(6);
    ASSERT_TRUE(WaitFor([&] { return Posted(ID_DESIGN_CORRECTIONS) || Posted(ID_DESIGN_ERROR); }));
    EXPECT_TRUE(Posted(ID_DESIGN_CORRECTIONS)) << worker->GetErrorText();
}

} // namespace
