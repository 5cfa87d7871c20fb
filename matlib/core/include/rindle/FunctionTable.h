#pragma once

// The library's function table: every function with its declared counts and local functions,
// in start order. The rows are data (FunctionRows.def, LocalRows.def); the entry points are
// generated from the same rows.

#include <optional>
#include <span>
#include <string_view>

namespace rindle {

enum class FunctionId : int {
#define RINDLE_FUNCTION(name, Entry, inputs, outputs, forms) name,
#include "rindle/FunctionRows.def"
#undef RINDLE_FUNCTION
};

enum class LocalId : int {
#define RINDLE_LOCAL(owner, name, line, inputs, outputs) owner##_##name,
#include "rindle/LocalRows.def"
#undef RINDLE_LOCAL
};

// Declared counts: k >= 0 at most k, -1 a variable list only, -(k+1) k fixed and then a list.
struct FunctionRow
{
    std::string_view name;
    int inputs;
    int outputs;
    bool hasAllForms; // mlfN and mlfV besides mlf and mlx
    bool isExtensionModule;
};

struct LocalRow
{
    FunctionId owner;
    std::string_view name;
    int line; // of its declaration in the owner's source
    int inputs;
    int outputs;
};

std::span<const FunctionRow> functionTable();
std::span<const LocalRow> localFunctionTable();

const FunctionRow& row(FunctionId id);
const LocalRow& row(LocalId id);

std::optional<FunctionId> findFunction(std::string_view name);
std::optional<LocalId> findLocalFunction(FunctionId owner, std::string_view name);

} // namespace rindle
