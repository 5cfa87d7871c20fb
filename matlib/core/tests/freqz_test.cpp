// freqz: the FFT grids, listed frequencies, the plot record, the trailing-input parser's
// messages and the counts, against GNU Octave's responses of random FIR and IIR filters.

#include "LibraryFixture.h"
#include "ResponseReference.h"

#include <numrt/Numrt.h>

#include <string>

namespace {

using namespace numrt;
using rindle::FunctionId;

// datawrap belongs to the signal operations; where this build has no body for it, the tests
// stand one in: the segments of length n summed.
void wrapSegments(rindle::Call& call)
{
    const Array& x = call.input(1, "x");
    const int n = call.input(2, "n").toInt();
    Array y = zeros(1, n);
    // Sample k is added to slot (k - 1) % n + 1. With n = 4, samples 1, 5 and 9 all land in slot
    // 1, and a last segment shorter than n adds to the leading slots only.
    for (int k = 1; k <= x.numel(); ++k)
        y((k - 1) % n + 1) = Array(y.value((k - 1) % n + 1) + x.value(k));
    call.output(1) = x.isColumn() ? y.transpose() : y;
}

// Guard that makes datawrap callable while a test runs. It keeps the library's own body if there
// is one, and otherwise installs wrapSegments and takes it out again on destruction.
class DatawrapWhereMissing
{
public:
    DatawrapWhereMissing()
    {
        // replaceBody hands back the body it displaced, so installing the substitute also tells
        // whether the library has its own. A non-null result goes straight back in, and
        // wrapSegments stays registered only when there was none.
        const rindle::Body own = rindle::detail::replaceBody(FunctionId::datawrap, wrapSegments);
        if (own)
            rindle::detail::replaceBody(FunctionId::datawrap, own);
        m_standIn = !own;
    }
    ~DatawrapWhereMissing()
    {
        // Only a body put in by the constructor is cleared; a library body must survive the guard.
        if (m_standIn)
            rindle::detail::replaceBody(FunctionId::datawrap, nullptr);
    }
    // A copy would run the destructor a second time and clear the body while the other guard still
    // relies on it.
    DatawrapWhereMissing(const DatawrapWhereMissing&) = delete;
    DatawrapWhereMissing& operator=(const DatawrapWhereMissing&) = delete;

private:
    bool m_standIn = false;
};

// Members are built after the StartedLibrary base and destroyed before it, so the datawrap body is
// swapped in and out while that base exists.
class Freqz : public StartedLibrary
{
protected:
    ReferenceFile octave{"freqz.txt"};
    DatawrapWhereMissing datawrap;
};

TEST_F(Freqz, DefaultGridIsHalfCircleOf512Points)
{
    const Array& b = octave["fir"];
    Array w, s;
    const Array h = mlfFreqz(&w, &s, &b, nullptr, nullptr);
    ASSERT_EQ(h.dims(), (Dims{512, 1}));
    ASSERT_EQ(w.dims(), (Dims{512, 1}));
    EXPECT_EQ(w.value(1), 0.0);
    // The half circle is cut into 512 steps of pi / 512 starting at 0, so the grid ends one step
    // short of pi.
    EXPECT_NEAR(w.value(2), pi / 512, 1e-15);
    EXPECT_NEAR(w.value(512), 511 * pi / 512, 1e-14);
    EXPECT_LT(relativeError(h, octave["h_fir"]), 1e-12);
    EXPECT_LT(relativeError(w, octave["w_fir"]), 1e-15);
    // the 1024-point transform's first half
    const Array full = fft(b, Array(1024.0));
    // The bins of a 1024-point transform are 2 * pi / 1024 = pi / 512 apart, so the first 512 fall
    // on the default grid. The transpose turns the row into a column like h.
    EXPECT_LT(relativeError(h, full(span(1, 512)).transpose()), 1e-15);
}

TEST_F(Freqz, GridsAgainstOctave)
{
    const Array &b = octave["iirb"], &a = octave["iira"];
    {
        SCOPED_TRACE("256 points, whole circle");
        const Array n(256.0), whole("whole");
        Array w;
        const Array h = mlfFreqz(&w, nullptr, &b, &a, &n, &whole, nullptr);
        EXPECT_LT(relativeError(h, octave["h_iir"]), 1e-12);
        EXPECT_LT(relativeError(w, octave["w_iir"]), 1e-15);
        // The whole circle has steps of 2 * pi / 256, twice those of a half-circle grid with the
        // same count, and stops one step before 2 * pi.
        EXPECT_NEAR(w.value(256), 255 * 2 * pi / 256, 1e-14);
    }
    {
        SCOPED_TRACE("512 points at 48000 Hz");
        const Array n(512.0), Fs(48000.0);
        Array w, s;
        // A second number after the count is the sampling rate. The half circle then spans 0 to
        // 24000 Hz in steps of 24000 / 512 = 46.875 Hz, which puts the last point at 24000 -
        // 46.875 = 23953.125.
        const Array h = mlfFreqz(&w, &s, &b, &a, &n, &Fs, nullptr);
        EXPECT_LT(relativeError(h, octave["h_hz"]), 1e-12);
        ASSERT_EQ(w.numel(), 512);
        for (int k = 1; k <= 512; ++k)
            ASSERT_NEAR(w.value(k), 46.875 * (k - 1), 1e-9) << k;
        EXPECT_NEAR(w.value(512), 23953.125, 1e-9);
        EXPECT_EQ(s.field("xunits").toString(), "Hz");
        EXPECT_EQ(s.field("Fs").scalar(), 48000.0);
    }
    {
        SCOPED_TRACE("twosided and half are the range words too");
        // The mixed case of "TwoSided" also checks that range words are matched without regard to
        // case.
        const Array n(64.0), twosided("TwoSided"), half("half");
        const Array whole = mlfFreqz(nullptr, nullptr, &b, &a, &n, &twosided, nullptr);
        const Array halfGrid = mlfFreqz(nullptr, nullptr, &b, &a, &n, &half, nullptr);
        // For the whole circle the grid is exactly the 64 bins of a 64-point transform, so the
        // response is the plain quotient of two transforms.
        const Array H = rdivide(fft(b, n), fft(a, n));
        EXPECT_LT(relativeError(whole, H.transpose()), 1e-15);
        // 64 points on half the circle need transforms of twice that length, of which the first 64
        // bins are kept.
        const Array H2 = rdivide(fft(b, Array(128.0)), fft(a, Array(128.0)));
        EXPECT_LT(relativeError(halfGrid, H2(span(1, 64)).transpose()), 1e-15);
    }
}

TEST_F(Freqz, FilterLongerThanTheTransformIsWrappedFirst)
{
    const Array& b = octave["long"];
    // The default grid uses 1024-point transforms. A reference filter that fits into one would
    // leave the wrapping untested, so its length is checked first.
    ASSERT_GT(b.numel(), 1024);
    const Array h = mlfFreqz(nullptr, nullptr, &b, nullptr, nullptr);
    EXPECT_LT(relativeError(h, octave["h_long"]), 1e-12);
    // the wrapped transform samples the whole filter: compare with a direct sum at one bin
    const int bin = 37;
    std::complex<double> direct = 0;
    // Bin 37 lies at 36 * pi / 512 rad/sample. Wrapping loses nothing there, because the
    // exponential at any bin of the transform repeats every 1024 taps, so tap 1025 carries the
    // same factor as tap 1.
    for (int k = 1; k <= b.numel(); ++k)
        direct += b.value(k) * std::polar(1.0, -pi * (bin - 1) * (k - 1) / 512.0);
    // The absolute term keeps the tolerance from shrinking to nothing if the response at this bin
    // is small.
    EXPECT_NEAR(std::abs(h.complexValue(bin) - direct), 0.0, 1e-12 * std::abs(direct) + 1e-12);
}

TEST_F(Freqz, ListedFrequenciesKeepTheirShape)
{
    const Array &b = octave["iirb"], &a = octave["iira"];
    {
        SCOPED_TRACE("radians per sample, a column");
        const Array& wlist = octave["wlist"];
        Array w, s;
        const Array h = mlfFreqz(&w, &s, &b, &a, &wlist, nullptr);
        EXPECT_LT(relativeError(h, octave["h_list"]), 1e-12);
        // Listed frequencies must come back bit for bit, hence an error of exactly zero rather
        // than a tolerance.
        EXPECT_EQ(relativeError(w, wlist), 0.0);
        // fvflag is 1 for listed frequencies and 0 for a computed grid, as the plot record test
        // checks.
        EXPECT_EQ(s.field("fvflag").scalar(), 1.0);
        EXPECT_EQ(s.field("xunits").toString(), "rad/sample");
    }
    {
        SCOPED_TRACE("Hz at 48000, a row");
        const Array& flist = octave["flist"];
        const Array Fs(48000.0);
        Array w;
        const Array h = mlfFreqz(&w, nullptr, &b, &a, &flist, &Fs, nullptr);
        EXPECT_LT(relativeError(h, octave["h_flist"]), 1e-12);
        EXPECT_EQ(relativeError(w, flist), 0.0);
    }
    {
        SCOPED_TRACE("[0 1000 2000] at 48000");
        const Array f = row({0, 1000, 2000}), Fs(48000.0);
        Array w;
        const Array h = mlfFreqz(&w, nullptr, &b, &a, &f, &Fs, nullptr);
        // The response takes the row shape of the list, whereas a computed grid gives a column.
        EXPECT_EQ(h.dims(), (Dims{1, 3}));
        EXPECT_EQ(relativeError(w, f), 0.0);
    }
    {
        SCOPED_TRACE("two numbers are frequencies, never a count");
        const Array two = row({0, 0.5});
        Array w;
        const Array h = mlfFreqz(&w, nullptr, &b, &a, &two, nullptr);
        ASSERT_EQ(h.numel(), 2);
        // The expected value is summed term by term at exp(-j * w) without the library's
        // evaluation. At the first frequency, 0, it reduces to the sum of b over the sum of a.
        for (int k = 1; k <= 2; ++k) {
            std::complex<double> num = 0, den = 0;
            for (int i = 1; i <= b.numel(); ++i)
                num += b.value(i) * std::polar(1.0, -two.value(k) * (i - 1));
            for (int i = 1; i <= a.numel(); ++i)
                den += a.value(i) * std::polar(1.0, -two.value(k) * (i - 1));
            EXPECT_LT(std::abs(h.complexValue(k) - num / den), 1e-12 * std::abs(num / den));
        }
        EXPECT_EQ(relativeError(w, two), 0.0);
    }
}

TEST_F(Freqz, PlotRecordFieldsInOrder)
{
    const Array b = row({1, 0.5});
    Array s;
    mlfFreqz(nullptr, &s, &b, nullptr, nullptr);
    // The names are compared as one list, so an added, renamed or reordered field fails.
    EXPECT_EQ(s.fieldNames(),
              (std::vector<std::string>{"plot", "fvflag", "yunits", "xunits", "Fs"}));
    EXPECT_EQ(s.field("plot").toString(), "both");
    EXPECT_EQ(s.field("fvflag").scalar(), 0.0);
    EXPECT_EQ(s.field("yunits").toString(), "db");
    EXPECT_EQ(s.field("xunits").toString(), "rad/sample");
    EXPECT_TRUE(s.field("Fs").isEmpty());
}

TEST_F(Freqz, DenominatorZerosOnTheGridAreSilentAndAtListedFrequenciesWarn)
{
    std::vector<std::string> warnings;
    // The sink writes to a local vector, so the previous sink has to be back in place before the
    // test returns. The checks in between are EXPECTs, which do not leave the test early.
    const TextSink previous =
        setWarningSink([&](std::string_view text) { warnings.emplace_back(text); });
    const Array b(1.0), a = row({1, -1}); // a pole at DC
    const Array h = mlfFreqz(nullptr, nullptr, &b, &a, nullptr);
    // At w = 0 the denominator is 1 - 1 = 0, so the first point is 1 / 0.
    EXPECT_TRUE(std::isinf(h.value(1)));
    EXPECT_TRUE(warnings.empty());
    const Array dc = row({0, 1});
    const Array listed = mlfFreqz(nullptr, nullptr, &b, &a, &dc, nullptr);
    EXPECT_TRUE(std::isinf(listed.value(1)));
    // Comparing the whole list pins the warning to one occurrence, although two frequencies were
    // listed.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Divide by zero."}));
    setWarningSink(previous);
}

TEST_F(Freqz, NoOutputsReturnNothing)
{
    const Array b = row({1, 2, 3});
    EXPECT_NO_THROW(mlfVFreqz(&b, nullptr, nullptr));
    Results out(1);
    const Array* prhs[] = {&b};
    // With zero outputs requested, the slot must stay as it was, even though one is supplied.
    mlxFreqz(0, out.data(), 1, prhs);
    EXPECT_TRUE(out[0].isEmpty());
}

TEST_F(Freqz, CountAndParserMessages)
{
    const Array b = row({1, 2}), a(1.0), n(8.0), Fs(100.0), vec = row({1, 2}), word("wide");
    // Inputs after b and a are sorted by type into numbers and words. The "three numbers" row
    // passes five inputs, which is within the limit, so it is the parser that objects and not the
    // count check.
    const struct
    {
        const char* what;
        int nlhs;
        std::vector<const Array*> inputs;
        std::string message;
    } cases[] = {
        {"no input", 1, {}, "Not enough input arguments."},
        {"six inputs", 1, {&b, &a, &n, &Fs, &word, &word}, "Too many input arguments."},
        {"four outputs",
         4,
         {&b},
         "Run-time Error: File: freqz Line: 1 Column: 1 The function \"freqz\" was called with "
         "more than the declared number of outputs (3)."},
        {"three numbers", 1, {&b, &a, &n, &Fs, &Fs}, "Too many numeric options given."},
        {"vector rate", 1, {&b, &a, &n, &vec}, "The sampling frequency must be a scalar."},
        {"unknown word", 1, {&b, &a, &n, &word}, "Unrecognized string specified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Four slots cover the row that asks for one output more than the declared three.
        Results out(4);
        std::vector<const Array*> prhs = c.inputs;
        const Error e = errorOf(
            [&] { mlxFreqz(c.nlhs, out.data(), static_cast<int>(prhs.size()), prhs.data()); });
        EXPECT_EQ(e.message(), c.message);
    }
}

} // namespace
