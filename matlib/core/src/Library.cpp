/*
 * Holds the library's lifecycle: the started flag, the global variables and the counts of
 * constants made and destroyed. Start and stop exclude each other through one mutex and undo each
 * other's steps in reverse order.
 */
#include "Library.h"
#include "LocalTables.h"

#include "rindle/Rindle.h"

#include <atomic>
#include <mutex>
#include <string>

namespace rindle {

namespace {

std::mutex lifecycleMutex;
// Atomic because isStarted reads it without taking the mutex.
std::atomic<bool> started{false};
std::atomic<long> constantsCreated{0};
std::atomic<long> constantsDestroyed{0};

struct GlobalVariables
{
    numrt::Array OPT_GLOBAL;
    numrt::Array verbose;
};
GlobalVariables globals;

} // namespace

numrt::Array& globalVariable(std::string_view name)
{
    if (name == "OPT_GLOBAL")
        return globals.OPT_GLOBAL;
    if (name == "verbose")
        return globals.verbose;
    numrt::error("\"" + std::string(name) + "\" is not a global variable of the library.");
}

bool isStarted()
{
    return started.load();
}

Constant::Constant(numrt::Array value) : m_value(std::move(value))
{
    ++constantsCreated;
}

Constant::~Constant()
{
    ++constantsDestroyed;
}

ConstantCounts constantCounts()
{
    return {constantsCreated.load(), constantsDestroyed.load()};
}

} // namespace rindle

// A second start or a stop without a start does nothing, so every constant lives exactly from
// the start to the stop.
extern "C" void RindleInitialize()
{
    std::lock_guard lock(rindle::lifecycleMutex);
    if (rindle::started)
        return;
    rindle::globals = {};
    rindle::detail::startModules();
    numrt::registerFunctions(rindle::detail::functionRegistry());
    // Set last, so calls are refused until the constants exist and the functions are registered.
    rindle::started = true;
}

extern "C" void RindleTerminate()
{
    std::lock_guard lock(rindle::lifecycleMutex);
    if (!rindle::started)
        return;
    // Cleared first, so run turns away new calls before the functions and constants they need are
    // removed.
    rindle::started = false;
    numrt::unregisterFunctions(rindle::detail::functionRegistry());
    rindle::detail::stopModules();
    rindle::globals = {};
}
