#pragma once

// The frame every function body runs in: its inputs and outputs by position, nargin and
// nargout, its error context and its module constants. A body is written once; the entry
// points of FunctionRows.def reach it through the frame.

#include "rindle/FunctionTable.h"

#include <numrt/Array.h>
#include <numrt/Error.h>
#include <numrt/Feval.h>

#include <cstdarg>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace rindle {

class Call;
using Body = void (*)(Call&);

// One call of a function body.
class Call
{
public:
    int nargin() const { return m_nargin; }
    int nargout() const { return m_nargout; }

    // Input k (1-based) was passed, not null, and lies within nargin.
    bool given(int k) const;
    // Input k; an omitted input raises the run time's undefined-variable error naming it.
    const numrt::Array& input(int k, std::string_view name) const;
    // The inputs from position first to nargin (the variable list of a function that has one);
    // null where an input was omitted.
    std::vector<const numrt::Array*> inputsFrom(int first) const;

    // Output k (1-based), assigned by the body.
    numrt::Array& output(int k);

    // The line of the statement about to run, for the error context.
    void line(int n) { m_frame.line(n); }

    // The function's name, as the count messages and the error context write it.
    std::string_view name() const { return m_name; }

private:
    friend struct CallAccess;
    Call(numrt::Frame& frame, std::string_view name, std::vector<const numrt::Array*> inputs,
         int nargout, int declaredOutputs);

    numrt::Frame& m_frame;
    std::string_view m_name;
    std::vector<const numrt::Array*> m_inputs;
    int m_nargin = 0;
    int m_nargout = 0;
    bool m_variableOutputs = false;
    std::vector<std::optional<numrt::Array>> m_outputs;
};

// A function's list of output slots in the mlf forms of functions with a variable output list:
// getargs and the extension modules. Output k goes into slot k.
class VarargoutList
{
public:
    VarargoutList() = default;
    VarargoutList(std::initializer_list<numrt::Array*> slots) : m_slots(slots) {}
    int size() const { return static_cast<int>(m_slots.size()); }
    numrt::Array* slot(int k) const { return m_slots[static_cast<std::size_t>(k - 1)]; }

private:
    std::vector<numrt::Array*> m_slots;
};

// A module constant: created by its module's start routine, destroyed by its stop routine,
// read-only in between. Creations and destructions are counted for the library's own checks.
class Constant
{
public:
    explicit Constant(numrt::Array value);
    ~Constant();
    Constant(const Constant&) = delete;
    Constant& operator=(const Constant&) = delete;

    const numrt::Array& operator*() const { return m_value; }
    const numrt::Array* operator->() const { return &m_value; }
    operator const numrt::Array&() const { return m_value; }

private:
    const numrt::Array m_value;
};

struct ConstantCounts
{
    long created = 0;
    long destroyed = 0;
};
ConstantCounts constantCounts();

// The start and stop routines of a function module.
class ModuleLifetime
{
public:
    virtual void start() = 0;
    virtual void stop() = 0;

protected:
    constexpr ModuleLifetime() = default;
    ~ModuleLifetime() = default;
};

// A module's constants: a struct of Constant members, created at start in declaration order and
// destroyed at stop in reverse order.
template <class Constants> class ModuleConstants final : public ModuleLifetime
{
public:
    constexpr ModuleConstants() = default;
    void start() override { m_constants.emplace(); }
    void stop() override { m_constants.reset(); }
    const Constants& operator*() const { return *m_constants; }
    const Constants* operator->() const { return &*m_constants; }

private:
    std::optional<Constants> m_constants;
};

// Calls between functions: directly through the callee's mlf entries, by name through
// numrt::feval (the mlx entry with its count checks; the calling function's local functions are
// found first), or a local function of the caller directly with callLocal.
std::vector<numrt::Array> callLocal(LocalId id, int nargout,
                                    std::initializer_list<const numrt::Array*> inputs);

namespace detail {

struct Registration
{
    Registration(FunctionId id, Body body, ModuleLifetime* lifetime = nullptr);
    Registration(LocalId id, Body body);
};

// Puts another body into a row and returns the one it replaces (for the library's own tests).
Body replaceBody(FunctionId id, Body body);
Body replaceBody(LocalId id, Body body);

// The entry points' common paths (see the entry forms in Entries.h).
void appendVarargs(std::vector<const numrt::Array*>& inputs, const numrt::Array* first,
                   va_list rest);
numrt::Array callMlf(FunctionId id, std::initializer_list<numrt::Array*> outputPointers,
                     const std::vector<const numrt::Array*>& inputs);
numrt::Array callMlfN(FunctionId id, int nargout,
                      std::initializer_list<numrt::Array*> outputPointers,
                      const std::vector<const numrt::Array*>& inputs);
numrt::Array callMlfList(FunctionId id, int nargout, const VarargoutList& slots,
                         const std::vector<const numrt::Array*>& inputs);
void callMlfV(FunctionId id, const std::vector<const numrt::Array*>& inputs);
void callMlx(FunctionId id, int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[]);
void callLocalMlx(LocalId id, int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[]);

} // namespace detail
} // namespace rindle

// Plugs a body (and its module constants) into its row of the function table:
//   RINDLE_BODY(stable, stableBody, &constants);
#define RINDLE_BODY(name, ...)                                                                     \
    static const ::rindle::detail::Registration rindleRegistration_##name                          \
    {                                                                                              \
        ::rindle::FunctionId::name, __VA_ARGS__                                                    \
    }
// Plugs a local function's body into its row: RINDLE_LOCAL_BODY(preprocess, ConvertSmoothness,
// body).
#define RINDLE_LOCAL_BODY(owner, name, body)                                                       \
    static const ::rindle::detail::Registration rindleRegistration_##owner##_##name                \
    {                                                                                              \
        ::rindle::LocalId::owner##_##name, body                                                    \
    }
