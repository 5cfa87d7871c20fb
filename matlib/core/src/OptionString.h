#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rindle::detail {

// Presence of each keyword in an option string: items separated by ";" or ",", compared
// without regard to case and as whole items. A keyword that itself holds separators is also
// present when the whole option string lies inside it ("log;lin" is present in "lin").
std::vector<bool> optionFlags(std::u16string_view argstr,
                              const std::vector<std::u16string>& keywords);

// How getargs hands K flags out to nargout outputs: output k (1-based) takes the flags
// [first, first + count); an output with first == 0 is the 0-by-0 empty array, one with
// single == true is one flag rather than a row.
struct FlagSlice
{
    std::size_t first = 0; // 1-based index of the first flag, 0 for the empty array
    std::size_t count = 0;
    bool single = false;
};
std::vector<FlagSlice> distributeFlags(std::size_t keywordCount, int nargout);

} // namespace rindle::detail
