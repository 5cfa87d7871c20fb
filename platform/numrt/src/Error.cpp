/*
 * Raises run-time failures as Error exceptions and routes warnings and output text to replaceable
 * sinks. The warning switch, last warning, local function table and held-message target belong to
 * each thread, while the two sinks are shared by the process under one mutex. While a thread has a
 * HeldMessages target its text is queued there instead of reaching a sink, and giveOut later
 * replays it on the calling thread. HelperScope lends a thread another context for its lifetime
 * and then restores the earlier one.
 */
#include "numrt/Error.h"
#include "numrt/Helpers.h"

#include "numrt/Strings.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace numrt {

namespace {

struct ThreadState
{
    WarningState warnings;
    std::string lastWarning;
    const FunctionTable* locals = nullptr;
    HeldMessages* held = nullptr;
};

ThreadState& state()
{
    thread_local ThreadState s;
    return s;
}

std::mutex sinkMutex;
TextSink warningSink;
TextSink outputSink;

void defaultWarning(std::string_view text)
{
    std::fprintf(stderr, "Warning: %.*s\n", static_cast<int>(text.size()), text.data());
}

void defaultOutput(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

TextSink currentSink(const TextSink& sink, void (*fallback)(std::string_view))
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    // Returns a copy, so the sink runs after the lock is released; a sink that itself replaced a
    // sink would otherwise block on this mutex.
    return sink ? sink : TextSink(fallback);
}

} // namespace

Error::Error(std::string message) : message_(std::move(message)), text_(message_) {}

void Error::appendContext(ErrorContext entry)
{
    text_ += "\nError in ==> " + entry.source + " (" + entry.function + ") On line " +
             std::to_string(entry.line);
    context_.push_back(std::move(entry));
}

void error(const char* message)
{
    throw Error(message ? message : "");
}
void error(const std::string& message)
{
    throw Error(message);
}

void error(const Array& message)
{
    // An empty message raises nothing, so the result of nargchk can be passed straight in: a valid
    // count gives a default Array.
    if (message.isEmpty())
        return;
    throw Error(message.toString());
}

void errorFormatted(const Array& format, const std::vector<Array>& args)
{
    throw Error(sprintfv(format, args).toString());
}

void undefinedVariable(std::string_view name)
{
    throw Error("Undefined function or variable '" + std::string(name) + "'.");
}

void reportUnassignedOutput(std::string_view output, std::string_view function)
{
    warning("Output argument \"" + std::string(output) +
            "\" was not assigned during the call to \"" + std::string(function) + "\".");
}

Array nargchk(int low, int high, int n)
{
    if (n < low)
        return Array("Not enough input arguments.");
    if (n > high)
        return Array("Too many input arguments.");
    return Array();
}

Frame::Frame(std::string source, std::string function, const FunctionTable* locals)
    : source_(std::move(source)), function_(std::move(function)), previousLocals_(state().locals)
{
    // A null table leaves the caller's functions visible. The destructor puts the previous table
    // back either way, so frames must end in the reverse order of their creation.
    if (locals)
        state().locals = locals;
}

Frame::~Frame()
{
    state().locals = previousLocals_;
}

void Frame::rethrowAsError(const std::exception& e) const
{
    Error converted(dynamic_cast<const std::bad_alloc*>(&e) ? "Out of memory." : e.what());
    converted.appendContext({source_, function_, line_});
    throw converted;
}

const FunctionTable* currentLocalFunctions()
{
    return state().locals;
}

void warning(std::string_view message)
{
    ThreadState& s = state();
    s.lastWarning = std::string(message);
    // The last warning is recorded even with warnings off. A held one carries the switch as it
    // stands now, because the state may differ by the time it is replayed.
    if (s.held)
        s.held->add({true, s.warnings.enabled, std::string(message)});
    else if (s.warnings.enabled)
        currentSink(warningSink, defaultWarning)(message);
}

WarningState warningState()
{
    return state().warnings;
}
void setWarningState(WarningState st)
{
    state().warnings = st;
}
std::string lastWarning()
{
    return state().lastWarning;
}

WarningsOff::WarningsOff() : saved_(warningState())
{
    setWarningState({false});
}
WarningsOff::~WarningsOff()
{
    setWarningState(saved_);
}

TextSink setWarningSink(TextSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    // After the swap the parameter holds the previous sink, which the caller gets back and can
    // reinstall later.
    std::swap(warningSink, sink);
    return sink;
}

TextSink setOutputSink(TextSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    std::swap(outputSink, sink);
    return sink;
}

void writeOutput(std::string_view text)
{
    if (HeldMessages* held = state().held)
        held->add({false, true, std::string(text)});
    else
        currentSink(outputSink, defaultOutput)(text);
}

ThreadContext threadContext()
{
    const ThreadState& s = state();
    return {s.warnings, s.locals};
}

void HeldMessages::giveOut() const
{
    for (const Message& m : messages_) {
        if (!m.isWarning) {
            writeOutput(m.text);
            continue;
        }
        // Calling warning() here would test the current switch; m.shown keeps the decision taken
        // when the warning was raised.
        ThreadState& s = state();
        s.lastWarning = m.text;
        if (s.held)
            s.held->add(m);
        else if (m.shown)
            currentSink(warningSink, defaultWarning)(m.text);
    }
}

// Only the address of held is kept, so it must outlive this scope. The old context and target are
// saved before the body overwrites them, which lets scopes nest.
HelperScope::HelperScope(const ThreadContext& context, HeldMessages& held)
    : saved_(threadContext()), savedHeld_(state().held)
{
    ThreadState& s = state();
    s.warnings = context.warnings;
    s.locals = context.locals;
    s.held = &held;
}

HelperScope::~HelperScope()
{
    ThreadState& s = state();
    s.warnings = saved_.warnings;
    s.locals = saved_.locals;
    s.held = savedHeld_;
}

} // namespace numrt
