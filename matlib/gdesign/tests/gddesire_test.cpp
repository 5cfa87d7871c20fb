// gddesire on a synthetic two-speaker, two-way set. Most cases stand small bodies in for the
// assembly services (makefull_int, postprocess): the full response is the sum of the drivers
// filtered by their crossovers, and the post-processing hands the filters back. The last group
// runs the library's own assembly and checks the design by its properties.

#include "ArrayChecks.h"
#include "GddesireSet.h"
#include "LibraryFixture.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace numrt;
using namespace gddesire_set;

Inputs synthetic()
{
    Inputs in;
    const int rows = 256;
    in.x = horzcat({driver(rows, 2, 0.97, 0.08, 1.0), driver(rows, 1, 0.6, 1.2, 0.8),
                    driver(rows, 3, 0.96, 0.1, 0.9), driver(rows, 1, 0.5, 1.3, 0.7)});
    in.xfb = horzcat({driver(rows, 0, 0.9, 0.3, 1.0), driver(rows, 0, 0.88, 0.35, 1.0)});
    in.XFBdesired = ones(Array(512.0), Array(1.0));
    in.OPT = Array(";stepopt;phase;closest");
    in.MaxDelay = Array(2.0);
    in.MaxMagError = Array(3.0);
    in.MaxGDError = Array(2.0);
    in.GDRange = row({0.002, 0.1});
    in.XFREQ = Array(2000.0);
    in.Xov = crossovers(2.0 * 2000 / 48000, 63);
    in.MaxODelay = Array(10.0);
    in.SR = Array(48000.0);
    in.FLength = row({320, 320});
    return in;
}

class Gddesire : public StartedLibrary
{
protected:
    ScopedBody makefull{rindle::FunctionId::makefull_int, fullResponse};
    ScopedBody post{rindle::FunctionId::postprocess, handBack};
};

TEST_F(Gddesire, MaxDelayZeroIsTheIdentity)
{
    Inputs in = synthetic();
    in.MaxDelay = Array(0.0);
    const Outputs o = run(in);
    ASSERT_EQ(o.Inv.cols(), 4);
    EXPECT_EQ(o.Inv.rows(), 320);
    EXPECT_TRUE(sameArray(o.Inv, o.MinpInv, 1e-12));
    EXPECT_EQ(o.MErrOK.scalar(), 0.0);
    EXPECT_EQ(o.GDErrOK.scalar(), 0.0);
    EXPECT_EQ(o.APFiltDelay.scalar(), 0.0);
    EXPECT_EQ(o.err.scalar(), 0.0);
    EXPECT_EQ(o.Scale.rows(), 2);
    EXPECT_TRUE(isTrue(all(all(isfinite(o.Inv)))));
}

TEST_F(Gddesire, ProgramOptionsGiveAnAcceptedCorrection)
{
    const Inputs in = synthetic();
    const Outputs o = run(in);
    ASSERT_EQ(o.Inv.cols(), 4);
    EXPECT_TRUE(isTrue(all(all(isfinite(o.Inv)))));
    EXPECT_EQ(o.err.scalar(), 0.0);
    // The set has a group-delay dip for the all-pass to fill: a trial is accepted, and its
    // errors keep within both limits (2 ms at 48 kHz = 96 samples).
    EXPECT_GT(o.APFiltDelay.scalar(), 0.0);
    EXPECT_GT(o.MErrOK.scalar(), 0.0);
    EXPECT_LT(o.MErrOK.scalar(), 3.0);
    EXPECT_LT(o.GDErrOK.scalar(), 96.0);
    EXPECT_FALSE(sameArray(o.Inv, o.MinpInv, 1e-6));
}

Array oracle(const std::string& name)
{
    static const auto data = readReference(SORVAN_TEST_DATA_DIR "/gddesire.txt");
    const auto it = data.find(name);
    EXPECT_NE(it, data.end()) << name;
    return it == data.end() ? Array() : it->second;
}

