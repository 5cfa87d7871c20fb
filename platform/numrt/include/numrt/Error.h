#pragma once

// Errors, call frames, warnings and text output of the numeric run time.
//
// State: the warning state, the last warning and the stack of call frames are per thread. The
// output and warning sinks are process-wide and may be replaced from any thread.

#include "numrt/Array.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace numrt {

class FunctionTable;

// Where an error passed on its way out: one entry per function level.
struct ErrorContext
{
    std::string source;   // "matlib/impulse"
    std::string function; // "impulse" or "preprocess/ConvertSmoothness"
    int line = 0;
};

// The run time's error. Its text starts with the message; the context entries follow it, one
// line each, innermost first.
class Error : public std::exception
{
public:
    explicit Error(std::string message);

    const std::string& message() const { return message_; }
    const std::vector<ErrorContext>& context() const { return context_; }
    void appendContext(ErrorContext entry);

    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string message_;
    std::vector<ErrorContext> context_;
    std::string text_;
};

// Ends the call with the message.
[[noreturn]] void error(const char* message);
[[noreturn]] void error(const std::string& message);
// error(msg) with a run-time string: an empty message does nothing, so that
// error(nargchk(...)) passes when the count is right.
void error(const Array& message);
// error(format, args...): the message formatted as sprintf does.
[[noreturn]] void errorFormatted(const Array& format, const std::vector<Array>& args);
template <class... Args>
requires(sizeof...(Args) > 0) [[noreturn]] void error(const char* format, const Args&... args)
{
    errorFormatted(Array(format), std::vector<Array>{Array(args)...});
}

// The run time's standard messages.
[[noreturn]] void undefinedVariable(std::string_view name);

// "Not enough input arguments." or "Too many input arguments." when n is outside
// [low, high], else the empty array.
Array nargchk(int low, int high, int n);

// The output check at the end of a body: an output the caller asked for that the body never
// assigned is reported as a warning naming it and the function; the call goes on and the
// output comes back empty.
void reportUnassignedOutput(std::string_view output, std::string_view function);

// One function level. Run the body through run(): an error leaving it gets this frame's
// context appended (source, function, current line) and goes on to the caller. While the
// frame lives its local-function table is the current one for name look-ups.
class Frame
{
public:
    Frame(std::string source, std::string function, const FunctionTable* locals = nullptr);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The line of the statement about to run.
    void line(int n) { line_ = n; }
    int currentLine() const { return line_; }
    const std::string& source() const { return source_; }
    const std::string& function() const { return function_; }

    template <class Body> decltype(auto) run(Body&& body)
    {
        try {
            return body();
        } catch (Error& e) {
            e.appendContext({source_, function_, line_});
            throw;
        } catch (const std::exception& e) {
            rethrowAsError(e);
        }
    }

private:
    [[noreturn]] void rethrowAsError(const std::exception& e) const;

    std::string source_;
    std::string function_;
    int line_ = 0;
    const FunctionTable* previousLocals_;
};

// The local-function table of the innermost frame that has one (nullptr outside every frame).
const FunctionTable* currentLocalFunctions();

// Warnings. A warning never stops the call; while warnings are off it is not shown.
struct WarningState
{
    bool enabled = true;
};
void warning(std::string_view message);
WarningState warningState();
void setWarningState(WarningState state);
// The text of the last warning issued on this thread (also while warnings were off).
std::string lastWarning();

// Switches warnings off for a scope and restores the state before it on the way out.
class WarningsOff
{
public:
    WarningsOff();
    ~WarningsOff();
    WarningsOff(const WarningsOff&) = delete;
    WarningsOff& operator=(const WarningsOff&) = delete;

private:
    WarningState saved_;
};

// Where warnings and fprintf/disp output go. A sink receives whole texts: a warning without
// the "Warning: " prefix, output exactly as formatted. Setting an empty function restores the
// default (standard error for warnings, standard output for output). Returns the previous sink.
using TextSink = std::function<void(std::string_view)>;
TextSink setWarningSink(TextSink sink);
TextSink setOutputSink(TextSink sink);

// Text to the output sink.
void writeOutput(std::string_view text);

} // namespace numrt
