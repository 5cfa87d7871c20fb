// The stubs of the extension modules: each collects its inputs and output slots and has the
// run time execute the module of its own name from the module folder.

#include "rindle/Rindle.h"

#include <numrt/Feval.h>

namespace {

void extensionModule(rindle::Call& call)
{
    std::vector<numrt::Array> inputs;
    for (const numrt::Array* input : call.inputsFrom(1))
        inputs.push_back(input ? *input : numrt::Array());
    std::vector<numrt::Array> outputs = numrt::callModule(call.name(), call.nargout(), inputs);
    for (std::size_t k = 0; k < outputs.size(); ++k)
        call.output(static_cast<int>(k) + 1) = std::move(outputs[k]);
}

} // namespace

RINDLE_BODY(fpack, extensionModule);
RINDLE_BODY(funpack, extensionModule);
RINDLE_BODY(Mavric, extensionModule);
RINDLE_BODY(upfirdn, extensionModule);
RINDLE_BODY(Kestrin, extensionModule);
RINDLE_BODY(levinson, extensionModule);
RINDLE_BODY(buffer, extensionModule);
RINDLE_BODY(chebwinx, extensionModule);
