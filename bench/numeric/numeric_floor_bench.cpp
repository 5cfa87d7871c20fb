// Arbix and numrt fft, freqz, conv and a .* b + c next to their floors: bare FFTW plans
// (FFTW_ESTIMATE, as the libraries plan) executed on prepared buffers, and plain loops.
// Every case reports its minor page faults per call. With SORVAN_BENCH_INPUTS set to a folder
// the inputs are written there first (raw doubles), for compare.py and octave_side.m.
#include "arraymath/MklFunctions.h"
#include "numrt/Numrt.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times library calls beside bare FFTW and plain loops on the same generated inputs, so that rows
// of equal size can be compared directly. Each benchmark prepares its operands first and hands
// Timed a body, which runs once untimed and then once per iteration. Library bodies create their
// result inside the body, so its allocation and release are part of the cost. The input files come
// from the same generators with the same parameters, and a change to one side has to be made on
// the other.
constexpr int kFirTaps = 4096;
constexpr int kFreqzPoints = 8192;
constexpr int kConvSignal = 100000;
constexpr int kConvTaps = 4096;
// Also the element count of the 1000-by-1000 and 500-by-2000 matrices below; the copies into them
// write this many values, so the shapes must keep the same product.
constexpr int kElements = 1000000;

// Depends on nothing but its arguments, so repeated calls give identical data. Sample 0 is 0 +
// 0.25 + 0 = 0.25; the last term is a small sawtooth that climbs from 0 to 0.016 and restarts
// every 17 samples.
std::vector<double> Wave(int n, double f, double g)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        x[k] = std::sin(f * k) + 0.25 * std::cos(g * k) + 1e-3 * (k % 17);
    return x;
}

// Re and Im are the two halves of the complex FFT input. The real-input transforms use Re alone,
// so they see the same real part as the complex ones.
std::vector<double> Re(int n)
{
    return Wave(n, 0.01, 0.37);
}
std::vector<double> Im(int n)
{
    return Wave(n, 0.023, 1.3);
}
// A decaying FIR filter.
std::vector<double> Fir()
{
    std::vector<double> b = Wave(kFirTaps, 0.05, 0.9);
    // The floating-point divisor keeps the exponent fractional. Tap 800 is scaled by exp(-1),
    // about 0.37, and the last, 4095, by about 0.006.
    for (int k = 0; k < kFirTaps; ++k)
        b[k] *= std::exp(-k / 800.0);
    return b;
}

// The file has no header and holds doubles in the machine's own byte order, so a reader gets the
// count from the file size. The folder must already exist, because fopen creates only the file.
void Write(const std::string& folder, const char* name, const std::vector<double>& v)
{
    const std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(v.data(), sizeof(double), v.size(), f);
        std::fclose(f);
    }
}

// Runs as the initialiser of a namespace-scope constant, which puts the files on disk ahead of the
// benchmarks without a custom main. Without the variable nothing is written and the value is
// false.
const bool kInputsWritten = [] {
    const char* folder = std::getenv("SORVAN_BENCH_INPUTS");
    if (!folder)
        return false;
    // The same three lengths that Fft registers; a size added there needs its files here too.
    for (int n : {4096, 65536, 262144}) {
        Write(folder, ("re_" + std::to_string(n) + ".bin").c_str(), Re(n));
        Write(folder, ("im_" + std::to_string(n) + ".bin").c_str(), Im(n));
    }
    Write(folder, "fir.bin", Fir());
    // Frequencies and lengths repeat those of the operands in NumrtConv.
    Write(folder, "conv_x.bin", Wave(kConvSignal, 0.37, 1.3));
    Write(folder, "conv_h.bin", Wave(kConvTaps, 0.05, 0.9));
    // These three repeat the a, b and c of the multiply-add benchmarks.
    Write(folder, "a.bin", Wave(kElements, 0.001, 0.3));
    Write(folder, "b.bin", Wave(kElements, 0.002, 0.5));
    Write(folder, "c.bin", Wave(kElements, 0.003, 0.7));
    return true;
}();

// The counter covers the whole process and only grows, so a single reading means little; Timed
// subtracts two.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Runs the timed loop and reports page faults per call.
template <class Body> void Timed(benchmark::State& state, Body body)
{
    body(); // plans and first-touch memory outside the timing
    // Read after the warm-up call, so the faults of planning and first touch are not charged to
    // the loop.
    const long before = MinorFaults();
    for (auto _ : state)
        body();
    // Dividing as doubles keeps fractions: 5 faults over 10 iterations report 0.5. For scale, a
    // million doubles fill about 1953 pages of 4 KiB, so a result whose memory is mapped anew on
    // each call shows up as roughly that many.
    state.counters["faults"] =
        static_cast<double>(MinorFaults() - before) / static_cast<double>(state.iterations());
}