// The same set and design written out in Octave (tests/oracle/gddesire.m), with the same two
// stand-ins for the assembly services.
TEST_F(Gddesire, AgainstTheOctaveTransliteration)
{
    Inputs in = synthetic();
    in.x = oracle("x");
    in.xfb = oracle("xfb");
    in.Xov = oracle("Xov");
    Inputs zeroDelay = in;
    zeroDelay.MaxDelay = Array(0.0);
    const Outputs identity = run(zeroDelay);
    EXPECT_TRUE(sameArray(identity.MinpInv, oracle("MinpInv"), 1e-6));
    const Outputs o = run(in);
    EXPECT_EQ(o.APFiltDelay.scalar(), oracle("APFiltDelay").scalar());
    EXPECT_NEAR(o.MErrOK.scalar(), oracle("MErrOK").scalar(), 1e-6);
    EXPECT_NEAR(o.GDErrOK.scalar(), oracle("GDErrOK").scalar(), 1e-6);
    EXPECT_TRUE(sameArray(o.MinpInv, oracle("MinpInv"), 1e-6));
    EXPECT_TRUE(sameArray(o.Inv, oracle("Inv"), 1e-6));
}

// The search tries the two midpoints that can follow the current one on helper threads. The
// design, and its warnings and output in their order, are those of one trial at a time, as
// with the thread kept to one processor.
TEST_F(Gddesire, TrialsAheadGiveTheDesignAndMessagesOfOneTrialAtATime)
{
    cpu_set_t every;
    ASSERT_EQ(sched_getaffinity(0, sizeof every, &every), 0);
    if (CPU_COUNT(&every) < 3)
        GTEST_SKIP() << "fewer than 3 processors: no trials ahead";
    Inputs in = synthetic();
    in.OPT = Array(";stepopt;phase;closest;verbose");
    const auto design = [&](std::vector<std::string>& messages) {
        const TextSink warnings = setWarningSink(
            [&](std::string_view t) { messages.push_back("warning " + std::string(t)); });
        const TextSink output =
            setOutputSink([&](std::string_view t) { messages.emplace_back(t); });
        const Outputs o = run(in);
        setWarningSink(warnings);
        setOutputSink(output);
        return o;
    };
    std::vector<std::string> aheadMessages, singleMessages;
    const Outputs ahead = design(aheadMessages);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &every)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const Outputs single = design(singleMessages);
    sched_setaffinity(0, sizeof every, &every);

    // a "Phase offset" line and an adjustment line from each trial the search takes
    EXPECT_GE(singleMessages.size(), 4u);
    EXPECT_EQ(aheadMessages, singleMessages);
    EXPECT_GT(single.APFiltDelay.scalar(), 0.0);
    EXPECT_EQ(ahead.APFiltDelay.scalar(), single.APFiltDelay.scalar());
    EXPECT_EQ(ahead.MErrOK.scalar(), single.MErrOK.scalar());
    EXPECT_EQ(ahead.GDErrOK.scalar(), single.GDErrOK.scalar());
    EXPECT_TRUE(sameArray(ahead.Inv, single.Inv, 0));
    EXPECT_TRUE(sameArray(ahead.MinpInv, single.MinpInv, 0));
}

TEST_F(Gddesire, CancelFlagSetByAnotherThread)
{
    const Array key(1.0), on(1.0), off(0.0);
    std::thread setter([&] { mlfMatlibSetCancelled(&key, &on); });
    setter.join();
    const std::string message = messageOf([&] { run(synthetic()); });
    mlfMatlibSetCancelled(&key, &off);
    EXPECT_EQ(message, "Cancelled");
}

