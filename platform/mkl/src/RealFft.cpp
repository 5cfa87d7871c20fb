/*
 * Runs real FFTs in place through FFTW and converts between its interleaved bins and a packed
 * layout with the real parts first. Both transforms check the length, fetch the cached plans for
 * it and pick one by the buffer's alignment; the forward one rearranges after executing, the
 * inverse before. Plans are shared by all threads under one lock, while scratch room is per
 * thread. The caller's buffer must hold n + 2 doubles.
 */
#include "mkl/RealFft.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace mathkernel {
namespace {

// In-place plans of one length: one for buffers aligned as fftw_malloc aligns them, one for
// any other buffer.
struct LengthPlans
{
    int alignment = 0;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    fftw_plan forwardUnaligned = nullptr;
    fftw_plan inverseUnaligned = nullptr;

    LengthPlans() = default;
    LengthPlans(const LengthPlans&) = delete;
    LengthPlans& operator=(const LengthPlans&) = delete;
    ~LengthPlans()
    {
        for (fftw_plan p : {forward, inverse, forwardUnaligned, inverseUnaligned})
            if (p)
                fftw_destroy_plan(p);
    }
};

std::mutex& PlanLock()
{
    static std::mutex lock;
    return lock;
}

// Entries are not erased while the program runs and sit behind unique_ptr, so the returned
// reference stays valid after the lock is released and as the map grows.
const LengthPlans& PlansFor(int n)
{
    static std::map<int, std::unique_ptr<LengthPlans>> plans;
    // The planner is not thread-safe; execution of a finished plan is.
    std::lock_guard<std::mutex> guard(PlanLock());
    auto it = plans.find(n);
    if (it != plans.end())
        return *it->second;
    // Declared after the guard, so if a throw follows, the plans already made are destroyed while
    // the lock is still held.
    auto made = std::make_unique<LengthPlans>();
    double* buffer = fftw_alloc_real(static_cast<std::size_t>(n) + 2);
    if (!buffer)
        throw std::bad_alloc();
    fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(buffer);
    made->alignment = fftw_alignment_of(buffer);
    made->forward = fftw_plan_dft_r2c_1d(n, buffer, spectrum, FFTW_ESTIMATE);
    made->inverse = fftw_plan_dft_c2r_1d(n, spectrum, buffer, FFTW_ESTIMATE);
    made->forwardUnaligned =
        fftw_plan_dft_r2c_1d(n, buffer, spectrum, FFTW_ESTIMATE | FFTW_UNALIGNED);
    made->inverseUnaligned =
        fftw_plan_dft_c2r_1d(n, spectrum, buffer, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftw_free(buffer);
    if (!made->forward || !made->inverse || !made->forwardUnaligned || !made->inverseUnaligned)
        throw std::runtime_error("FFT plan could not be made");
    return *plans.emplace(n, std::move(made)).first->second;
}

// Per-thread room for the imaginary parts while the layout is rearranged in place.
std::vector<double>& Scratch(int size)
{
    thread_local std::vector<double> scratch;
    if (scratch.size() < static_cast<std::size_t>(size))
        scratch.resize(static_cast<std::size_t>(size));
    return scratch;
}

void CheckLength(int n)
{
    if (n < 2 || n % 2 != 0)
        throw std::invalid_argument("packed real FFT needs an even length of at least 2");
}

} // namespace

void RealForwardPacked(double* data, int n)
{
    CheckLength(n);
    const LengthPlans& plans = PlansFor(n);
    fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(data);
    if (fftw_alignment_of(data) == plans.alignment)
        fftw_execute_dft_r2c(plans.forward, data, spectrum);
    else
        fftw_execute_dft_r2c(plans.forwardUnaligned, data, spectrum);
    // FFTW leaves (re, im) pairs of bins 0 ... n/2; the packed layout wants the real parts
    // first, then the imaginary parts of bins 1 ... n/2 - 1 from position n/2 + 2.
    const int h = n / 2;
    std::vector<double>& imag = Scratch(h);
    for (int k = 1; k < h; ++k)
        imag[k] = data[2 * k + 1];
    // Going up never overwrites a real part still to be read; for n = 8, data[3] takes data[6],
    // replacing the imaginary part of bin 1 saved above.
    for (int k = 0; k <= h; ++k)
        data[k] = data[2 * k];
    data[h + 1] = 0.0;
    for (int k = 1; k < h; ++k)
        data[h + 1 + k] = imag[k];
}

void RealInversePacked(double* data, int n)
{
    CheckLength(n);
    const LengthPlans& plans = PlansFor(n);
    const int h = n / 2;
    std::vector<double>& imag = Scratch(h);
    for (int k = 1; k < h; ++k)
        imag[k] = data[h + 1 + k];
    // Going down keeps unread values intact: upwards, k = 1 would overwrite data[2] before k = 2
    // reads it.
    for (int k = h; k >= 0; --k)
        data[2 * k] = data[k];
    // Bins 0 and n/2 of a real signal have no imaginary part, so what the packed input held for
    // them is ignored.
    data[1] = 0.0;
    data[2 * h + 1] = 0.0;
    for (int k = 1; k < h; ++k)
        data[2 * k + 1] = imag[k];
    fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(data);
    if (fftw_alignment_of(data) == plans.alignment)
        fftw_execute_dft_c2r(plans.inverse, spectrum, data);
    else
        fftw_execute_dft_c2r(plans.inverseUnaligned, spectrum, data);
    // FFTW does not normalise, so without this a forward and inverse pair would return n times the
    // input.
    const double scale = 1.0 / n;
    for (int k = 0; k < n; ++k)
        data[k] *= scale;
}

} // namespace mathkernel