// With im null the imaginary storage is never requested. When given, im must not be longer than
// re, since the copy runs to the end of im.
numrt::Array NumrtColumn(const std::vector<double>& re, const std::vector<double>* im = nullptr)
{
    numrt::Array x = numrt::zeros(static_cast<int>(re.size()), 1);
    std::copy(re.begin(), re.end(), x.mutableRealData());
    if (im)
        std::copy(im->begin(), im->end(), x.mutableImagData());
    return x;
}

// Here a null imaginary pointer marks real input. im must be as long as re, because only the
// length of re is passed.
CMklArray ArbixColumn(const std::vector<double>& re, const std::vector<double>* im = nullptr)
{
    return CMklArray(static_cast<int>(re.size()), 1, re.data(), im ? im->data() : nullptr);
}

// ---- floors: bare FFTW plans on prepared buffers

void BareFftwC2c(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    fftw_complex* in = fftw_alloc_complex(n);
    fftw_complex* out = fftw_alloc_complex(n);
    // Planned before the input is filled, an order that stays valid if the flag changes: FFTW's
    // measuring modes overwrite the buffers, while FFTW_ESTIMATE leaves them alone.
    const fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    const std::vector<double> re = Re(n), im = Im(n);
    // FFTW wants real and imaginary parts interleaved, so the two separate vectors are merged
    // here, outside the timing.
    for (int k = 0; k < n; ++k) {
        in[k][0] = re[k];
        in[k][1] = im[k];
    }
    Timed(state, [&] {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    });
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

void BareFftwR2c(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double* in = fftw_alloc_real(n);
    // A real input has a conjugate-symmetric spectrum, so FFTW stores only n / 2 + 1 bins: 2049
    // for n = 4096.
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    const fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    const std::vector<double> re = Re(n);
    std::copy(re.begin(), re.end(), in);
    // An out-of-place real-to-complex transform preserves its input by default, so every call
    // works on the same samples.
    Timed(state, [&] {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    });
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// ---- Arbix

void ArbixFftComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> re = Re(n), im = Im(n);
    const CMklArray x = ArbixColumn(re, &im);
    Timed(state, [&] {
        CMklArray spectrum = mkl::fft(x, 0);
        benchmark::DoNotOptimize(spectrum);
    });
}

void ArbixFftReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> re = Re(n);
    const CMklArray x = ArbixColumn(re);
    Timed(state, [&] {
        CMklArray spectrum = mkl::fft(x, 0);
        benchmark::DoNotOptimize(spectrum);
    });
}

// freqz(b, 1, 8192) of a 4096-tap FIR: the frequencies pi * (0 ... 8191) / 8192.
void ArbixFreqz(benchmark::State& state)
{
    const std::vector<double> taps = Fir();
    const CMklArray b(1, kFirTaps, taps.data(), nullptr);
    // A denominator of 1 makes the response that of the FIR taps alone.
    const CMklArray a(1.0);
    std::vector<double> w(kFreqzPoints);
    // acos(-1.0) is pi. Entry 4096 is pi / 2 and the last lies one step short of pi.
    for (int k = 0; k < kFreqzPoints; ++k)
        w[k] = std::acos(-1.0) * k / kFreqzPoints;
    const CMklArray frequencies(kFreqzPoints, 1, w.data(), nullptr);
    Timed(state, [&] {
        CMklArray h = mkl::freqz(b, a, frequencies);
        benchmark::DoNotOptimize(h);
    });
}

// ---- numrt

void NumrtFftComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> re = Re(n), im = Im(n);
    const numrt::Array x = NumrtColumn(re, &im);
    Timed(state, [&] {
        numrt::Array spectrum = numrt::fft(x);
        benchmark::DoNotOptimize(spectrum.realData());
    });
}

void NumrtFftReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const numrt::Array x = NumrtColumn(Re(n));
    Timed(state, [&] {
        numrt::Array spectrum = numrt::fft(x);
        benchmark::DoNotOptimize(spectrum.realData());
    });
}

void NumrtConv(benchmark::State& state)
{
    const numrt::Array x = NumrtColumn(Wave(kConvSignal, 0.37, 1.3));
    const numrt::Array h = NumrtColumn(Wave(kConvTaps, 0.05, 0.9));
    Timed(state, [&] {
        numrt::Array y = numrt::conv(x, h);
        benchmark::DoNotOptimize(y.realData());
    });
}

