/*
 * Builds the tables through which feval finds functions by name. Each local function gets a
 * file-private mlx entry that forwards to callLocalMlx, and its owner's table points to that
 * entry. The registry lists every function along with a pointer to its table of local functions.
 */
#include "LocalTables.h"

#include "rindle/Entries.h"

#include <array>
#include <vector>

namespace {

// The argument-list entries of the local functions: not exported, reached only through their
// owner's table.
#define RINDLE_LOCAL(owner, name, line, IN, OUT)                                                   \
    void localMlx_##owner##_##name(int nlhs, numrt::Array* plhs[], int nrhs,                       \
                                   const numrt::Array* prhs[])                                     \
    {                                                                                              \
        ::rindle::detail::callLocalMlx(::rindle::LocalId::owner##_##name, nlhs, plhs, nrhs, prhs); \
    }
#include "rindle/LocalRows.def"
#undef RINDLE_LOCAL

// Expanded from the same rows as localFunctionTable, so index k means the same local function in
// both.
constexpr numrt::MlxFunction localEntries[] = {
#define RINDLE_LOCAL(owner, name, line, IN, OUT) &localMlx_##owner##_##name,
#include "rindle/LocalRows.def"
#undef RINDLE_LOCAL
};

constexpr numrt::MlxFunction functionEntries[] = {
#define RINDLE_FUNCTION(name, Entry, IN, OUT, forms) &mlx##Entry,
#include "rindle/FunctionRows.def"
#undef RINDLE_FUNCTION
};

// Built on first use and not changed afterwards, so the table addresses stored in the registry
// stay valid.
const std::vector<numrt::FunctionTable>& localTables()
{
    static const std::vector<numrt::FunctionTable> tables = [] {
        std::vector<numrt::FunctionTable> t(rindle::functionTable().size());
        const auto locals = rindle::localFunctionTable();
        for (std::size_t k = 0; k < locals.size(); ++k) {
            const rindle::LocalRow& r = locals[k];
            // The last field is null because a local function has no table of its own; its owner's
            // stays in force, as in targetOf.
            t[static_cast<std::size_t>(r.owner)].add(
                {std::string(r.name), localEntries[k], r.inputs, r.outputs, nullptr});
        }
        return t;
    }();
    return tables;
}

} // namespace

namespace rindle::detail {

const numrt::FunctionTable& localFunctionsOf(FunctionId owner)
{
    return localTables()[static_cast<std::size_t>(owner)];
}

const numrt::FunctionTable& functionRegistry()
{
    static const numrt::FunctionTable table = [] {
        numrt::FunctionTable t;
        const auto rows = functionTable();
        // Index k serves as row, entry and FunctionId alike, which holds as long as all three come
        // from FunctionRows.def.
        for (std::size_t k = 0; k < rows.size(); ++k)
            t.add({std::string(rows[k].name), functionEntries[k], rows[k].inputs, rows[k].outputs,
                   &localFunctionsOf(static_cast<FunctionId>(k))});
        return t;
    }();
    return table;
}

} // namespace rindle::detail
