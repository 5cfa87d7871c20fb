/*
 * Checks the option lookup of getargs, where the first input is a string of entries separated by
 * commas or semicolons and the inputs after it are keywords to look for. A table of Argument
 * inputs and Output expectations drives mlxGetargs, and a row with an error text expects that
 * message to be thrown instead. The number of outputs decides how the flags are spread: the
 * leading outputs take one flag apiece and the last takes the remaining ones as a row. A second
 * test reads the same kind of results through the C forms, by return value and by slot.
 */
#include "LibraryFixture.h"

#include <optional>

namespace {

using Getargs = StartedLibrary;

// Reads by one-based linear index, so the shape is lost and the dims have to be compared
// separately.
std::vector<double> values(const numrt::Array& a)
{
    std::vector<double> v;
    for (int k = 1; k <= a.numel(); ++k)
        v.push_back(a.value(k));
    return v;
}

// An option-string argument: text, or a number where text is expected.
struct Argument
{
    // Both constructors are implicit so that a table row can mix string literals and numbers in
    // one brace list.
    Argument(const char16_t* s) : text(s) {}
    Argument(double v) : number(v) {}
    numrt::Array array() const
    {
        // This asks whether text was given, not whether it has characters, so u"" still becomes a
        // text argument.
        return text ? numrt::Array::fromUtf16(*text) : numrt::Array(*number);
    }
    std::optional<std::u16string> text;
    std::optional<double> number;
};

// One output as expected: its flags, and whether it is the 0-by-0 empty array.
struct Output
{
    std::vector<double> flags;
    numrt::Dims dims;
};
Output flag(double f)
{
    return {{f}, {1, 1}};
}
// An empty list gives 1-by-0, the shape of a remainder with no keywords left.
Output row(std::vector<double> f)
{
    return {f, {1, static_cast<int>(f.size())}};
}
// With three keywords, output 4 is the used-up remainder, 1-by-0, and output 5 is this 0-by-0
// array.
const Output empty{{}, {0, 0}};

// The option-string rules, each case through mlxGetargs with the given number of outputs.
TEST_F(Getargs, OptionStringTable)
{
    const std::string notStrings = "ARGUMENTS and TESTARG must be strings";
    // Entries match whole and in any case, and a space does not separate them. The keyword
    // u"log;lin" is met by either entry alone or by both in that order, but not by u"lin;log". An
    // empty keyword needs an empty entry, as in u"a;;b" or u"a,".
    const struct
    {
        std::vector<Argument> inputs; // argstr, then the keywords
        int nargout;
        std::vector<Output> outputs;
        std::string error;
    } cases[] = {
        {{u"logfreq;nonorm", u"nonorm"}, 1, {flag(1)}, ""},
        {{u"LogFreq,NoNorm", u"nonorm"}, 1, {flag(1)}, ""},
        {{u"", u"tail"}, 1, {flag(0)}, ""},
        {{u"taillong", u"tail"}, 1, {flag(0)}, ""},
        {{u"head tail", u"tail"}, 1, {flag(0)}, ""},
        {{u" tail", u"tail"}, 1, {flag(0)}, ""},
        {{u"phaseopt;nophase", u"phase"}, 1, {flag(0)}, ""},
        {{u"tail,TAIL;tail", u"tail"}, 1, {flag(1)}, ""},
        {{u";stepopt;phase;closest", u"closest", u"acausal"}, 2, {flag(1), flag(0)}, ""},
        {{u"a;b", u"a", u"b", u"c"}, 1, {row({1, 1, 0})}, ""},
        {{u"a;b", u"a", u"b", u"c"}, 2, {flag(1), row({1, 0})}, ""},
        {{u"a;b", u"a", u"b", u"c"}, 3, {flag(1), flag(1), row({0})}, ""},
        {{u"a;b", u"a", u"b", u"c"}, 4, {flag(1), flag(1), flag(0), row({})}, ""},
        {{u"a;b", u"a", u"b", u"c"}, 5, {flag(1), flag(1), flag(0), row({}), empty}, ""},
        {{u"a;b", u"a", u"b", u"c"}, 0, {row({1, 1, 0})}, ""},
        {{u"log", u"log;lin"}, 1, {flag(1)}, ""},
        {{u"LIN", u"log;lin"}, 1, {flag(1)}, ""},
        {{u"log;lin", u"log;lin"}, 1, {flag(1)}, ""},
        {{u"log,lin", u"log;lin"}, 1, {flag(1)}, ""},
        {{u"logfreq", u"log;lin"}, 1, {flag(0)}, ""},
        {{u"lin;log", u"log;lin"}, 1, {flag(0)}, ""},
        {{u"", u""}, 1, {flag(1)}, ""},
        {{u"a;;b", u""}, 1, {flag(1)}, ""},
        {{u";a", u""}, 1, {flag(1)}, ""},
        {{u"a,", u""}, 1, {flag(1)}, ""},
        {{u"x", u""}, 1, {flag(0)}, ""},
        {{u"tail"}, 1, {}, notStrings},
        {{}, 1, {}, notStrings},
        {{3.0, u"tail"}, 1, {}, notStrings},
        {{u"tail", 3.0}, 1, {}, notStrings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", nargout " << c.nargout);
        std::vector<numrt::Array> arrays;
        for (const auto& input : c.inputs)
            arrays.push_back(input.array());
        std::vector<const numrt::Array*> prhs;
        // Pointers are taken only once the arrays are complete, since a growing vector may move
        // its elements.
        for (const auto& a : arrays)
            prhs.push_back(&a);
        // One slot is the minimum: error rows list no outputs, and a call with nargout 0 still
        // delivers its first one.
        Results plhs(static_cast<int>(std::max<std::size_t>(1, c.outputs.size())));
        try {
            mlxGetargs(c.nargout, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
            // Reached only if nothing was thrown, so a row that expects a message fails here.
            EXPECT_EQ(c.error, "");
        } catch (const numrt::Error& e) {
            EXPECT_EQ(e.message(), c.error);
            continue;
        }
        for (std::size_t k = 0; k < c.outputs.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "output " << k + 1);
            const int slot = static_cast<int>(k);
            EXPECT_TRUE(plhs.filled(slot));
            EXPECT_EQ(plhs[slot].dims(), c.outputs[k].dims);
            EXPECT_EQ(values(plhs[slot]), c.outputs[k].flags);
            // The 0-by-0 output is exempt from the class check, but the 1-by-0 remainder must
            // still be logical.
            if (c.outputs[k].dims.rows != 0) {
                EXPECT_TRUE(plhs[slot].isLogical());
            }
        }
    }
}

// The C forms hand the same outputs out through their slots.
TEST_F(Getargs, CFormsFillTheirSlots)
{
    const numrt::Array argstr("a;b"), a("a"), b("b"), c("c");
    numrt::Array o1, o2, o3;
    EXPECT_EQ(values(mlfNGetargs(1, {}, &argstr, &a, &b, &c, nullptr)),
              (std::vector<double>{1, 1, 0}));
    mlfGetargs({&o1, &o2}, &argstr, &a, &b, &c, nullptr);
    EXPECT_EQ(values(o1), std::vector<double>{1});
    EXPECT_EQ(values(o2), (std::vector<double>{1, 0}));
    // Three slots spread the flags even with a count of 0. The keywords run c, b, a here, so the
    // return value is c's flag, 0, and the last slot gets a's, 1.
    EXPECT_EQ(values(mlfNGetargs(0, {&o1, &o2, &o3}, &argstr, &c, &b, &a, nullptr)),
              std::vector<double>{0});
    EXPECT_EQ(values(o3), std::vector<double>{1});
    mlfVGetargs(&argstr, &a, nullptr); // no outputs, no failure
}

} // namespace