void NumrtTimesPlus(benchmark::State& state)
{
    const numrt::Array a = NumrtColumn(Wave(kElements, 0.001, 0.3));
    const numrt::Array b = NumrtColumn(Wave(kElements, 0.002, 0.5));
    const numrt::Array c = NumrtColumn(Wave(kElements, 0.003, 0.7));
    Timed(state, [&] {
        // Two library operations stand here against the single pass of the plain loops.
        numrt::Array y = numrt::times(a, b) + c;
        benchmark::DoNotOptimize(y.realData());
    });
}

// The loop a .* b + c stands for, its result allocated per call as an array's is.
void PlainLoopTimesPlus(benchmark::State& state)
{
    const std::vector<double> a = Wave(kElements, 0.001, 0.3), b = Wave(kElements, 0.002, 0.5),
                              c = Wave(kElements, 0.003, 0.7);
    Timed(state, [&] {
        // The constructor zero-fills the vector before the loop overwrites it, so this floor
        // includes one extra write pass.
        std::vector<double> y(kElements);
        for (int k = 0; k < kElements; ++k)
            y[k] = a[k] * b[k] + c[k];
        benchmark::DoNotOptimize(y.data());
    });
}

// The same loop into a result allocated once.
void PreallocatedLoopTimesPlus(benchmark::State& state)
{
    const std::vector<double> a = Wave(kElements, 0.001, 0.3), b = Wave(kElements, 0.002, 0.5),
                              c = Wave(kElements, 0.003, 0.7);
    // Declared outside the body, so the warm-up call has already touched its pages and the timing
    // holds just the arithmetic.
    std::vector<double> y(kElements);
    Timed(state, [&] {
        for (int k = 0; k < kElements; ++k)
            y[k] = a[k] * b[k] + c[k];
        benchmark::DoNotOptimize(y.data());
    });
}

// x(:) and reshape of a 1000-by-1000 matrix: fresh storage holding a copy of the elements.
void NumrtColonAll(benchmark::State& state)
{
    numrt::Array x = numrt::zeros(1000, 1000);
    const std::vector<double> values = Wave(kElements, 0.001, 0.3);
    std::copy(values.begin(), values.end(), x.mutableRealData());
    // Indexing through a const reference makes sure that a const operator() is the one measured.
    const numrt::Array& source = x;
    Timed(state, [&] {
        numrt::Array y = source(numrt::all);
        benchmark::DoNotOptimize(y.realData());
    });
}

void NumrtReshape(benchmark::State& state)
{
    numrt::Array x = numrt::zeros(1000, 1000);
    const std::vector<double> values = Wave(kElements, 0.001, 0.3);
    std::copy(values.begin(), values.end(), x.mutableRealData());
    Timed(state, [&] {
        numrt::Array y = numrt::reshape(x, 500, 2000);
        benchmark::DoNotOptimize(y.realData());
    });
}

// The copy they stand for, into a vector allocated per call as an array's storage is.
void PlainCopy(benchmark::State& state)
{
    const std::vector<double> x = Wave(kElements, 0.001, 0.3);
    Timed(state, [&] {
        // Copy construction writes each element once, without the zero fill of a sized vector.
        std::vector<double> y(x);
        benchmark::DoNotOptimize(y.data());
    });
}

// Receives one value per repetition and must not get an empty vector, as the end iterator would
// then be dereferenced. The minimum is the run least disturbed by other load.
double Min(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

void Fft(benchmark::internal::Benchmark* b)
{
    b->Arg(4096)->Arg(65536)->Arg(262144);
}

// Ends without a semicolon so that a use can chain further settings, as the FFT cases do with
// Apply(Fft). Cases without it take their sizes from the constants at the top.
#define NUMERIC_BENCHMARK(name)                                                                    \
    BENCHMARK(name)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min)

NUMERIC_BENCHMARK(BareFftwC2c)->Apply(Fft);
NUMERIC_BENCHMARK(BareFftwR2c)->Apply(Fft);
NUMERIC_BENCHMARK(ArbixFftComplex)->Apply(Fft);
NUMERIC_BENCHMARK(ArbixFftReal)->Apply(Fft);
NUMERIC_BENCHMARK(ArbixFreqz);
NUMERIC_BENCHMARK(NumrtFftComplex)->Apply(Fft);
NUMERIC_BENCHMARK(NumrtFftReal)->Apply(Fft);
NUMERIC_BENCHMARK(NumrtConv);
NUMERIC_BENCHMARK(NumrtTimesPlus);
NUMERIC_BENCHMARK(PlainLoopTimesPlus);
NUMERIC_BENCHMARK(PreallocatedLoopTimesPlus);
NUMERIC_BENCHMARK(NumrtColonAll);
NUMERIC_BENCHMARK(NumrtReshape);
NUMERIC_BENCHMARK(PlainCopy);

} // namespace
