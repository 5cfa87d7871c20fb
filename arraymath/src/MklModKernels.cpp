// Built with -frounding-math: the quotient is rounded under the mode set here, and the
// compiler must not move floating-point work across the mode switch.
#include "arraymath/MklKernels.h"

#include "mathkernel/Blas.h"

#include <cfenv>
#include <cmath>
#include <cstddef>

namespace {

using Wide = long double;

// Rounding toward minus infinity for the life of the object, then the caller's mode again.
class RoundDown
{
public:
    RoundDown() : m_saved(std::fegetround()) { std::fesetround(FE_DOWNWARD); }
    RoundDown(const RoundDown&) = delete;
    RoundDown& operator=(const RoundDown&) = delete;
    ~RoundDown() { std::fesetround(m_saved); }

private:
    int m_saved;
};

// Only called with b neither zero nor NaN.
inline double Mod(double a, double b)
{
    const Wide wa = a, wb = b;
    const Wide q = std::rint(wa / wb);
    return static_cast<double>(wa - wb * q);
}

inline bool ActsAsZero(double b)
{
    return b == 0.0 || std::isnan(b);
}

inline std::ptrdiff_t At(int i, int step)
{
    return static_cast<std::ptrdiff_t>(i) * step;
}

} // namespace

extern "C" {

void dmoddi(double* dst, int dstStep, const double* src, int srcStep, int count)
{
    RoundDown mode;
    for (int i = 0; i < count; ++i) {
        const double b = src[At(i, srcStep)];
        double& d = dst[At(i, dstStep)];
        if (!ActsAsZero(b))
            d = Mod(d, b);
    }
}

void dmodsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count)
{
    if (count <= 0)
        return;
    if (ActsAsZero(s)) {
        mathkernel::dcopy(count, src, srcStep, dst, dstStep);
        return;
    }
    RoundDown mode;
    for (int i = 0; i < count; ++i)
        dst[At(i, dstStep)] = Mod(src[At(i, srcStep)], s);
}

void dmodrsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count)
{
    RoundDown mode;
    for (int i = 0; i < count; ++i) {
        const double b = src[At(i, srcStep)];
        dst[At(i, dstStep)] = ActsAsZero(b) ? s : Mod(s, b);
    }
}

} // extern "C"
