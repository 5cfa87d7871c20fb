#pragma once

// Work a calculation hands to helper threads. A helper runs with the calling thread's warning
// state and local functions, and holds its warnings and output back in order: the caller gives
// them out where the work would have run on its own thread, or drops them with work it does not
// use.

#include "numrt/Error.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace numrt {

struct ThreadContext
{
    WarningState warnings;
    const FunctionTable* locals = nullptr;
};
// The calling thread's.
ThreadContext threadContext();

class HeldMessages
{
public:
    struct Message
    {
        bool isWarning;
        bool shown; // a warning issued while warnings were off only sets the last warning
        std::string text;
    };
    void add(Message message) { messages_.push_back(std::move(message)); }
    // Warnings go to the warning sink and set the last warning; output goes to the output sink.
    void giveOut() const;

private:
    std::vector<Message> messages_;
};

// On the helper thread, for the length of the work.
class HelperScope
{
public:
    HelperScope(const ThreadContext& context, HeldMessages& held);
    ~HelperScope();
    HelperScope(const HelperScope&) = delete;
    HelperScope& operator=(const HelperScope&) = delete;

private:
    ThreadContext saved_;
    HeldMessages* savedHeld_;
};

// Processors this process may run on, at least 1.
int usableProcessors();

// What one piece of shared-out work left: its warnings and output held back, and its error.
struct Outcome
{
    HeldMessages held;
    std::exception_ptr error;
};

// Runs work(0) .. work(count - 1) on this thread and up to threads - 1 helper threads, each
// piece with the caller's warning state and local functions, its messages held and whatever it
// throws caught in outcomes[i]; the helpers have all ended on return. The caller gives the
// outcomes out in order, so that messages and the first error come as one thread would have met
// them.
void shareOut(int count, int threads, std::vector<Outcome>& outcomes,
              const std::function<void(int)>& work);

} // namespace numrt
