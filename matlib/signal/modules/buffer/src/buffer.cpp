// [y, z, opt] = buffer(x, n, p, opt): the vector x cut into frames of n samples, the columns of
// y. The overlap p (default 0) repeats the last p samples of each frame at the start of the
// next (0 < p < n); a negative p skips -p samples between frames.
// - Overlap: opt is the p initial samples in front of x (default zeros) or "nodelay" (the first
//   frame starts with x(1)). Underlap: opt is the number of samples of x skipped before the first
//   frame (0 .. -p, default 0).
// - With one output the last frame is completed with zeros. With z, y holds only full frames and
//   z (oriented as x) the samples left for the next call; the third output is what that call
//   takes as opt: the last p samples of the last frame (overlap) or the samples still to skip
//   (underlap).
// Failures from a partially built result leave nothing behind: the outputs are set at the end.

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>
#include <numrt/Ops.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using Complex = std::complex<double>;

bool isNumber(const numrt::Array& a)
{
    return a.isNumeric() || a.isLogical();
}

long long wholeNumber(const numrt::Array& a, const char* what)
{
    if (!isNumber(a) || a.numel() != 1 || a.isComplex())
        numrt::error("%s must be a real scalar.", numrt::Array(what));
    const double v = a.value(1);
    if (!std::isfinite(v) || v != std::floor(v) || std::abs(v) > 1e9)
        numrt::error("%s must be a whole number.", numrt::Array(what));
    return static_cast<long long>(v);
}

numrt::Array toArray(const std::vector<Complex>& v, int rows, int cols, bool complexValued)
{
    return numrt::fromComplexValues(v.data(), rows, cols, complexValued);
}

void bufferFrames(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    if (nrhs < 2 || nrhs > 4)
        numrt::error("Incorrect number of input arguments.");
    for (int k = 0; k < nrhs; ++k)
        if (!prhs[k])
            numrt::error("Incorrect number of input arguments.");
    if (nlhs > 3)
        numrt::error("Too many output arguments.");

    const numrt::Array& xIn = *prhs[0];
    if (!isNumber(xIn))
        numrt::error("The input X must be numeric.");
    if (!xIn.isEmpty() && (!xIn.isVector() || xIn.ndims() > 2))
        numrt::error("The input X must be a vector.");
    const long long n = wholeNumber(*prhs[1], "The frame size N");
    if (n < 1)
        numrt::error("The frame size N must be at least 1.");
    const long long p =
        nrhs >= 3 && !prhs[2]->isEmpty() ? wholeNumber(*prhs[2], "The overlap P") : 0;
    if (p >= n)
        numrt::error("The overlap P must be less than the frame size N.");

    const bool complexValued = xIn.isComplex();
    const long long L = xIn.numel();
    std::vector<Complex> x(static_cast<std::size_t>(L));
    for (long long k = 0; k < L; ++k)
        x[static_cast<std::size_t>(k)] = xIn.complexValue(static_cast<int>(k) + 1);
    const bool withRemainder = nlhs >= 2;

    // The samples the frames are cut from, the position of the first frame in it, the step
    // from frame to frame and the number of frames.
    std::vector<Complex> stream;
    long long start = 0, frames = 0, consumed = 0;
    const long long step = n - p;
    std::vector<Complex> nextOpt;
    long long nextSkip = 0;
    if (p >= 0) {
        bool nodelay = false;
        std::vector<Complex> initial(static_cast<std::size_t>(p), 0.0);
        if (nrhs == 4 && !prhs[3]->isEmpty()) {
            const numrt::Array& opt = *prhs[3];
            if (opt.isChar()) {
                std::string text = opt.toString();
                std::transform(text.begin(), text.end(), text.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (text != "nodelay")
                    numrt::error("The option must be 'nodelay' or a vector of initial conditions.");
                nodelay = true;
            } else {
                if (!isNumber(opt) || opt.numel() != p || (p > 0 && !opt.isVector()))
                    numrt::error("The initial conditions must be a vector of P samples.");
                for (long long k = 0; k < p; ++k)
                    initial[static_cast<std::size_t>(k)] =
                        opt.complexValue(static_cast<int>(k) + 1);
            }
        }
        const long long lead = nodelay ? 0 : p;
        stream = nodelay ? x : initial;
        if (!nodelay)
            stream.insert(stream.end(), x.begin(), x.end());
        // frames whose new samples are all in x, and those touching x at all
        const long long full = nodelay ? (L >= n ? 1 + (L - n) / step : 0) : L / step;
        const long long touched = nodelay
                                      ? (L == 0 ? 0 : 1 + (std::max(0LL, L - n) + step - 1) / step)
                                      : (L + step - 1) / step;
        frames = withRemainder ? full : touched;
        const long long end = full > 0 ? (full - 1) * step + n : lead; // stream samples used
        consumed = end - lead;
        for (long long k = end - p; k < end; ++k)
            nextOpt.push_back(k >= 0 ? stream[static_cast<std::size_t>(k)] : Complex(0.0));
    } else {
        long long offset = 0;
        if (nrhs == 4 && !prhs[3]->isEmpty()) {
            offset = wholeNumber(*prhs[3], "The number of samples to skip");
            if (offset < 0 || offset > -p)
                numrt::error("The number of samples to skip must lie between 0 and -P.");
        }
        stream = x;
        start = offset;
        const long long full = L - offset >= n ? (L - offset - n) / step + 1 : 0;
        const long long touched = L > offset ? (L - offset + step - 1) / step : 0;
        frames = withRemainder ? full : touched;
        const long long next = offset + full * step;
        consumed = std::min(next, L);
        nextSkip = next > L ? next - L : 0;
    }

    std::vector<Complex> y(static_cast<std::size_t>(n * frames), 0.0);
    for (long long j = 0; j < frames; ++j)
        for (long long k = 0; k < n; ++k) {
            const long long at = start + j * step + k;
            if (at < static_cast<long long>(stream.size()))
                y[static_cast<std::size_t>(j * n + k)] = stream[static_cast<std::size_t>(at)];
        }
    numrt::Array yOut = toArray(y, static_cast<int>(n), static_cast<int>(frames), complexValued);
    numrt::Array zOut, optOut;
    if (withRemainder) {
        std::vector<Complex> z(x.begin() + static_cast<std::ptrdiff_t>(consumed), x.end());
        const int count = static_cast<int>(z.size());
        zOut =
            xIn.isRow() ? toArray(z, 1, count, complexValued) : toArray(z, count, 1, complexValued);
        if (p > 0)
            optOut = toArray(nextOpt, static_cast<int>(p), 1, complexValued);
        else if (p < 0)
            optOut = numrt::Array(static_cast<double>(nextSkip));
    }
    plhs[0] = numrt::newArray(std::move(yOut));
    if (nlhs > 1)
        plhs[1] = numrt::newArray(std::move(zOut));
    if (nlhs > 2)
        plhs[2] = numrt::newArray(std::move(optOut));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    try {
        bufferFrames(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function buffer");
    }
}
