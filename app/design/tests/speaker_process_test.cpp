/*
 * Drives the speaker design worker by hand, one RunPass at a time, and checks which calculation
 * stages ran, what was posted and what state was left. Most tests settle the worker at a level or
 * run a first pass, change an input through a setter, ask for a level with SetCommand and run
 * another pass. Library calls are recorded, and a test can swap their handlers to raise an error
 * or to cancel in the middle of a design. The last test calls the static BuildDisplay directly and
 * checks its columns against impulses with known delays.
 */
#include "SpeakerFixture.h"

#include "link/BoxInfo.h"
#include "shell/WorkerProgress.h"

#include <numrt/Error.h>

#include <functional>
#include <stdexcept>

namespace {

using numrt::Array;
using Stages = std::vector<std::string>;

// Starts a test with three speakers: indexes 0 and 1 are measurements, index 2 is a correction for
// the first of them. Tests rely on this order when they ask for a speaker by index or count
// columns. Adding speakers leaves dirty bits behind, so a test that expects GetDirty() to be 0
// must run a pass first.
class SpeakerProcess : public SpeakerFixture
{
protected:
    SpeakerProcess()
    {
        AddMeasurement(1);
        AddMeasurement(2);
        AddCorrection(3, 1);
    }
};

// Each row settles the worker, makes one change and runs one pass at the row's level, so the
// stages recorded are due to that change alone. All rows share one worker, and what an earlier row
// has set stays set for the later ones.
TEST_F(SpeakerProcess, SettersMarkDirtyBitsAndTheLevelsRunTheirStages)
{
    int n = 0; // every setter call brings a new value
    const CMklArray slopes = Row({1, 1});
    // Each entry holds the exact mask GetDirty() must show after the call. Masks combine:
    // SetMaxOffset gives 0x44, the 0x04 of SetMeasSmooth plus the 0x40 of SetMaxDelay. At level 2
    // it therefore runs smooth and rescale, while SetMaxDelay alone runs nothing there.
    const struct Setter
    {
        const char* name;
        std::function<void()> set;
        unsigned dirty;
    } setters[] = {
        {"SetMeasureWindow", [&] { worker->SetMeasureWindow(1, 150.0f + ++n); }, 0x10},
        {"SetMeasSmooth", [&] { worker->SetMeasSmooth(0.1f * (++n % 9)); }, 0x04},
        {"SetCrossoverData",
         [&] {
             worker->SetCrossoverData(Row({300.0 + ++n, 3000}), slopes);
         },
         0x01},
        {"SetCrossoverMethod", [&] { worker->SetCrossoverMethod("lin"); }, 0x01},
        {"SetLimitData",
         [&] {
             worker->SetLimitData(Row({20, 200, 20000}), Row({3, 6.0 + ++n}), Row({12, 12}));
         },
         0x02},
        {"SetLmtSmooth", [&] { worker->SetLmtSmooth(0.01f * ++n); }, 0x02},
        {"SetMinphaseSmooth", [&] { worker->SetMinphaseSmooth(++n % 2); }, 0x20},
        {"SetMaxOffset", [&] { worker->SetMaxOffset(0.01f * ++n); }, 0x44},
        {"SetMaxDelay", [&] { worker->SetMaxDelay(1.0f + ++n); }, 0x40},
        {"SetOptMethod", [&] { worker->SetOptMethod(1); }, 0x40},
        {"SetStepResponseCorr", [&] { worker->SetStepResponseCorr(1); }, 0x00},
        {"SetSpeakerScale", [&] { worker->SetSpeakerScale(0, 1.0f + ++n); }, 0x82},
        {"AddSpeaker", [&] { AddMeasurement(100 + ++n); }, 0x08},
        {"SetAutoScale", [&] { worker->SetAutoScale(2); }, 0x80},
        {"SetLimitData, auto scale on",
         [&] {
             // The same call as for SetLimitData above, but its rows come after those of
             // SetAutoScale(2), which is still in force. New limits then ask for a rescale too, so
             // the mask is 0x82 instead of 0x02. Moving these rows ahead of SetAutoScale would
             // break them.
             worker->SetLimitData(Row({20, 200, 20000}), Row({3, 6.0 + ++n}), Row({12, 12}));
         },
         0x82},
    };
    const Stages measure = {"init", "smooth", "rescale"};
    auto with = [](Stages a, const Stages& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The setter text must match a name in the table above. Where rescale runs at level 4, initq
    // and qmag follow it, while new limits alone repeat just qmag. Level 5 ends with corr, level 6
    // with gd and corr. An empty list means the level has no work for the change, as for new
    // crossovers at levels 2 and 5.
    const struct Row_
    {
        const char* setter;
        int level;
        Stages stages;
    } rows[] = {
        {"SetMeasureWindow", 1, {}},
        {"SetMeasureWindow", 2, measure},
        {"SetMeasureWindow", 3, measure},
        {"SetMeasureWindow", 4, with(measure, {"initq", "qmag"})},
        {"SetMeasureWindow", 5, with(measure, {"corr"})},
        {"SetMeasureWindow", 6, with(measure, {"gd", "corr"})},
        {"SetMeasSmooth", 2, {"smooth", "rescale"}},
        {"SetMeasSmooth", 4, {"smooth", "rescale", "initq", "qmag"}},
        {"SetMeasSmooth", 5, {"smooth", "rescale", "corr"}},
        {"SetMeasSmooth", 6, {"smooth", "rescale", "gd", "corr"}},
        {"SetCrossoverData", 2, {}},
        {"SetCrossoverData", 3, {"xover", "smooth", "rescale"}},
        {"SetCrossoverData", 4, {"xover", "smooth", "rescale", "initq", "qmag"}},
        {"SetCrossoverData", 5, {}},
        {"SetCrossoverData", 6, {"xover", "smooth", "rescale", "gd", "corr"}},
        {"SetCrossoverMethod", 3, {"xover", "smooth", "rescale"}},
        {"SetLimitData", 2, {}},
        {"SetLimitData", 4, {"qmag"}},
        {"SetLimitData", 6, {"gd", "corr"}},
        {"SetLmtSmooth", 4, {"qmag"}},
        {"SetMinphaseSmooth", 2, measure},
        {"SetMaxOffset", 2, {"smooth", "rescale"}},
        {"SetMaxDelay", 2, {}},
        {"SetMaxDelay", 4, {}},
        {"SetMaxDelay", 6, {"gd", "corr"}},
        {"SetOptMethod", 6, {"gd", "corr"}},
        {"SetStepResponseCorr", 2, {}},
        {"SetSpeakerScale", 2, {"rescale"}},
        {"SetSpeakerScale", 4, {"rescale", "initq", "qmag"}},
        {"AddSpeaker", 1, {"align"}},
        {"AddSpeaker", 2, with({"align"}, measure)},
        {"AddSpeaker", 6, with(with({"align"}, measure), {"gd", "corr"})},
        {"SetAutoScale", 2, {"rescale"}},
        {"SetAutoScale", 5, {"rescale", "corr"}},
        {"SetAutoScale", 6, {"rescale", "gd", "corr"}},
        {"SetLimitData, auto scale on", 2, {"rescale"}},
        {"SetLimitData, auto scale on", 4, {"rescale", "initq", "qmag"}},
    };
    Settle(2);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.setter << " at level " << row.level);
        const Setter* setter = nullptr;
        for (const auto& s : setters)
            if (std::string(s.name) == row.setter)
                setter = &s;
        // A setter name that matches no entry stops the test here instead of calling through a
        // null pointer below.
        ASSERT_NE(setter, nullptr);
        // A full design cannot settle (its group-delay stage always runs): it starts from a
        // settled level 5.
        Settle(row.level == 6 ? 5 : row.level);
        setter->set();
        // The whole mask is compared, so a bit left over from settling fails here just as a wrong
        // bit does.
        EXPECT_EQ(worker->GetDirty(), setter->dirty);
        worker->SetCommand(row.level);
        worker->RunPass();
        EXPECT_EQ(calls.Stages(), row.stages);
        // A pass takes the dirty bits even when its level has no stage for them: after
        // SetCrossoverData at level 2 nothing has run, yet the mask is 0.
        EXPECT_EQ(worker->GetDirty(), 0u);
        EXPECT_EQ(worker->GetStatus() == 4, false) << worker->GetErrorText();
    }
}

