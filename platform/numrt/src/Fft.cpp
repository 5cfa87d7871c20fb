// fft and ifft on FFTW. Plans are made once per length and kind under a lock with
// FFTW_ESTIMATE (no wisdom, no timing: the same plan every run) and executed without the lock
// through FFTW's thread-safe new-array execute functions on per-call buffers. A real input is
// transformed straight from its storage (real-to-complex, the upper half mirrored).

#include "ArrayData.h"
#include "numrt/Error.h"
#include "numrt/Ops.h"
#include "numrt/Signal.h"

#include <fftw3.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace numrt {

namespace {

enum class PlanKind { RealForward, ComplexForward, ComplexBackward };

class PlanCache
{
public:
    // FFTW's planner is shared by every user in the process (other layers plan too).
    PlanCache() { fftw_make_planner_thread_safe(); }
    ~PlanCache()
    {
        for (auto& [key, plan] : plans_)
            fftw_destroy_plan(plan);
    }

    // The plan for n points; unaligned plans serve arrays whose columns do not start on
    // FFTW's SIMD alignment.
    fftw_plan get(int n, PlanKind kind, bool unaligned)
    {
        const Key key{n, kind, unaligned};
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = plans_.find(key); it != plans_.end())
            return it->second;
        const unsigned flags = FFTW_ESTIMATE | (unaligned ? FFTW_UNALIGNED : 0u);
        // planning buffers of the layout the transforms run on: real or interleaved input,
        // interleaved output
        fftw_complex* in = fftw_alloc_complex(static_cast<std::size_t>(n));
        fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n));
        if (!in || !out) {
            fftw_free(in);
            fftw_free(out);
            error("Out of memory.");
        }
        fftw_plan plan = nullptr;
        if (kind == PlanKind::RealForward)
            plan = fftw_plan_dft_r2c_1d(n, reinterpret_cast<double*>(in), out, flags);
        else
            plan = fftw_plan_dft_1d(
                n, in, out, kind == PlanKind::ComplexForward ? FFTW_FORWARD : FFTW_BACKWARD, flags);
        fftw_free(in);
        fftw_free(out);
        if (!plan)
            error("The FFT of this length could not be planned.");
        plans_.emplace(key, plan);
        return plan;
    }

private:
    using Key = std::tuple<int, PlanKind, bool>;
    std::mutex mutex_;
    std::map<Key, fftw_plan> plans_;
};

PlanCache& plans()
{
    static PlanCache cache;
    return cache;
}

bool misaligned(const double* p)
{
    return p && fftw_alignment_of(const_cast<double*>(p)) != 0;
}

