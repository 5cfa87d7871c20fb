// The process's one FFTW plan cache, behind the transforms of Fft.h and RealFft.h.
#include "mathkernel/Fft.h"
#include "FftPlans.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <tuple>

namespace mathkernel {
namespace detail {
namespace {

class PlanCache
{
public:
    // Other code in the process may plan as well; FFTW's planner itself is not thread-safe.
    PlanCache() { fftw_make_planner_thread_safe(); }
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;
    ~PlanCache()
    {
        for (auto& entry : plans_)
            fftw_destroy_plan(entry.second);
    }

    fftw_plan get(PlanKind kind, int n, bool inPlace, bool aligned)
    {
        const Key key{kind, n, inPlace, aligned};
        std::lock_guard<std::mutex> guard(mutex_);
        if (auto it = plans_.find(key); it != plans_.end())
            return it->second;
        fftw_plan plan = make(kind, n, inPlace, aligned ? 0u : FFTW_UNALIGNED);
        if (!plan)
            throw std::runtime_error("FFT plan could not be made");
        plans_.emplace(key, plan);
        return plan;
    }

private:
    using Key = std::tuple<PlanKind, int, bool, bool>;

    // Planning buffers have FFTW's own (SIMD) alignment; FFTW_ESTIMATE leaves them untouched.
    static fftw_plan make(PlanKind kind, int n, bool inPlace, unsigned alignment)
    {
        const std::size_t room = 2 * static_cast<std::size_t>(n) + 2;
        double* a = fftw_alloc_real(room);
        double* b = fftw_alloc_real(room);
        if (!a || !b) {
            fftw_free(a);
            fftw_free(b);
            throw std::bad_alloc();
        }
        const unsigned flags = FFTW_ESTIMATE | alignment;
        auto* ca = reinterpret_cast<fftw_complex*>(a);
        auto* cb = reinterpret_cast<fftw_complex*>(b);
        fftw_plan plan = nullptr;
        switch (kind) {
        case PlanKind::ComplexForward:
        case PlanKind::ComplexBackward:
            plan = fftw_plan_dft_1d(n, ca, inPlace ? ca : cb,
                                    kind == PlanKind::ComplexForward ? FFTW_FORWARD : FFTW_BACKWARD,
                                    flags);
            break;
        case PlanKind::RealForward:
            plan = fftw_plan_dft_r2c_1d(n, a, inPlace ? ca : cb, flags);
            break;
        case PlanKind::RealInverse:
            plan = fftw_plan_dft_c2r_1d(n, ca, inPlace ? a : b, flags);
            break;
        }
        fftw_free(a);
        fftw_free(b);
        return plan;
    }

    std::mutex mutex_;
    std::map<Key, fftw_plan> plans_;
};

PlanCache& Cache()
{
    static PlanCache cache;
    return cache;
}

} // namespace

fftw_plan PlanFor(PlanKind kind, int n, bool inPlace, std::initializer_list<const void*> buffers)
{
    if (n < 1)
        throw std::invalid_argument("FFT length must be at least 1");
    bool aligned = true;
    for (const void* p : buffers)
        aligned = aligned && fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0;
    // A short transform costs little more than the shared cache's lock: each thread keeps the
    // plans it used last (the cache keeps every plan until the process ends).
    struct Recent
    {
        PlanKind kind;
        int n;
        bool inPlace;
        bool aligned;
        fftw_plan plan;
    };
    constexpr int kRecent = 4;
    thread_local Recent recent[kRecent] = {};
    thread_local int next = 0;
    for (const Recent& r : recent)
        if (r.plan && r.n == n && r.kind == kind && r.inPlace == inPlace && r.aligned == aligned)
            return r.plan;
    const fftw_plan plan = Cache().get(kind, n, inPlace, aligned);
    recent[next] = {kind, n, inPlace, aligned, plan};
    next = (next + 1) % kRecent;
    return plan;
}

} // namespace detail

using detail::PlanFor;
using detail::PlanKind;

void ComplexFft(const double* in, double* out, int n, int sign)
{
    // From this length on FFTW's in-place plans run faster than its out-of-place ones (up to
    // twice as fast at 2^18 points), by more than a copy costs.
    constexpr int kInPlaceFrom = 1 << 16;
    if (in != out && n >= kInPlaceFrom) {
        std::copy(in, in + 2 * static_cast<std::size_t>(n), out);
        in = out;
    }
    const bool inPlace = in == out;
    auto* source = reinterpret_cast<fftw_complex*>(const_cast<double*>(in));
    auto* target = reinterpret_cast<fftw_complex*>(out);
    const PlanKind kind = sign < 0 ? PlanKind::ComplexForward : PlanKind::ComplexBackward;
    fftw_execute_dft(PlanFor(kind, n, inPlace, {in, out}), source, target);
}

void RealFft(const double* in, double* out, int n)
{
    fftw_execute_dft_r2c(PlanFor(PlanKind::RealForward, n, false, {in, out}),
                         const_cast<double*>(in), reinterpret_cast<fftw_complex*>(out));
}

void RealInverseFft(double* in, double* out, int n)
{
    const bool inPlace = static_cast<void*>(in) == static_cast<void*>(out);
    fftw_execute_dft_c2r(PlanFor(PlanKind::RealInverse, n, inPlace, {in, out}),
                         reinterpret_cast<fftw_complex*>(in), out);
}

} // namespace mathkernel
