/*
 * Composes the count message, using name twice, as file and as function; declared is printed as
 * passed, so callers must supply the plain number.
 */
#include "CountError.h"

namespace rindle::detail {

std::string countErrorText(std::string_view name, int line, CountKind kind, int declared)
{
    std::string text = "Run-time Error: File: ";
    text += name;
    text += " Line: " + std::to_string(line) + " Column: 1 The function \"";
    text += name;
    text += "\" was called with more than the declared number of ";
    text += kind == CountKind::Outputs ? "outputs" : "inputs";
    text += " (" + std::to_string(declared) + ").";
    return text;
}

} // namespace rindle::detail
