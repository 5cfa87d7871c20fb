// The stubs of the extension modules: each collects its inputs and output slots and has the
// module of its own name executed.

#include "ModuleRunner.h"

#include "rindle/Rindle.h"

#include <algorithm>

namespace {

void extensionModule(rindle::Call& call)
{
    const std::vector<const numrt::Array*> inputs = call.inputsFrom(1);
    std::vector<numrt::Array> outputs(static_cast<std::size_t>(std::max(1, call.nargout())));
    rindle::detail::executeModule(call.name(), call.nargout(), outputs.data(),
                                  static_cast<int>(inputs.size()), inputs.data());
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
