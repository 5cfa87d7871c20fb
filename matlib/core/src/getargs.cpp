// varargout = getargs(argstr, varargin): which keywords an option string holds.

#include "OptionString.h"

#include "rindle/Rindle.h"

namespace {

// Turns a list of keywords into logical outputs that tell which of them the option string holds.
// The inputs are checked first, then converted to UTF-16 and passed to optionFlags, and
// distributeFlags decides which run of flags goes to which output. A slice starting at 0 gives an
// empty array, a single one a logical scalar, and the rest a row built by logicalRow.
struct Constants
{
    rindle::Constant notStrings{"ARGUMENTS and TESTARG must be strings"};
};
rindle::ModuleConstants<Constants> constants;

// first counts from 1, as in the slices, so first 3 and count 2 read flags[2] and flags[3].
numrt::Array logicalRow(const std::vector<bool>& flags, std::size_t first, std::size_t count)
{
    numrt::Array row(numrt::ClassId::Logical, {1, static_cast<int>(count)});
    double* values = count ? row.mutableRealData() : nullptr;
    for (std::size_t k = 0; k < count; ++k)
        values[k] = flags[first - 1 + k] ? 1.0 : 0.0;
    return row;
}

void getargs(rindle::Call& call)
{
    call.line(1);
    const std::vector<const numrt::Array*> keywords = call.inputsFrom(2);
    bool strings = call.nargin() >= 2 && call.input(1, "argstr").isChar();
    // A null keyword counts as a non-string, so the error below is raised before the conversion
    // loop dereferences the pointers.
    for (const numrt::Array* keyword : keywords)
        strings = strings && keyword && keyword->isChar();
    if (!strings)
        numrt::error(*constants->notStrings);

    call.line(2);
    std::vector<std::u16string> keywordTexts;
    for (const numrt::Array* keyword : keywords)
        keywordTexts.push_back(keyword->toU16String());
    const std::vector<bool> flags =
        rindle::detail::optionFlags(call.input(1, "argstr").toU16String(), keywordTexts);

    call.line(4);
    const auto slices = rindle::detail::distributeFlags(flags.size(), call.nargout());
    for (std::size_t k = 0; k < slices.size(); ++k) {
        const auto& slice = slices[k];
        numrt::Array& out = call.output(static_cast<int>(k) + 1);
        if (slice.first == 0)
            out = numrt::Array();
        else if (slice.single)
            out = numrt::Array(static_cast<bool>(flags[slice.first - 1]));
        else
            out = logicalRow(flags, slice.first, slice.count);
    }
}

} // namespace

RINDLE_BODY(getargs, getargs, &constants);