TEST_F(Gddesire, InputChecksInOrder)
{
    const struct
    {
        const char* name;
        void (*change)(Inputs&);
        std::string message;
    } cases[] = {
        {"x empty", [](Inputs& in) { in.x = Array(); }, "x input is empty"},
        {"x NaN",
         [](Inputs& in) {
             in.x(5) = std::nan("");
             in.XFBdesired = Array();
         },
         "Input data is invalid"},
        {"XFBdesired",
         [](Inputs& in) {
             in.XFBdesired = Array();
             in.SR = Array();
         },
         "XFBdesired input is empty"},
        {"MaxDelay", [](Inputs& in) { in.MaxDelay = Array(); }, "MaxDelay input is empty"},
        {"MaxMagError", [](Inputs& in) { in.MaxMagError = Array(); }, "MaxMagError input is empty"},
        {"MaxGDError", [](Inputs& in) { in.MaxGDError = Array(); }, "MaxGDError input is empty"},
        {"GDRange", [](Inputs& in) { in.GDRange = Array(); }, "GDRange input is empty"},
        {"MaxODelay", [](Inputs& in) { in.MaxODelay = Array(); }, "MaxODelay input is empty"},
        {"SR", [](Inputs& in) { in.SR = Array(); }, "SR input is empty"},
        {"FLength", [](Inputs& in) { in.FLength = Array(); }, "FLength input is empty"},
        {"closest acausal", [](Inputs& in) { in.OPT = Array("phase;closest;ACAUSAL"); },
         "args closest and acausal are mutually exclusive"},
        {"GDRange bounds",
         [](Inputs& in) {
             in.GDRange = row({0.1, 1.2});
         },
         "GDRange should be between 0 and 1"},
        {"GDRange order",
         [](Inputs& in) {
             in.GDRange = row({0.5, 0.2});
         },
         "GDRange should be monotonically increasing"},
        {"negative limit", [](Inputs& in) { in.MaxMagError = Array(-1.0); },
         "Problem with input parameters"},
        {"silent reference", [](Inputs& in) { in.xfb(all, 2) = zeros(256, 1); },
         "No valid data on one of the inputs"},
        {"long crossover",
         [](Inputs& in) {
             in.FLength = row({40, 40});
         },
         "Crossover length is larger than the filter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs in = synthetic();
        c.change(in);
        EXPECT_EQ(messageOf([&] { run(in); }), c.message);
    }
    checkCounts({
        {"gddesire", mlxGddesire, 10, 1, countMessage("gddesire", "outputs", 9)},
        {"gddesire", mlxGddesire, 1, 14, countMessage("gddesire", "inputs", 13)},
    });
}

TEST_F(Gddesire, EmptyRangeGivesNoCorrection)
{
    Inputs in = synthetic();
    in.GDRange = row({0.3, 0.3});
    const Outputs o = run(in);
    EXPECT_TRUE(sameArray(o.Inv, o.MinpInv, 1e-12));
    EXPECT_EQ(o.APFiltDelay.scalar(), 0.0);
}

// With the library's own makefull_int and postprocess. Every trimming trial is recorded (its
// all-pass, lengths and ranges, and what came back) so that the accepted one can be checked
// independently of the trimming step.
struct Trial
{
    Array b, N, Frange, HapInv, Delay, MErr, GDErr;
};
std::vector<Trial> trials;
// The search runs its trials on helper threads too.
std::mutex trialsMutex;
rindle::Body realTrimall = nullptr;

void recordingTrimall(rindle::Call& call)
{
    realTrimall(call);
    const std::lock_guard<std::mutex> lock(trialsMutex);
    trials.push_back({call.input(1, "b"), call.input(2, "N"), call.input(5, "Frange"),
                      call.output(1), call.output(2), call.output(3), call.output(4)});
}

class GddesireAssembled : public StartedLibrary
{
protected:
    void SetUp() override
    {
        StartedLibrary::SetUp();
        trials.clear();
        realTrimall = rindle::detail::replaceBody(rindle::FunctionId::trimall, recordingTrimall);
    }
    void TearDown() override
    {
        rindle::detail::replaceBody(rindle::FunctionId::trimall, realTrimall);
        StartedLibrary::TearDown();
    }
};

// Sum of c(n) n^p e^{-i w n} for p = 0 and 1.
std::pair<std::complex<double>, std::complex<double>> transform(const Array& c, int col, double w)
{
    std::complex<double> s0, s1;
    for (int n = 0; n < c.rows(); ++n) {
        const std::complex<double> t = c.value(n + 1, col) * std::polar(1.0, -w * n);
        s0 += t;
        s1 += t * static_cast<double>(n);
    }
    return {s0, s1};
}

// The real driver alignment searches offsets up to MaxODelay within the 256 measured samples:
// the program's default of 0.2 ms.
Inputs assembled()
{
    Inputs in = synthetic();
    in.MaxODelay = Array(0.2);
    return in;
}

double groupDelay(const Array& c, int col, double w)
{
    const auto [s0, s1] = transform(c, col, w);
    return (s1 / s0).real();
}

TEST_F(GddesireAssembled, MaxDelayZeroIsTheIdentity)
{
    Inputs in = assembled();
    in.MaxDelay = Array(0.0);
    const Outputs o = run(in);
    ASSERT_EQ(o.Inv.cols(), 4);
    EXPECT_TRUE(isTrue(all(all(isfinite(o.Inv)))));
    EXPECT_TRUE(sameArray(o.Inv, o.MinpInv, 1e-12));
    EXPECT_EQ(o.MErrOK.scalar(), 0.0);
    EXPECT_EQ(o.GDErrOK.scalar(), 0.0);
    EXPECT_EQ(o.APFiltDelay.scalar(), 0.0);
    EXPECT_EQ(o.err.scalar(), 0.0);
    EXPECT_TRUE(trials.empty());
}

TEST_F(GddesireAssembled, AcceptedCorrectionMeetsTheLimitsItReports)
{
    const Inputs in = assembled();
    const Outputs o = run(in);
    ASSERT_EQ(o.Inv.cols(), 4);
    EXPECT_TRUE(isTrue(all(all(isfinite(o.Inv)))));
    EXPECT_TRUE(isTrue(all(all(isfinite(o.MinpInv)))));
    EXPECT_EQ(o.err.scalar(), 0.0);
    ASSERT_EQ(o.Scale.numel(), 2);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_TRUE(std::isfinite(o.Scale.value(s)));
        EXPECT_GT(o.Scale.value(s), 0.0);
    }
    for (int k = 1; k <= o.ODelay.numel(); ++k)
        EXPECT_LE(std::abs(o.ODelay.value(k)), in.MaxODelay.scalar() + 1e-9);

    // A correction was accepted, within both limits (2 ms at 48 kHz = 96 samples).
    ASSERT_GT(o.APFiltDelay.scalar(), 0.0);
    EXPECT_GT(o.MErrOK.scalar(), 0.0);
    EXPECT_LT(o.MErrOK.scalar(), in.MaxMagError.scalar());
    EXPECT_LT(o.GDErrOK.scalar(), 96.0);
    EXPECT_FALSE(sameArray(o.Inv, o.MinpInv, 1e-6));

    // The accepted trial is the one whose figures were reported.
    const Trial* accepted = nullptr;
    for (const Trial& t : trials)
        if (t.Delay.scalar() == o.APFiltDelay.scalar() && t.MErr.scalar() == o.MErrOK.scalar() &&
            t.GDErr.scalar() == o.GDErrOK.scalar())
            accepted = &t;
    ASSERT_NE(accepted, nullptr);

    // Its trimmed filters, measured here on the trimming grid: the magnitude (against 1) and
    // the group delay (against the exact all-pass, mean difference removed) keep within the
    // reported errors in each way's range.
    const Array& b = accepted->b;
    const int S = b.cols(), W = accepted->N.numel();
    int longest = 0;
    for (int w = 1; w <= W; ++w)
        longest = std::max(longest, static_cast<int>(accepted->N.value(w)));
    const int NREF = 2 * (1 << static_cast<int>(std::ceil(std::log2(longest))));
    double magErr = 0, gdErr = 0;
    for (int w = 1; w <= W; ++w) {
        const Array& fir = accepted->HapInv.content(w);
        ASSERT_EQ(fir.rows(), static_cast<int>(accepted->N.value(w)));
        ASSERT_EQ(fir.cols(), S);
        const double lo = accepted->Frange.value(1, w), hi = accepted->Frange.value(2, w);
        const int first =
            std::clamp(static_cast<int>(std::lround(std::min(lo, hi) * NREF)), 1, NREF);
        const int last =
            std::clamp(static_cast<int>(std::lround(std::max(lo, hi) * NREF)), 1, NREF);
        for (int s = 1; s <= S; ++s) {
            std::vector<double> d;
            Array a = zeros(b.rows(), 1);
            for (int n = 1; n <= b.rows(); ++n)
                a(n) = b.value(b.rows() + 1 - n, s);
            for (int r = first; r <= last; ++r) {
                const double om = M_PI * (r - 1) / NREF;
                const auto [X, Xn] = transform(fir, s, om);
                magErr = std::max(magErr, std::abs(20 * std::log10(std::abs(X))));
                const double allpass = groupDelay(b, s, om) - groupDelay(a, 1, om);
                d.push_back(allpass - (Xn / X).real());
            }
            double mean = 0;
            for (double v : d)
                mean += v / static_cast<double>(d.size());
            for (double v : d)
                gdErr = std::max(gdErr, std::abs(v - mean));
        }
    }
    EXPECT_NEAR(magErr, o.MErrOK.scalar(), 1e-6);
    // the trimming step measures against the all-pass's truncated impulse response
    EXPECT_NEAR(gdErr, o.GDErrOK.scalar(), 0.01);

    // The combination: each driver's correction is its minimum-phase filter followed by a
    // stable all-pass, so no filter grows: energies stay of one order.
    for (int k = 1; k <= 4; ++k) {
        double e = 0, em = 0;
        for (int n = 1; n <= o.Inv.rows(); ++n) {
            e += o.Inv.value(n, k) * o.Inv.value(n, k);
            em += o.MinpInv.value(n, k) * o.MinpInv.value(n, k);
        }
        EXPECT_GT(e, 0.0);
        EXPECT_LT(e, 4 * em);
    }
}

