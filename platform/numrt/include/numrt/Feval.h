#pragma once

// Functions by name: a registry of named functions with their declared counts, feval through
// their mlx entries, and extension modules (plug-ins) executed by name.

#include "numrt/Array.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace numrt {

class FunctionTable;

// The argument-list form every callable function has: results are new arrays the callee puts in
// plhs[0 .. max(nlhs, 1) - 1] (each slot starts as nullptr); inputs are lent.
using MlxFunction = void (*)(int nlhs, Array* plhs[], int nrhs, const Array* prhs[]);

// A declared count of 0 or more is the maximum; -1 means a variable list only; -(k+1) means k
// fixed arguments followed by a variable list.
struct FunctionEntry
{
    std::string name;
    MlxFunction entry = nullptr;
    int inputs = 0;
    int outputs = 0;
    const FunctionTable* locals = nullptr; // the function's local functions, if any
};

class FunctionTable
{
public:
    FunctionTable() = default;
    FunctionTable(std::initializer_list<FunctionEntry> entries);

    // Adds the entry, replacing one of the same name.
    void add(FunctionEntry entry);
    const FunctionEntry* find(std::string_view name) const;
    const std::vector<FunctionEntry>& entries() const { return entries_; }

private:
    std::vector<FunctionEntry> entries_;
};

// The count check of an mlx entry, outputs first, then inputs: raises
//   Run-time Error: File: <name> Line: <line> Column: 1 The function "<name>" was called with
//   more than the declared number of outputs (<k>).
// (or "inputs"). A negative declared count (a variable list) is not checked.
void checkCallCounts(std::string_view name, int line, int declaredOutputs, int declaredInputs,
                     int nlhs, int nrhs);

// The process-wide registry, filled when a library starts and emptied when it stops. A few of
// the run time's own functions (upper, lower) are always there.
void registerFunctions(const FunctionTable& table);
void unregisterFunctions(const FunctionTable& table);
// The local functions of the current frame first, then the registry; nullptr when unknown.
const FunctionEntry* findFunction(std::string_view name);

// Calls the function of that name through its mlx entry with nargout outputs (0 asks for
// none, yet the first result comes back when the function gives one). A name that is no
// registered function is looked for as an extension module. Missing results are empty arrays.
std::vector<Array> feval(std::string_view name, int nargout, const std::vector<Array>& inputs);
template <class... A> Array feval1(std::string_view name, const A&... inputs)
{
    return feval(name, 1, std::vector<Array>{Array(inputs)...}).front();
}

// Extension modules are shared objects named <name>.so in the module folder (the folder that
// holds this library), each exporting
//   extern "C" void mexFunction(int nlhs, numrt::Array* plhs[], int nrhs,
//                               const numrt::Array* prhs[]);
// A module is loaded once and stays loaded. Only plain names (letters, digits, underscores) are
// accepted, so no name can reach outside the module folder.
std::vector<Array> callModule(std::string_view name, int nargout, const std::vector<Array>& inputs);
std::string moduleFolder();

} // namespace numrt