// A new worker needs two passes for a full design. The first one with a level runs five basic
// stages and keeps level 6; the second runs gd and corr and falls back to level 0, the level in
// force when 6 was asked for.
TEST_F(SpeakerProcess, TheFirstPassWithALevelRunsTheBasicStagesOnly)
{
    worker->RunPass();
    EXPECT_EQ(calls.Stages(), Stages{}) << "level 0 only refreshes";
    worker->SetCommand(6);
    worker->RunPass();
    EXPECT_EQ(calls.Stages(), (Stages{"xover", "align", "init", "smooth", "rescale"}));
    EXPECT_EQ(poster.Posts(), (std::vector<UINT>{ID_DESIGN_CROSSOVERS, ID_DESIGN_DISPLAY}));
    EXPECT_EQ(worker->GetLevel(), 6) << "the full design comes with the next pass";
    worker->RunPass();
    EXPECT_EQ(calls.Stages(), (Stages{"gd", "corr"}));
    EXPECT_EQ(worker->GetLevel(), 0);
    EXPECT_EQ(worker->GetStatus(), 3);
}

// SetCommand returns the level in force before the call. An ordinary level also becomes the return
// level, which a request for 6 leaves alone. While 6 is pending, another level changes just the
// return level: after 3, 6, 2 the worker stays at 6 and then goes to 2, not 3.
TEST_F(SpeakerProcess, SetCommandRules)
{
    EXPECT_EQ(worker->SetCommand(3), 0);
    EXPECT_EQ(worker->GetReturnLevel(), 3);
    EXPECT_EQ(worker->SetCommand(6), 3);
    EXPECT_EQ(worker->GetLevel(), 6);
    EXPECT_EQ(worker->GetReturnLevel(), 3);
    EXPECT_TRUE(worker->IsFullDesignPending());
    EXPECT_EQ(worker->SetCommand(2), 6) << "a running full design is protected";
    EXPECT_EQ(worker->GetLevel(), 6);
    EXPECT_EQ(worker->GetReturnLevel(), 2);
    EXPECT_EQ(worker->SetCommand(6), 6);
    EXPECT_EQ(worker->GetReturnLevel(), 2)
        << "asking again for the running design keeps the way back";
    worker->RunPass(); // first pass with a level
    worker->RunPass(); // the full design
    EXPECT_EQ(worker->GetLevel(), 2) << "the level asked for meanwhile is taken up";
    worker->RunPass();
    EXPECT_EQ(calls.Named("gddesire").size(), 1u) << "no second full design";

    // The speakers are dropped by the command itself, without a pass, and no later command leads
    // out of -2.
    EXPECT_EQ(worker->SetCommand(-2), 2);
    EXPECT_EQ(worker->GetSpeakerCount(), 0);
    for (int level : {0, 3, 6, -2}) {
        EXPECT_EQ(worker->SetCommand(level), -2) << "-2 is final";
        EXPECT_EQ(worker->GetLevel(), -2);
    }
}