TEST_F(GddesireAssembled, CancelFlagSetByAnotherThread)
{
    const Array key(1.0), on(1.0), off(0.0);
    std::thread setter([&] { mlfMatlibSetCancelled(&key, &on); });
    setter.join();
    const std::string message = messageOf([&] { run(assembled()); });
    mlfMatlibSetCancelled(&key, &off);
    EXPECT_EQ(message, "Cancelled");
    // and a design after the flag is cleared runs again
    EXPECT_NO_THROW(run(assembled()));
}

// The trimming's figures and taps, changed after the real trimming so that every trial meets a
// chosen pair of errors or holds a non-finite tap.
struct Tamper
{
    double mErr = NAN, gdErr = NAN; // NaN: as trimmed
    int way = 0;                    // a way whose first tap becomes `tap`; 0 for none
    double tap = 0;
};
Tamper tamper;
rindle::Body trimallBeforeTamper = nullptr;

void tamperedTrimall(rindle::Call& call)
{
    trimallBeforeTamper(call);
    if (!std::isnan(tamper.mErr))
        call.output(3) = Array(tamper.mErr);
    if (!std::isnan(tamper.gdErr))
        call.output(4) = Array(tamper.gdErr);
    if (tamper.way > 0)
        call.output(1).content(tamper.way)(1, 1) = tamper.tap;
}

