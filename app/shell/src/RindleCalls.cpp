/*
 * Passes calls by name to numrt::feval behind the IRindleCalls interface and turns library
 * exceptions into text. Constructing the first object starts rindle if nothing else has.
 */
#include "shell/RindleCalls.h"

#include "arraymath/MklException.h"

#include <numrt/Error.h>
#include <numrt/Feval.h>
#include <rindle/Rindle.h>

#include <mutex>

CRindleCalls::CRindleCalls()
{
    static std::once_flag started;
    std::call_once(started, [] {
        if (!rindle::isStarted())
            RindleInitialize();
    });
}

std::vector<numrt::Array> CRindleCalls::Call(const std::string& name, int nargout,
                                             const std::vector<numrt::Array>& inputs)
{
    std::vector<numrt::Array> results = numrt::feval(name, nargout, inputs);
    // At least one slot is returned even for nargout 0, so a caller can read element 0.
    results.resize(static_cast<std::size_t>(nargout < 1 ? 1 : nargout));
    return results;
}

IRindleCalls& GetRindleCalls()
{
    static CRindleCalls calls;
    return calls;
}

std::optional<std::string> ErrorTextOf(std::exception_ptr error)
{
    try {
        // Rethrowing is the way to learn the stored type; error must not be null.
        std::rethrow_exception(error);
    } catch (const numrt::Error& e) {
        return e.message();
    } catch (const CMklException& e) {
        return e.Description();
    } catch (...) {
    }
    return std::nullopt;
}