// The first error sets status 4, drops the level to 0 and keeps its text until a full design is
// requested. A failure on one speaker does not end the stage, so the handler is called for both.
TEST_F(SpeakerProcess, OnlyTheFirstErrorIsNotified)
{
    // The return type is spelled out because the body has no return statement; a deduced void
    // would not fit a handler that has to return arrays.
    calls.handlers["initpreprocess"] = [](const std::vector<Array>&) -> std::vector<Array> {
        numrt::error("bad window");
    };
    worker->SetCommand(2);
    worker->RunPass();
    EXPECT_EQ(worker->GetStatus(), 4);
    EXPECT_EQ(worker->GetLevel(), 0);
    EXPECT_EQ(worker->GetErrorText(), "Error in ExecuteInitialiseMeas() - bad window\n");
    // The progress reader works on the CThread base, so it can report the stage without knowing
    // the design class.
    CThread& base = *worker;
    EXPECT_EQ(CWorkerProgressReader(base).Read().stage, 4) << "the design's own stage";
    EXPECT_EQ(calls.Named("initpreprocess").size(), 2u) << "both speakers tried";
    calls.handlers["sscale2"] = [](const std::vector<Array>&) -> std::vector<Array> {
        numrt::error("second");
    };
    // The failed pass left level 0, at which no stage runs, so level 2 has to be asked for again.
    // The new smoothing value then gives the pass work to do.
    worker->SetCommand(2);
    worker->SetMeasSmooth(0.3f);
    worker->RunPass();
    EXPECT_EQ(worker->GetErrorText(), "Error in ExecuteInitialiseMeas() - bad window\n");
    // Read once after both failing passes, so the count of 1 covers the two together.
    const auto posts = poster.Posts();
    EXPECT_EQ(std::count(posts.begin(), posts.end(), ID_DESIGN_ERROR), 1);
    worker->SetCommand(6);
    EXPECT_EQ(worker->GetStatus(), 0) << "a full design request clears the error state";
}