class GddesireLimits : public Gddesire
{
protected:
    void SetUp() override
    {
        Gddesire::SetUp();
        tamper = Tamper();
        trimallBeforeTamper =
            rindle::detail::replaceBody(rindle::FunctionId::trimall, tamperedTrimall);
    }
    void TearDown() override
    {
        rindle::detail::replaceBody(rindle::FunctionId::trimall, trimallBeforeTamper);
        Gddesire::TearDown();
    }
};

TEST_F(GddesireLimits, ATrialIsAcceptedOnlyWithinBothLimitsAndWithFiniteTaps)
{
    // The limits of the set: 3 dB and 2 ms = 96 samples; a limit reached is a limit missed.
    const struct
    {
        const char* name;
        Tamper t;
        bool accepted;
    } cases[] = {
        {"as trimmed", {}, true},
        {"both just within", {2.99, 95.5}, true},
        {"magnitude at its limit", {3.0, 10.0}, false},
        {"magnitude beyond, group delay within", {3.5, 10.0}, false},
        {"group delay at its limit", {1.0, 96.0}, false},
        {"group delay beyond, magnitude within", {1.0, 200.0}, false},
        {"a NaN tap in the first way", {NAN, NAN, 1, NAN}, false},
        {"an infinite tap in the last way", {NAN, NAN, 2, INFINITY}, false},
    };
    const Inputs in = synthetic();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tamper = c.t;
        const Outputs o = run(in);
        ASSERT_EQ(o.Inv.cols(), 4);
        EXPECT_TRUE(isTrue(all(all(isfinite(o.Inv)))));
        if (c.accepted) {
            EXPECT_GT(o.APFiltDelay.scalar(), 0.0);
            EXPECT_LT(o.MErrOK.scalar(), 3.0);
            EXPECT_LT(o.GDErrOK.scalar(), 96.0);
            if (!std::isnan(c.t.mErr)) {
                EXPECT_EQ(o.MErrOK.scalar(), c.t.mErr);
            }
            EXPECT_FALSE(sameArray(o.Inv, o.MinpInv, 1e-6));
        } else {
            // Nothing accepted: the unit-impulse correction, and no figures.
            EXPECT_EQ(o.APFiltDelay.scalar(), 0.0);
            EXPECT_EQ(o.MErrOK.scalar(), 0.0);
            EXPECT_EQ(o.GDErrOK.scalar(), 0.0);
            EXPECT_TRUE(sameArray(o.Inv, o.MinpInv, 1e-12));
        }
    }
}

