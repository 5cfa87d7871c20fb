// The cancel channel's run-time entry: "set" and "get" on the module's table.

#include "MavricStore.h"

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>

#include <cctype>
#include <string>

namespace {

// Only the text is lowered, so word must already be in lower case: "SET" matches "set", but no
// text could match a word written "Set".
bool equalsIgnoringCase(const numrt::Array& text, std::string_view word)
{
    const std::string s = text.toString();
    if (s.size() != word.size())
        return false;
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (std::size_t k = 0; k < s.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[k])) != word[k])
            return false;
    return true;
}

// Turns a null slot into an empty array, so the checks that follow need only test for empty. The
// caller must keep k below nrhs.
const numrt::Array& argumentOrEmpty(const numrt::Array* prhs[], int k)
{
    // Static, so the returned reference outlives the call.
    static const numrt::Array empty;
    return prhs[k] ? *prhs[k] : empty;
}

void runCommand(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    (void)nlhs;
    numrt::Array result;
    if (nrhs < 1 || nrhs > 3)
        numrt::error("1-3 arguments required");
    const numrt::Array& command = argumentOrEmpty(prhs, 0);
    const numrt::Array key = nrhs >= 2 ? argumentOrEmpty(prhs, 1) : numrt::Array();
    const numrt::Array value = nrhs == 3 ? argumentOrEmpty(prhs, 2) : numrt::Array();
    if (!command.isChar())
        numrt::error("command argument must be character array");
    if (key.isEmpty())
        numrt::error("name argument must not be empty");
    if (equalsIgnoringCase(command, "set")) {
        if (value.isEmpty())
            numrt::error("value must not be empty");
        // Only the first element of each argument counts: a key of [3 4] stores under 3.
        mavric::store().set(key.value(1), value.value(1));
    } else if (equalsIgnoringCase(command, "get")) {
        if (nrhs > 2)
            numrt::error("get command only accepts a single extra argument");
        // An unknown key leaves result empty, so the caller gets an empty array and not an error.
        if (const auto stored = mavric::store().get(key.value(1)))
            result = numrt::Array(*stored);
        plhs[0] = numrt::newArray(result); // also when no output was asked for
    } else {
        numrt::error("unknown command");
    }
}

} // namespace

// The whole call, checks and result included, runs under the module's lock, which every exit
// releases.
extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    std::lock_guard lock(mavric::storeMutex());
    try {
        runCommand(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        // The error is raised anew from its message alone; anything else thrown, such as
        // std::bad_alloc, gets the fixed text below.
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function Mavric");
    }
}