// An exception of another type than the library's own gets a fixed text: neither the stage name
// nor the what() string appears. Status 4 is set all the same.
TEST_F(SpeakerProcess, AnErrorFromOutsideTheRunTimeIsReportedAsUnknown)
{
    calls.handlers["initpreprocess"] = [](const std::vector<Array>&) -> std::vector<Array> {
        throw std::runtime_error("not the run time's");
    };
    worker->SetCommand(2);
    worker->RunPass();
    EXPECT_EQ(worker->GetStatus(), 4);
    EXPECT_EQ(worker->GetErrorText(), "Unknown exception");
}

// Window samples count from 1: 200 ms at 48 kHz are 9600 samples, so the end is 9601. Ends given
// the wrong way round are swapped, so 300 and 100 give 4801 and 14401.
TEST_F(SpeakerProcess, MeasureWindowAndSmoothingValues)
{
    worker->SetCommand(2);
    worker->RunPass();
    EXPECT_EQ(worker->GetWindowStartSample(), 1);
    EXPECT_EQ(worker->GetWindowEndSample(), 9601) << "0 to 200 ms at 48 kHz";

    worker->SetMeasureWindow(300, 100);
    worker->RunPass();
    EXPECT_EQ(worker->GetWindowStartSample(), 4801);
    EXPECT_EQ(worker->GetWindowEndSample(), 14401);
    // Uses up wake signals left by the calls above; otherwise the check below could see an old
    // one.
    while (worker->WaitForWake(0)) {
    }
    // The same window as before, now in rising order. It counts as a repeat because the comparison
    // is made on the ordered ends.
    worker->SetMeasureWindow(100, 300);
    EXPECT_EQ(worker->GetDirty(), 0u);
    EXPECT_FALSE(worker->WaitForWake(0)) << "a repeat wakes nothing";

    // Smoothing is held to the range 0 to 1: 1.5 is stored as 1 and -0.2 as 0, while 0.4 passes
    // unchanged.
    for (const auto& [value, stored] : {std::pair{1.5f, 1.0}, {-0.2f, 0.0}, {0.4f, 0.4}}) {
        SCOPED_TRACE(value);
        worker->SetMeasSmooth(value);
        worker->RunPass();
        const auto smoothness = Inputs("preprocess", 3);
        ASSERT_FALSE(smoothness.empty());
        // Compared as floats, since 0.4f widened to double is not the double 0.4.
        EXPECT_FLOAT_EQ(static_cast<float>(smoothness.back().scalar()), static_cast<float>(stored));
    }
}

