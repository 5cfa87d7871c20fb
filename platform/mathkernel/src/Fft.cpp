// The process's one FFTW plan cache, behind the transforms of Fft.h and RealFft.h.
#include "mathkernel/Fft.h"
#include "FftPlans.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <tuple>

namespace mathkernel {
namespace detail {
namespace {

// A plan is destroyed when its last holder lets it go: the cache, or a thread that still has it
// among its recent plans (or is running it) after the cache evicted it.
using SharedPlan = std::shared_ptr<fftw_plan_s>;

std::atomic<int> g_livePlans{0};

SharedPlan Own(fftw_plan plan)
{
    ++g_livePlans;
    return SharedPlan(plan, [](fftw_plan p) {
        fftw_destroy_plan(p);
        --g_livePlans;
    });
}

// Bounded, least recently used first out: a session that meets many lengths would otherwise
// keep a plan (and its twiddle tables) for every one of them.
class PlanCache
{
public:
    // Other code in the process may plan as well; FFTW's planner itself is not thread-safe
    // (made safe, it also guards destroying a plan).
    PlanCache() { fftw_make_planner_thread_safe(); }
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;

    SharedPlan get(PlanKind kind, int n, bool inPlace, bool aligned)
    {
        const Key key{kind, n, inPlace, aligned};
        std::lock_guard<std::mutex> guard(mutex_);
        if (auto it = index_.find(key); it != index_.end()) {
            order_.splice(order_.begin(), order_, it->second);
            return it->second->plan;
        }
        fftw_plan plan = make(kind, n, inPlace, aligned ? 0u : FFTW_UNALIGNED);
        if (!plan)
            throw std::runtime_error("FFT plan could not be made");
        order_.push_front(Entry{key, Own(plan)});
        index_.emplace(key, order_.begin());
        points_ += n;
        while (order_.size() > 1 && (order_.size() > static_cast<std::size_t>(kFftPlansKept) ||
                                     points_ > kFftPointsKept)) {
            points_ -= std::get<1>(order_.back().key);
            index_.erase(order_.back().key);
            order_.pop_back();
        }
        return order_.front().plan;
    }

    FftPlanCacheState state()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return {static_cast<int>(order_.size()), points_, g_livePlans.load()};
    }

private:
    using Key = std::tuple<PlanKind, int, bool, bool>;
    struct Entry
    {
        Key key;
        SharedPlan plan;
    };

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
    std::list<Entry> order_; // most recently used first
    std::map<Key, std::list<Entry>::iterator> index_;
    long long points_ = 0;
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
    // plans it used last. Each holds its plan, so one the cache evicts stays valid here until
    // it leaves this list; only this thread changes the list, and never while it runs a plan.
    struct Recent
    {
        PlanKind kind;
        int n;
        bool inPlace;
        bool aligned;
        SharedPlan plan;
    };
    constexpr int kRecent = 4;
    thread_local Recent recent[kRecent] = {};
    thread_local int next = 0;
    for (const Recent& r : recent)
        if (r.plan && r.n == n && r.kind == kind && r.inPlace == inPlace && r.aligned == aligned)
            return r.plan.get();
    SharedPlan plan = Cache().get(kind, n, inPlace, aligned);
    fftw_plan raw = plan.get();
    recent[next] = {kind, n, inPlace, aligned, std::move(plan)};
    next = (next + 1) % kRecent;
    return raw;
}

} // namespace detail

using detail::PlanFor;
using detail::PlanKind;

FftPlanCacheState FftPlanCache()
{
    return detail::Cache().state();
}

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