// The transform along the columns of a 2-D layout of `cols` columns of m rows, padded or
// truncated to n.
Array transformColumns(const ArrayData& x, int m, int cols, int n, bool inverse)
{
    if (n == 0)
        return zeros(0, cols);
    // the input columns, padded or cut to n rows when the length changes
    Doubles padRe, padIm;
    const double* inRe = x.re.data();
    const double* inIm = x.complex() ? x.im.data() : nullptr;
    if (n != m) {
        const std::size_t total = static_cast<std::size_t>(n) * cols;
        padRe.assign(total, 0.0);
        if (x.complex())
            padIm.assign(total, 0.0);
        const int keep = std::min(m, n);
        for (int c = 0; c < cols; ++c) {
            for (int k = 0; k < keep; ++k) {
                padRe[k + static_cast<std::size_t>(n) * c] =
                    x.re[k + static_cast<std::size_t>(m) * c];
                if (x.complex())
                    padIm[k + static_cast<std::size_t>(n) * c] =
                        x.im[k + static_cast<std::size_t>(m) * c];
            }
        }
        inRe = padRe.data();
        inIm = x.complex() ? padIm.data() : nullptr;
    }
    auto out = std::make_shared<ArrayData>();
    out->dims = checkedDims(n, cols);
    const std::size_t total = static_cast<std::size_t>(n) * cols;
    out->re.resize(total);
    out->im.resize(total);

    // Transforms land in a per-thread buffer that only grows, so that repeated transforms of
    // one length touch no fresh memory.
    thread_local std::unique_ptr<fftw_complex[], decltype(&fftw_free)> buffer(nullptr, fftw_free);
    thread_local std::size_t capacity = 0;
    const std::size_t needed = 2 * static_cast<std::size_t>(n);
    if (capacity < needed) {
        buffer.reset(fftw_alloc_complex(needed));
        capacity = buffer ? needed : 0;
        if (!buffer)
            error("Out of memory.");
    }
    struct View
    {
        fftw_complex* p;
    };
    const View spectrum{buffer.get()};
    const View signalBuffer{buffer.get() + n};
    const double scale = static_cast<double>(n);
    if (!inIm) {
        bool unaligned = false;
        for (int c = 0; c < cols && !unaligned; ++c)
            unaligned = misaligned(inRe + static_cast<std::size_t>(n) * c);
        fftw_plan plan = plans().get(n, PlanKind::RealForward, unaligned);
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(n) * c;
            double* re = out->re.data() + at;
            double* im = out->im.data() + at;
            fftw_execute_dft_r2c(plan, const_cast<double*>(inRe + at), spectrum.p);
            const int half = n / 2 + 1;
            // ifft(x) = conj(fft(x)) / n for real x
            if (inverse) {
                for (int k = 0; k < half; ++k) {
                    re[k] = spectrum.p[k][0] / scale;
                    im[k] = -spectrum.p[k][1] / scale;
                }
            } else {
                for (int k = 0; k < half; ++k) {
                    re[k] = spectrum.p[k][0];
                    im[k] = spectrum.p[k][1];
                }
            }
            // the upper half of a real signal's transform mirrors the lower half
            for (int k = half; k < n; ++k) {
                re[k] = re[n - k];
                im[k] = -im[n - k];
            }
        }
    } else {
        const View signal = signalBuffer;
        fftw_plan plan =
            plans().get(n, inverse ? PlanKind::ComplexBackward : PlanKind::ComplexForward, false);
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(n) * c;
            for (int k = 0; k < n; ++k) {
                signal.p[k][0] = inRe[at + k];
                signal.p[k][1] = inIm[at + k];
            }
            fftw_execute_dft(plan, signal.p, spectrum.p);
            double* re = out->re.data() + at;
            double* im = out->im.data() + at;
            const double divisor = inverse ? scale : 1.0;
            for (int k = 0; k < n; ++k) {
                re[k] = spectrum.p[k][0] / divisor;
                im[k] = spectrum.p[k][1] / divisor;
            }
        }
    }
    demote(*out);
    return Array(std::move(out));
}

Array transform(const Array& x, const Array& nArg, int dimIn, bool inverse)
{
    const ArrayData& d = x.data();
    if (!d.numericLike())
        error("The FFT needs a numeric input.");
    int n = -1;
    if (!nArg.isEmpty()) {
        const double v = nArg.scalar();
        if (!(v >= 0) || v != std::floor(v) || v > 2147483647.0)
            error("FFT length must be a non-negative integer scalar.");
        n = static_cast<int>(v);
    }
    const Dims dims = d.dims;
    int dim = dimIn;
    if (dim == 0)
        dim = dims.rows != 1 ? 1 : (dims.cols != 1 ? 2 : (dims.pages != 1 ? 3 : 1));
    if (dim == 3 || dims.pages != 1)
        error("The FFT is supported along the first two dimensions of a 2-D array.");
    if (dim < 1 || dim > 3)
        error("Dimension argument must be a positive integer.");
    if (dim == 2) {
        if (dims.rows == 1) {
            // a row is contiguous: transform it as a column and turn it back
            auto column = std::make_shared<ArrayData>(d);
            column->dims = {dims.cols, 1, 1};
            Array t = transformColumns(*column, dims.cols, 1, n < 0 ? dims.cols : n, inverse);
            return t.transpose();
        }
        return transform(x.transpose(), nArg, 1, inverse).transpose();
    }
    if (d.cls != ClassId::Double) {
        Array asDouble = x + 0.0;
        return transformColumns(asDouble.data(), dims.rows, dims.cols, n < 0 ? dims.rows : n,
                                inverse);
    }
    return transformColumns(d, dims.rows, dims.cols, n < 0 ? dims.rows : n, inverse);
}

} // namespace

Array fft(const Array& x, const Array& n, int dim)
{
    return transform(x, n, dim, false);
}
Array ifft(const Array& x, const Array& n, int dim)
{
    return transform(x, n, dim, true);
}

} // namespace numrt