TEST_F(SpeakerProcess, TheWindowCutsTheAlignedResponse)
{
    // 2000 samples: a window to 10 ms (481 samples) leaves twice the window end, the start 1 ms
    // (49) zeroes the samples before it; a window beyond the response keeps its length.
    const struct
    {
        // In the last case 0.1 ms are 4.8 samples, cut to 4, so the window starts at sample 5. Its
        // end at 30 ms is sample 1441, and twice that is more than the 2000 samples there are, so
        // the length stays 2000.
        float start, end;
        int rows, first, last;
    } cases[] = {{1, 10, 962, 49, 481}, {0, 200, 2000, 1, 2000}, {0.1f, 30, 2000, 5, 1441}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        worker->SetMeasureWindow(c.start, c.end);
        worker->SetCommand(2);
        worker->RunPass();
        const auto windowed = Inputs("initpreprocess", 0);
        ASSERT_FALSE(windowed.empty());
        const Array& x = windowed.back();
        EXPECT_EQ(x.rows(), c.rows);
        EXPECT_EQ(x.cols(), 3);
        // The last call belongs to the second measurement, whose first column holds 21 at row 11.
        // A start at 49 zeroes that row; starts at 1 and 5 leave it.
        EXPECT_EQ(x.value(11, 1), c.first <= 11 ? 21.0 : 0.0);
    }
}

// The refused cube has two columns where the fixture's have three. Refusal gives -1 and a message
// box, while a cube already in the list gives 0 and no second entry.
TEST_F(SpeakerProcess, AWrongColumnCountIsRefused)
{
    EXPECT_EQ(worker->AddSpeaker(Cube(Marked(9, 2)), kSpeakerMeasurement, 48000, 1.0), -1);
    EXPECT_EQ(sink.boxes,
              std::vector<std::string>{"A speaker with incorrect configuration was added"});
    EXPECT_FALSE(sink.heldWhileShown) << "the box waits for the user outside the lock";
    EXPECT_EQ(worker->GetSpeakerCount(), 3);
    CPelmCube* cube = cubes[0].get();
    EXPECT_EQ(worker->AddSpeaker(cube, kSpeakerMeasurement, 48000, 1.0), 0) << "already there";
    EXPECT_EQ(worker->GetSpeakerCount(), 3);
    // Clears the bits left by the additions, so the 0 below shows that RemoveSpeaker set none.
    worker->SetCommand(2);
    worker->RunPass();
    TInstancePtr<CPelmCube> stranger(new CPelmCube);
    worker->RemoveSpeaker(stranger.get());
    EXPECT_EQ(worker->GetDirty(), 0u) << "removing a cube of no speaker changes nothing";
    const CMklArray none = worker->GetSpeakerDisplay(stranger.get());
    EXPECT_EQ(none.Size(1), 128);
    EXPECT_EQ(none.Size(2), 1);
}

