/*
 * Carries a call from an entry point to a function's body and back. The id of a function or local
 * function is turned into a Target, run opens a frame for it, builds the Call, executes the body
 * and collects the outputs, and the entry forms differ only in how they work out nargout and hand
 * results back. Bodies sit in two slot tables indexed by id and filled by Registration objects,
 * and the function slots also hold the lifetimes that startModules and stopModules walk.
 */
#include "Library.h"
#include "LocalTables.h"

#include "rindle/Frame.h"
#include "rindle/Rindle.h"

#include <numrt/Call.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace rindle {

namespace {

// Must equal the number of rows in FunctionRows.def, because ids index the slots unchecked.
// FunctionTable.cpp asserts its own 111, so a new row means changing both numbers.
constexpr std::size_t functionCount = 111;

struct FunctionSlot
{
    Body body;
    ModuleLifetime* lifetime;
};

// Filled by the bodies' registrations during static initialisation; zero-initialised before.
std::array<FunctionSlot, functionCount>& functionSlots()
{
    // A local static exists from its first use, so a registration in another source file may run
    // before this file's own static initialisation.
    static std::array<FunctionSlot, functionCount> slots{};
    return slots;
}

std::vector<Body>& localSlots()
{
    // The row table is constexpr, so its size can already be read while registrations run.
    static std::vector<Body> slots(localFunctionTable().size(), nullptr);
    return slots;
}

// What one call runs: a function of the table or a local function.
struct Target
{
    std::string name;   // "impulse", "preprocess/ConvertSmoothness"
    std::string source; // "matlib/impulse", or the module's file name for an extension stub
    int countLine;      // the line the count messages give
    int inputs;
    int outputs;
    Body body;
    const numrt::FunctionTable* locals; // what feval finds first inside the call
    bool reportUnassigned;
};

// The source file a function's statements are in: named after the function, but for one whose
// file was named in lower case.
std::string sourceOf(std::string_view function)
{
    return "matlib/" + std::string(function == "PARAEQ" ? "paraeq" : function);
}

// The body stays null when nothing registered for this id; run reports that when the call is made.
Target targetOf(FunctionId id)
{
    const FunctionRow& r = row(id);
    Target target;
    target.name = r.name;
    target.source = r.isExtensionModule ? target.name : sourceOf(target.name);
    target.countLine = 1;
    target.inputs = r.inputs;
    target.outputs = r.outputs;
    target.body = functionSlots()[static_cast<std::size_t>(id)].body;
    target.locals = &detail::localFunctionsOf(id);
    target.reportUnassigned = !r.isExtensionModule;
    return target;
}

Target targetOf(LocalId id)
{
    const LocalRow& r = row(id);
    const std::string owner(row(r.owner).name);
    Target target;
    target.name = owner + "/" + std::string(r.name);
    target.source = sourceOf(owner);
    target.countLine = r.line;
    target.inputs = r.inputs;
    target.outputs = r.outputs;
    target.body = localSlots()[static_cast<std::size_t>(id)];
    target.locals = nullptr; // the owner's table stays current: sibling local functions
    target.reportUnassigned = true;
    return target;
}

// For the entries that are handed explicit counts. callMlf, callMlfList, callMlfV and callLocal go
// to run without it.
void checkCounts(const Target& target, int nlhs, int nrhs)
{
    numrt::checkCallCounts(target.name, target.countLine, target.outputs, target.inputs, nlhs,
                           nrhs);
}

// The inputs are borrowed pointers, so the arrays behind them must outlive the call. The start and
// count checks come before the frame is opened, whereas a missing body is reported from inside it.
std::vector<numrt::Array> run(const Target& target, int nargout,
                              std::vector<const numrt::Array*> inputs)
{
    if (!isStarted())
        numrt::error("The numerical library is not started.");
    if (nargout < 0)
        numrt::error("The number of outputs cannot be negative.");
    numrt::Frame frame(target.source, target.name, target.locals);
    return frame.run([&] {
        if (!target.body)
            numrt::error("The function \"" + target.name + "\" is not available in this build.");
        Call call =
            CallAccess::make(frame, target.name, std::move(inputs), nargout, target.outputs);
        target.body(call);
        return CallAccess::finish(call, target.reportUnassigned);
    });
}

std::vector<const numrt::Array*> inputList(int nrhs, const numrt::Array* prhs[])
{
    // A negative count would make the end of the range below lie before its start.
    if (nrhs < 0)
        numrt::error("The number of inputs cannot be negative.");
    return std::vector<const numrt::Array*>(prhs, prhs + nrhs);
}

// Results go into the caller's slots as new arrays; output 1 goes back even when none was
// asked for.
void mlx(const Target& target, int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    checkCounts(target, nlhs, nrhs);
    std::vector<numrt::Array> results = run(target, nlhs, inputList(nrhs, prhs));
    // The body may yield more results than were asked for: with nlhs 1 and three declared outputs,
    // only plhs[0] is written. With nlhs 0 the first result is still stored, so plhs needs room
    // for one. The conversion of nlhs to an unsigned type is sound because run has already
    // rejected negative values.
    for (std::size_t k = 0; k < results.size() && k < std::max<std::size_t>(1, nlhs); ++k)
        plhs[k] = numrt::newArray(std::move(results[k]));
}

// Starts at the second result, since the first is the entry's return value. A null pointer still
// uses up its position: {null, &b} puts the third result in b. A pointer with no matching result
// leaves its array untouched.
void distribute(std::vector<numrt::Array>& results,
                std::initializer_list<numrt::Array*> outputPointers)
{
    std::size_t k = 1;
    for (numrt::Array* pointer : outputPointers) {
        if (pointer && k < results.size())
            *pointer = std::move(results[k]);
        ++k;
    }
}

} // namespace

