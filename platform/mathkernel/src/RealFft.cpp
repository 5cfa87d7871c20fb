#include "mathkernel/RealFft.h"

#include "FftPlans.h"

#include <stdexcept>
#include <vector>

namespace mathkernel {
namespace {

using detail::PlanFor;
using detail::PlanKind;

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
    fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(data);
    fftw_execute_dft_r2c(PlanFor(PlanKind::RealForward, n, true, {data}), data, spectrum);
    // FFTW leaves (re, im) pairs of bins 0 ... n/2; the packed layout wants the real parts
    // first, then the imaginary parts of bins 1 ... n/2 - 1 from position n/2 + 2.
    const int h = n / 2;
    std::vector<double>& imag = Scratch(h);
    for (int k = 1; k < h; ++k)
        imag[k] = data[2 * k + 1];
    for (int k = 0; k <= h; ++k)
        data[k] = data[2 * k];
    data[h + 1] = 0.0;
    for (int k = 1; k < h; ++k)
        data[h + 1 + k] = imag[k];
}

void RealInversePacked(double* data, int n)
{
    CheckLength(n);
    const int h = n / 2;
    std::vector<double>& imag = Scratch(h);
    for (int k = 1; k < h; ++k)
        imag[k] = data[h + 1 + k];
    for (int k = h; k >= 0; --k)
        data[2 * k] = data[k];
    data[1] = 0.0;
    data[2 * h + 1] = 0.0;
    for (int k = 1; k < h; ++k)
        data[2 * k + 1] = imag[k];
    fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(data);
    fftw_execute_dft_c2r(PlanFor(PlanKind::RealInverse, n, true, {data}), spectrum, data);
    const double scale = 1.0 / n;
    for (int k = 0; k < n; ++k)
        data[k] *= scale;
}

} // namespace mathkernel