std::vector<Array> callLocalOf(rindle::LocalId id, std::initializer_list<const Array*> inputs)
{
    return rindle::callLocal(id, 1, inputs);
}

TEST_F(Gddesire, ShapedGDArea)
{
    const auto shape = [](double maxGD, double area, double N) {
        const Array a(maxGD), p(area), n(N);
        return callLocalOf(rindle::LocalId::gddesire_ShapedGDArea, {&a, &p, &n}).at(0);
    };
    EXPECT_TRUE(sameArray(shape(5, 0, 6), zeros(6, 1), 0.0));
    // A triangle under the limit: area/N at bin 1, then 2 area/N down to 0 over N - 1 bins.
    const Array tri = shape(10, 12, 4);
    EXPECT_TRUE(sameArray(tri, column({3, 6, 3, 0}), 1e-14));
    EXPECT_TRUE(sameArray(shape(10, -12, 4), column({-3, -6, -3, 0}), 1e-14));
    // Above the limit: flat at maxGD for p bins, then down to 0; p = round((2*14 - 4*4)/4) = 3.
    EXPECT_TRUE(sameArray(shape(4, 14, 4), column({2, 4, 4, 0}), 1e-14));
    std::vector<std::string> warnings;
    Array capped;
    warnings = warningsOf([&] { capped = shape(2, 100, 5); });
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("limit of phase correction are reached"), std::string::npos);
    EXPECT_TRUE(sameArray(capped, column({1, 2, 2, 2, 2}), 1e-14));
}

TEST_F(Gddesire, MtxgrpdelayOfADelay)
{
    Array x = zeros(16, 2);
    x(4, 1) = 1.0;
    x(9, 2) = -2.0;
    const Array N(32.0);
    const Array gd = callLocalOf(rindle::LocalId::gddesire_mtxgrpdelay, {&x, &N}).at(0);
    ASSERT_EQ(gd.rows(), 33);
    for (int k = 1; k <= 33; ++k) {
        EXPECT_NEAR(gd.value(k, 1), 3.0, 1e-12);
        EXPECT_NEAR(gd.value(k, 2), 8.0, 1e-12);
    }
    const Array small(8.0);
    EXPECT_EQ(messageOf([&] {
                  callLocalOf(rindle::LocalId::gddesire_mtxgrpdelay, {&x, &small});
              }),
              "GRPDELAY does not work as expected for length less than the input signal");
}

} // namespace