// StoreScales hands out each speaker's scale, the correction's included. A SetSpeakerScale from
// inside the callback is dropped, so writing scales out cannot feed back into the design.
TEST_F(SpeakerProcess, ScaleChangesAreIgnoredWhileScalesAreStored)
{
    std::vector<float> stored;
    worker->StoreScales([&](int index, float scale) {
        stored.push_back(scale);
        worker->SetSpeakerScale(index, 5.0f);
    });
    EXPECT_EQ(stored, (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(worker->GetSpeakerScale(0), 1.0f);
    // Just this bit is tested because no pass has run and the additions have left others set.
    EXPECT_EQ(worker->GetDirty() & 0x80, 0u);
    EXPECT_TRUE(worker->AreScalesUnity());
}

// The aligned matrix holds the measurements with data only, in the order they were added; a
// measurement added after corrections must still get its own columns.
TEST_F(SpeakerFixture, EveryMeasurementGetsItsOwnAlignedColumns)
{
    AddMeasurement(1);
    AddMeasurement(2);
    // Runs the stages for the first two measurements alone, which puts two calls on record before
    // the others are added.
    Settle(2);
    AddCorrection(3, 1);
    AddCorrection(4, 2);
    AddMeasurement(5); // after the corrections
    worker->SetCommand(2);
    worker->RunPass();
    const auto windowed = Inputs("initpreprocess", 0);
    ASSERT_EQ(windowed.size(), 5u);
    const int markers[] = {1, 2, 5};
    for (int k = 0; k < 3; ++k) {
        // Skips the two calls of the settling pass. The third measurement is fifth in the speaker
        // list but third in the aligned matrix, so its columns must be counted over measurements:
        // marker 5 gives 51, 52 and 53.
        const Array& x = windowed[2 + static_cast<std::size_t>(k)];
        SCOPED_TRACE(markers[k]);
        ASSERT_EQ(x.cols(), 3);
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(x.value(11, j), markers[k] * 10 + j) << "driver " << j;
    }
    EXPECT_NE(worker->GetStatus(), 4) << worker->GetErrorText();
}

// A cancel seen before a stage drops the design instead of postponing it. The level returns to 4,
// and the passes after ClearCancel() neither start the design nor post anything.
TEST_F(SpeakerProcess, CancelBeforeAStageEndsTheFullDesignAtTheLevelItCameFrom)
{
    Settle(4);
    poster.Clear();
    worker->SetCommand(6);
    worker->Cancel();
    worker->RunPass();
    EXPECT_EQ(worker->GetLevel(), 4);
    EXPECT_EQ(calls.Stages(), Stages{});
    worker->ClearCancel();
    worker->RunPass();
    worker->RunPass();
    EXPECT_TRUE(calls.Named("gddesire").empty()) << "the cancelled design never runs later";
    EXPECT_EQ(poster.Posts(), std::vector<UINT>{});
}

// Whether the library throws after the cancel or returns a finished result, the outcome is the
// same: back to level 4, no stored correction, and no error, although an exception was thrown in
// the first case.
TEST_F(SpeakerProcess, ACancelDuringTheCorrectionDesignWritesNoCorrections)
{
    const struct
    {
        const char* name;
        bool throwCancelled; // the library noticed; otherwise the cancel came as it finished
    } cases[] = {{"library cancelled", true}, {"cancel as the design ends", false}};
    Settle(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto design = calls.handlers["gddesire"];
        // The old handler is captured by value because this lambda takes its place in the map;
        // looking it up there would make the lambda call itself.
        calls.handlers["gddesire"] = [&, design](const std::vector<Array>& in) {
            worker->Cancel();
            if (c.throwCancelled)
                numrt::error("Cancelled by user");
            return design(in);
        };
        poster.Clear();
        worker->SetCommand(6);
        worker->RunPass();
        // Calls add up over the two cases, one design each, so the throwing case has to come
        // first.
        EXPECT_EQ(calls.Named("gddesire").size(), c.throwCancelled ? 1u : 2u);
        EXPECT_EQ(poster.Posts(), std::vector<UINT>{}) << "no corrections, no error";
        EXPECT_NE(worker->GetStatus(), 4);
        EXPECT_EQ(worker->GetLevel(), 4);
        EXPECT_TRUE(worker->GetSpeakerCorrection(0).IsEmpty());
        worker->ClearCancel();
        // The replacement refers to c, which ends with this iteration, so the old handler must be
        // back before the next one.
        calls.handlers["gddesire"] = design;
    }
}

TEST_F(SpeakerProcess, AnErrorBeforeTheCorrectionDesignStoresNoCorrections)
{
    Settle(4);
    poster.Clear();
    calls.handlers["Xoverdesign"] = [](const std::vector<Array>&) -> std::vector<Array> {
        numrt::error("no crossover");
    };
    // New crossovers make the full design run the crossover stage first, where the handler fails.
    // The correction design must then not start at all, since it would work with outdated filters.
    worker->SetCrossoverData(Row({400, 4000}), Row({1, 1}));
    worker->SetCommand(6);
    worker->RunPass();
    EXPECT_EQ(worker->GetStatus(), 4);
    EXPECT_TRUE(calls.Named("gddesire").empty()) << "not on the crossovers of before";
    EXPECT_EQ(poster.Posts(), std::vector<UINT>{ID_DESIGN_ERROR});
    EXPECT_TRUE(worker->GetSpeakerCorrection(0).IsEmpty());
}

// Settled at level 4, the worker needs one pass for the full design. Its results are split by
// speaker: each measurement gets its own three columns, delay, errors and scale.
TEST_F(SpeakerProcess, AFullDesignStoresEachSpeakersResults)
{
    worker->SetStepResponseCorr(1);
    worker->SetGDRangeMin(96);
    worker->SetOptMethod(1);
    Settle(4);
    poster.Clear();
    worker->SetCommand(6);
    worker->RunPass();
    EXPECT_EQ(poster.Posts(),
              (std::vector<UINT>{ID_DESIGN_CORRECTIONS, ID_DESIGN_CORRECTION_DISPLAY}));
    const auto designs = calls.Named("gddesire");
    ASSERT_EQ(designs.size(), 1u);
    EXPECT_EQ(designs[0].inputs[3].toString(), "error;stepopt;phase;closest");
    // The band is normalised to half the sample rate, as the bins are: 96 Hz at 48 kHz.
    EXPECT_DOUBLE_EQ(designs[0].inputs[7].value(1), 96 / 24000.0);
    EXPECT_EQ(designs[0].inputs[0].cols(), 6) << "both measurements, three drivers each";
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        // 96 samples at 48 kHz are 2 ms; the group-delay error below is converted the same way, 2
        // samples giving about 0.042 ms.
        EXPECT_FLOAT_EQ(worker->GetSpeakerActDelay(s), 2.0f) << "96 samples at 48 kHz";
        EXPECT_FLOAT_EQ(worker->GetSpeakerActGDError(s), 2 * 1000 / 48000.0f);
        EXPECT_FLOAT_EQ(worker->GetSpeakerActMagError(s), 0.1f);
        EXPECT_FLOAT_EQ(worker->GetSpeakerCorrectionScale(s), 0.5f * (s + 1));
        const CMklArray correction = worker->GetSpeakerCorrection(s);
        ASSERT_EQ(correction.Size(2), 3);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(At(correction, 3 * s + j + 1, j), 1.0) << "its own columns";
    }
    // The correction of speaker 1 shows the filters designed for it.
    const CMklArray display = worker->GetSpeakerDisplay(2);
    // Six views of four columns each, three drivers and their total.
    ASSERT_EQ(display.Size(2), 6 * 4);
    EXPECT_EQ(At(display, 1, 0), 1.0);
}

// The response length is the next power of two and at least 1024: 100 rows give 1024, 3000 give
// 4096, and 1024 stays.
TEST_F(SpeakerProcess, CrossoverResponseLengths)
{
    for (const auto& [rows, expected] : {std::pair{100, 1024}, {3000, 4096}, {1024, 1024}}) {
        SCOPED_TRACE(rows);
        calls.crossoverRows = rows;
        // Makes the pass design the crossovers again, even though the name repeats from the second
        // round on, so the new row count takes effect.
        worker->SetCrossoverMethod("lin");
        worker->SetCommand(3);
        worker->RunPass();
        const CMklArray response = worker->GetCrossoverResponse();
        EXPECT_EQ(response.Size(1), expected);
        EXPECT_EQ(response.Size(2), 3);
        EXPECT_NEAR(At(response, 5, 1), 0.0, 1e-9) << "a unit filter is 0 dB";
        EXPECT_EQ(worker->GetCrossoverDelay(), 50);
    }
}

// The expected lengths are asked from the same box object, so no device numbers are fixed here.
// The length per driver must reach the correction design and the total the crossover design.
TEST_F(SpeakerFixture, FilterLengthsComeFromTheDevice)
{
    const CBoxInfo box;
    int lengths[3] = {0, 0, 0}, total = 0;
    box.SetMaxSEQLengths(1, 48000, lengths, &total);
    worker->UpdateFilterLengths(box, 1);
    AddMeasurement(1);
    Settle(4);
    worker->SetCommand(6);
    worker->RunPass();
    const auto designs = calls.Named("gddesire");
    ASSERT_EQ(designs.size(), 1u);
    const Array& FLength = designs[0].inputs[12];
    ASSERT_EQ(FLength.cols(), 3);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(FLength.value(j + 1), lengths[j]);
    const auto crossovers = calls.Named("Xoverdesign");
    ASSERT_FALSE(crossovers.empty());
    EXPECT_EQ(crossovers.back().inputs[5].scalar(), total);
}

// The impulses make each view predictable: the step rises at the impulse, the magnitude is 0 dB,
// and phase and delay follow from the sample count. Lengths go up to a power of two, 1000 to 1024
// and 300 to 512.
TEST(BuildDisplay, ShapesAndValues)
{
    CRindleCalls calls;
    CNumericLockScope numeric;
    // Three drivers, unit impulses after 2, 5 and 9 samples.
    Array R = numrt::zeros(1000, 3);
    const int delays[] = {2, 5, 9};
    for (int j = 0; j < 3; ++j)
        R(delays[j] + 1, j + 1) = Array(1.0);
    const Array A = R * 2.0;
    const Array F = numrt::sum(R, 2);
    const Array display =
        CDesignSpkrProcess::BuildDisplay(calls, R, A, kSpeakerMeasurement, F, 1000, 48000);
    ASSERT_EQ(display.rows(), 1024);
    ASSERT_EQ(display.cols(), 6 * 4) << "three drivers and their total in each view";
    // Columns are grouped by view: view v takes columns v * 4 + 1 to v * 4 + 4, with the total
    // last.
    auto view = [&](int v, int j, int row) { return display.value(row, v * 4 + j); };
    EXPECT_EQ(view(0, 4, 3), 1.0) << "the total";
    EXPECT_EQ(view(1, 1, 3), 1.0) << "step";
    EXPECT_EQ(view(1, 1, 2), 0.0);
    // By the last row all three unit impulses have been added up.
    EXPECT_EQ(view(1, 4, 1024), 3.0);
    for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE(j);
        for (int row : {1, 300, 1024}) {
            EXPECT_NEAR(view(2, j, row), 0.0, 1e-9) << "a unit impulse is 0 dB";
            EXPECT_NEAR(view(4, j, row), delays[j - 1] / 48.0, 1e-6);
        }
        // Row 10 stands for 10/2048 of the sample rate, the 1024 rows covering half of it. A delay
        // of 9 samples gives -360 * 9 * 10 / 2048, about -15.8 degrees.
        EXPECT_NEAR(view(3, j, 10), -360.0 * delays[j - 1] * 10 / 2048, 1e-6);
        EXPECT_EQ(view(5, j, delays[j - 1] + 1), 2.0) << "the reference";
    }
    EXPECT_EQ(view(5, 4, 3), 2.0) << "sum of the reference";

    const Array single = CDesignSpkrProcess::BuildDisplay(calls, R(numrt::all, 1), A(numrt::all, 1),
                                                          kSpeakerMeasurement, Array(), 300, 48000);
    EXPECT_EQ(single.rows(), 512);
    EXPECT_EQ(single.cols(), 6) << "a single driver has no total";

    // A correction: the measured responses through unit filters sum to the reference's total.
    Array unit = numrt::zeros(64, 3);
    for (int j = 1; j <= 3; ++j)
        unit(1, j) = Array(1.0);
    // For a correction the measured responses go in where a measurement passes its total. Filters
    // of a single 1 in the first row leave them unchanged, so column 4, the total of the first
    // view, must equal column 24, the reference's total.
    const Array corr =
        CDesignSpkrProcess::BuildDisplay(calls, unit, A, kSpeakerCorrection, A, 1000, 48000);
    ASSERT_EQ(corr.cols(), 24);
    // The rows where the three delayed impulses lie.
    for (int row : {3, 6, 10})
        EXPECT_NEAR(corr.value(row, 4), corr.value(row, 24), 1e-12);
}

} // namespace