Call CallAccess::make(numrt::Frame& frame, std::string_view name,
                      std::vector<const numrt::Array*> inputs, int nargout, int declaredOutputs)
{
    return Call(frame, name, std::move(inputs), nargout, declaredOutputs);
}

// Moves the arrays out of the call, so it can be used once per call. An unassigned output becomes
// an empty array, which keeps the later ones in position.
std::vector<numrt::Array> CallAccess::finish(Call& call, bool reportUnassigned)
{
    std::vector<numrt::Array> results;
    results.reserve(call.m_outputs.size());
    for (std::size_t k = 0; k < call.m_outputs.size(); ++k) {
        // The table has no output names: the output is named by its position.
        if (!call.m_outputs[k] && reportUnassigned && static_cast<int>(k) < call.m_nargout)
            numrt::reportUnassignedOutput(std::to_string(k + 1), call.m_name);
        results.push_back(call.m_outputs[k] ? std::move(*call.m_outputs[k]) : numrt::Array());
    }
    return results;
}

// Only trailing nulls are dropped: {a, null, b, null} gives nargin 3, with input 2 still a gap
// that given reports as absent.
Call::Call(numrt::Frame& frame, std::string_view name, std::vector<const numrt::Array*> inputs,
           int nargout, int declaredOutputs)
    : m_frame(frame), m_name(name), m_inputs(std::move(inputs)), m_nargout(nargout),
      m_variableOutputs(declaredOutputs < 0)
{
    // Omitted inputs at the end do not count.
    while (!m_inputs.empty() && !m_inputs.back())
        m_inputs.pop_back();
    m_nargin = static_cast<int>(m_inputs.size());
    std::size_t slots = 0;
    // At least one slot exists unless zero outputs are declared, so a body may set output 1 even
    // when nargout is 0. Three declared with nargout 1 gives 3 slots; a pure variable list (-1)
    // with nargout 4 gives 4.
    if (declaredOutputs != 0)
        slots = static_cast<std::size_t>(std::max({1, nargout, declaredOutputs}));
    m_outputs.resize(slots);
}

bool Call::given(int k) const
{
    return k >= 1 && k <= m_nargin && m_inputs[static_cast<std::size_t>(k - 1)];
}

const numrt::Array& Call::input(int k, std::string_view name) const
{
    if (!given(k))
        numrt::undefinedVariable(name);
    return *m_inputs[static_cast<std::size_t>(k - 1)];
}

// Gaps stay in the list as null pointers, so callers must test each one. With nargin 3, first 2
// yields inputs 2 and 3, and first 4 yields nothing.
std::vector<const numrt::Array*> Call::inputsFrom(int first) const
{
    if (first < 1 || first > m_nargin)
        return {};
    return std::vector<const numrt::Array*>(m_inputs.begin() + (first - 1), m_inputs.end());
}

// Outputs count from 1. Only a variable output list may grow past the slots made by the
// constructor, and growing can move them, so take a reference again after asking for a higher
// output.
numrt::Array& Call::output(int k)
{
    if (k < 1 || (!m_variableOutputs && static_cast<std::size_t>(k) > m_outputs.size()))
        numrt::error("Output " + std::to_string(k) + " of \"" + std::string(m_name) +
                     "\" is beyond its declared outputs.");
    if (static_cast<std::size_t>(k) > m_outputs.size())
        m_outputs.resize(static_cast<std::size_t>(k));
    auto& slot = m_outputs[static_cast<std::size_t>(k - 1)];
    // Asking for the reference already marks the output as assigned, with an empty array as its
    // value.
    if (!slot)
        slot.emplace();
    return *slot;
}

