/*
 * Builds the constant tables behind the function and local function ids. The enums in the header
 * and the arrays here expand the same row files in the same order, so an id converted to an
 * integer is the index of its row. Lookups by name scan the arrays and turn the index back into an
 * id.
 */
#include "rindle/FunctionTable.h"

#include "rindle/EntryMacros.h"

#include <array>

namespace rindle {

namespace {

constexpr bool hasAllForms(std::string_view forms)
{
    return forms == "ALL";
}

// The rows whose body executes the extension module of the same name.
constexpr bool isExtensionModule(std::string_view name)
{
    for (std::string_view module :
         {"fpack", "funpack", "Mavric", "upfirdn", "Kestrin", "levinson", "buffer", "chebwinx"})
        if (name == module)
            return true;
    return false;
}

// Being constexpr, the rows can be read during the static initialisation of other files.
constexpr FunctionRow functionRows[] = {
#define RINDLE_FUNCTION(name, Entry, IN, OUT, forms)                                               \
    {#name, RINDLE_IN_DECLARED_##IN, RINDLE_OUT_DECLARED_##OUT, hasAllForms(#forms),               \
     isExtensionModule(#name)},
#include "rindle/FunctionRows.def"
#undef RINDLE_FUNCTION
};

constexpr LocalRow localRows[] = {
#define RINDLE_LOCAL(owner, name, line, IN, OUT)                                                   \
    {FunctionId::owner, #name, line, RINDLE_IN_DECLARED_##IN, RINDLE_OUT_DECLARED_##OUT},
#include "rindle/LocalRows.def"
#undef RINDLE_LOCAL
};

// Catches a row added or removed without adjusting the slot count in Call.cpp.
static_assert(std::size(functionRows) == 111, "the library has 111 functions");

} // namespace

std::span<const FunctionRow> functionTable()
{
    return functionRows;
}
std::span<const LocalRow> localFunctionTable()
{
    return localRows;
}

// No range check: the id must come from the enum or from a find function.
const FunctionRow& row(FunctionId id)
{
    return functionRows[static_cast<std::size_t>(id)];
}
const LocalRow& row(LocalId id)
{
    return localRows[static_cast<std::size_t>(id)];
}

std::optional<FunctionId> findFunction(std::string_view name)
{
    for (std::size_t k = 0; k < std::size(functionRows); ++k)
        if (functionRows[k].name == name)
            return static_cast<FunctionId>(k);
    return std::nullopt;
}

// Both owner and name must match, since different functions may have local functions of the same
// name.
std::optional<LocalId> findLocalFunction(FunctionId owner, std::string_view name)
{
    for (std::size_t k = 0; k < std::size(localRows); ++k)
        if (localRows[k].owner == owner && localRows[k].name == name)
            return static_cast<LocalId>(k);
    return std::nullopt;
}

} // namespace rindle
