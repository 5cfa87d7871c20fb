#include "numrt/Helpers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace numrt {

int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void shareOut(int count, int threads, std::vector<Outcome>& outcomes,
              const std::function<void(int)>& work)
{
    outcomes = std::vector<Outcome>(static_cast<std::size_t>(count));
    const ThreadContext context = threadContext();
    std::atomic<int> next{0};
    const auto worker = [&] {
        for (int i = next++; i < count; i = next++) {
            Outcome& o = outcomes[static_cast<std::size_t>(i)];
            const HelperScope scope(context, o.held);
            try {
                work(i);
            } catch (...) {
                o.error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // room first: once a helper runs, only starting another can fail, and the loop below joins
    // the ones started
    helpers.reserve(static_cast<std::size_t>(std::max(0, std::min(threads, count) - 1)));
    try {
        for (int t = 1; t < std::min(threads, count); ++t)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // fewer helpers than asked: the rest of the work runs here
    }
    worker();
    for (std::thread& h : helpers)
        h.join();
}

} // namespace numrt
