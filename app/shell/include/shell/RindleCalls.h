#pragma once

// The one way the workers call Rindle: by function name with the inputs in order (omitted
// inputs only at the end) and the number of results wanted. The program uses the library's own
// argument-array entries; tests put a recording or failing stand-in in its place.
#include <numrt/Array.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

class IRindleCalls
{
public:
    virtual ~IRindleCalls() = default;
    // nargout results, missing ones empty; errors are the run time's numrt::Error.
    virtual std::vector<numrt::Array> Call(const std::string& name, int nargout,
                                           const std::vector<numrt::Array>& inputs) = 0;
};

// Rindle itself (started once, on first use).
class CRindleCalls : public IRindleCalls
{
public:
    CRindleCalls();
    std::vector<numrt::Array> Call(const std::string& name, int nargout,
                                   const std::vector<numrt::Array>& inputs) override;
};

// The process-wide library instance.
IRindleCalls& GetRindleCalls();

// The text a stage reports for an error: the run time's message, or the array library's.
// None for anything else, which the stage reports as unknown.
std::optional<std::string> ErrorTextOf(std::exception_ptr error);
