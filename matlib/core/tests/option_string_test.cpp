/*
 * Checks how an option string becomes flags and how those flags are shared out among outputs.
 * optionFlags must give one flag per keyword, matching whole entries between semicolons or commas
 * without regard to case. distributeFlags then decides which flags each output receives. Both are
 * called directly on literal inputs, with no fixture or shared state.
 */
#include "OptionString.h"

#include <gtest/gtest.h>

namespace {

using rindle::detail::distributeFlags;
using rindle::detail::optionFlags;

struct OptionCase
{
    std::u16string argstr;
    // A keyword may list alternatives: "log;lin" is set by "log", "LIN" or "log,lin", but not by
    // "lin;log". An empty keyword is set by an empty entry, as in "a;;b".
    std::vector<std::u16string> keywords;
    std::vector<bool> flags;
};

TEST(OptionFlags, PresenceTable)
{
    const std::vector<OptionCase> cases = {
        {u"logfreq;nonorm", {u"nonorm"}, {true}},
        {u"LogFreq,NoNorm", {u"nonorm"}, {true}},
        {u"", {u"tail"}, {false}},
        {u"taillong", {u"tail"}, {false}},
        {u"head tail", {u"tail"}, {false}},
        {u" tail", {u"tail"}, {false}},
        {u"phaseopt;nophase", {u"phase"}, {false}},
        {u";stepopt;phase;closest", {u"closest", u"acausal"}, {true, false}},
        {u"a;b", {u"a", u"b", u"c"}, {true, true, false}},
        {u"log", {u"log;lin"}, {true}},
        {u"LIN", {u"log;lin"}, {true}},
        {u"log;lin", {u"log;lin"}, {true}},
        {u"log,lin", {u"log;lin"}, {true}},
        {u"logfreq", {u"log;lin"}, {false}},
        {u"lin;log", {u"log;lin"}, {false}},
        {u"", {u""}, {true}},
        {u"a;;b", {u""}, {true}},
        {u";a", {u""}, {true}},
        {u"a,", {u""}, {true}},
        {u"x", {u""}, {false}},
        {u"tail;tail;TAIL", {u"tail"}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.argstr.begin(), c.argstr.end()));
        EXPECT_EQ(optionFlags(c.argstr, c.keywords), c.flags);
    }
}

TEST(DistributeFlags, OutputsGetSingleFlagsThenTheRemainingRow)
{
    using Slices = std::vector<rindle::detail::FlagSlice>;
    // Writes the slices as one string, so a single comparison covers their number, order and kind;
    // first == 0 marks an output without flags.
    auto shape = [](const Slices& slices) {
        std::string s;
        for (const auto& slice : slices)
            s += slice.first == 0 ? "[]"
                 : slice.single   ? std::to_string(slice.first)
                                  : "row(" + std::to_string(slice.first) + "," +
                                      std::to_string(slice.count) + ")";
        return s;
    };
    EXPECT_EQ(shape(distributeFlags(3, 0)), "row(1,3)");
    EXPECT_EQ(shape(distributeFlags(3, 1)), "row(1,3)");
    EXPECT_EQ(shape(distributeFlags(3, 2)), "1row(2,2)");
    EXPECT_EQ(shape(distributeFlags(3, 3)), "12row(3,1)");
    EXPECT_EQ(shape(distributeFlags(3, 4)), "123row(4,0)");
    EXPECT_EQ(shape(distributeFlags(3, 6)), "123row(4,0)[][]");
}

} // namespace