std::vector<numrt::Array> callLocal(LocalId id, int nargout,
                                    std::initializer_list<const numrt::Array*> inputs)
{
    return run(targetOf(id), nargout, std::vector<const numrt::Array*>(inputs));
}

namespace detail {

// Keeps only the pointer to the lifetime, which must therefore stay valid until stopModules has
// run.
Registration::Registration(FunctionId id, Body body, ModuleLifetime* lifetime)
{
    functionSlots()[static_cast<std::size_t>(id)] = {body, lifetime};
}

Registration::Registration(LocalId id, Body body)
{
    localSlots()[static_cast<std::size_t>(id)] = body;
}

// Swaps the body alone and leaves the module's lifetime in place. The old body is returned so that
// the caller can put it back.
Body replaceBody(FunctionId id, Body body)
{
    return std::exchange(functionSlots()[static_cast<std::size_t>(id)].body, body);
}

Body replaceBody(LocalId id, Body body)
{
    return std::exchange(localSlots()[static_cast<std::size_t>(id)], body);
}

// The list ends at the first null, so it cannot carry a gap, and a call without the closing null
// would read past its arguments. When first is null, nothing is taken from rest.
void appendVarargs(std::vector<const numrt::Array*>& inputs, const numrt::Array* first,
                   va_list rest)
{
    for (const numrt::Array* next = first; next; next = va_arg(rest, const numrt::Array*))
        inputs.push_back(next);
}

numrt::Array callMlf(FunctionId id, std::initializer_list<numrt::Array*> outputPointers,
                     const std::vector<const numrt::Array*>& inputs)
{
    const Target target = targetOf(id);
    // The return value counts as one output and each non-null pointer adds one: {&b, &c} gives 3,
    // an empty list 1. A function declared with no outputs gets 0 and an empty array is returned.
    const int nargout =
        target.outputs == 0
            ? 0
            : 1 + static_cast<int>(std::count_if(outputPointers.begin(), outputPointers.end(),
                                                 [](numrt::Array* p) { return p != nullptr; }));
    std::vector<numrt::Array> results = run(target, nargout, inputs);
    distribute(results, outputPointers);
    return results.empty() ? numrt::Array() : std::move(results.front());
}

numrt::Array callMlfN(FunctionId id, int nargout,
                      std::initializer_list<numrt::Array*> outputPointers,
                      const std::vector<const numrt::Array*>& inputs)
{
    const Target target = targetOf(id);
    // The input count is passed as 0, so only the outputs are checked here.
    checkCounts(target, nargout, 0);
    std::vector<numrt::Array> results = run(target, nargout, inputs);
    distribute(results, outputPointers);
    return results.empty() ? numrt::Array() : std::move(results.front());
}

numrt::Array callMlfList(FunctionId id, int nargout, const VarargoutList& slots,
                         const std::vector<const numrt::Array*>& inputs)
{
    // The slots follow the fixed outputs: with nargout 1 and two slots, three outputs are
    // requested and the slots receive results 2 and 3.
    std::vector<numrt::Array> results = run(targetOf(id), nargout + slots.size(), inputs);
    for (int k = 1; k <= slots.size(); ++k) {
        const std::size_t index = static_cast<std::size_t>(nargout + k - 1);
        if (slots.slot(k) && index < results.size())
            *slots.slot(k) = results[index];
    }
    return results.empty() ? numrt::Array() : std::move(results.front());
}

// Asks for no outputs and drops whatever the body produced.
void callMlfV(FunctionId id, const std::vector<const numrt::Array*>& inputs)
{
    run(targetOf(id), 0, inputs);
}

void callMlx(FunctionId id, int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    mlx(targetOf(id), nlhs, plhs, nrhs, prhs);
}

void callLocalMlx(LocalId id, int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    mlx(targetOf(id), nlhs, plhs, nrhs, prhs);
}

void startModules()
{
    for (const FunctionSlot& slot : functionSlots())
        if (slot.lifetime)
            slot.lifetime->start();
}

void stopModules()
{
    auto& slots = functionSlots();
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        if (it->lifetime)
            it->lifetime->stop();
}

} // namespace detail
} // namespace rindle
