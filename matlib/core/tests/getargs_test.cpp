#include "LibraryFixture.h"

namespace {

using Getargs = StartedLibrary;

numrt::Array text(std::u16string_view s)
{
    return numrt::Array::fromUtf16(s);
}

std::vector<double> values(const numrt::Array& a)
{
    std::vector<double> v;
    for (int k = 1; k <= a.numel(); ++k)
        v.push_back(a.value(k));
    return v;
}

// The option-string table, each keyword asked for as one output of its own.
TEST_F(Getargs, PresenceTable)
{
    const struct
    {
        std::u16string argstr;
        std::vector<std::u16string> keywords;
        std::vector<double> flags;
    } cases[] = {
        {u"logfreq;nonorm", {u"nonorm"}, {1}},
        {u"LogFreq,NoNorm", {u"nonorm"}, {1}},
        {u"", {u"tail"}, {0}},
        {u"taillong", {u"tail"}, {0}},
        {u"head tail", {u"tail"}, {0}},
        {u";stepopt;phase;closest", {u"closest", u"acausal"}, {1, 0}},
        {u"phaseopt", {u"phase"}, {0}},
        {u"nophase", {u"phase"}, {0}},
        {u"log", {u"log;lin"}, {1}},
        {u"LIN", {u"log;lin"}, {1}},
        {u"log;lin", {u"log;lin"}, {1}},
        {u"log,lin", {u"log;lin"}, {1}},
        {u"logfreq", {u"log;lin"}, {0}},
        {u"lin;log", {u"log;lin"}, {0}},
        {u"", {u""}, {1}},
        {u"a;;b", {u""}, {1}},
        {u";a", {u""}, {1}},
        {u"a;", {u""}, {1}},
        {u"x", {u""}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.argstr.begin(), c.argstr.end()));
        const numrt::Array argstr = text(c.argstr);
        std::vector<numrt::Array> keywords;
        for (const auto& k : c.keywords)
            keywords.push_back(text(k));
        std::vector<const numrt::Array*> prhs{&argstr};
        for (const auto& k : keywords)
            prhs.push_back(&k);
        std::vector<numrt::Array> plhs(keywords.size());
        mlxGetargs(static_cast<int>(keywords.size()), plhs.data(), static_cast<int>(prhs.size()),
                   prhs.data());
        for (std::size_t k = 0; k < plhs.size(); ++k) {
            EXPECT_TRUE(plhs[k].isLogical());
            EXPECT_EQ(values(plhs[k]), std::vector<double>{c.flags[k]}) << "keyword " << k + 1;
        }
    }
}

TEST_F(Getargs, FlagsAreHandedOutByTheNumberOfOutputs)
{
    const numrt::Array argstr("a;b"), a("a"), b("b"), c("c");
    numrt::Array o1, o2, o3, o4, o5;
    // One output: the whole row.
    const numrt::Array row = mlfNGetargs(1, {}, &argstr, &a, &b, &c, nullptr);
    EXPECT_EQ(row.dims(), (numrt::Dims{1, 3}));
    EXPECT_EQ(values(row), (std::vector<double>{1, 1, 0}));
    // Two outputs: one flag, then the rest as a row.
    mlfGetargs({&o1, &o2}, &argstr, &a, &b, &c, nullptr);
    EXPECT_EQ(values(o1), std::vector<double>{1});
    EXPECT_EQ(values(o2), (std::vector<double>{1, 0}));
    // K + 1 outputs: the last is a 1-by-0 row; beyond it, empty arrays.
    mlfNGetargs(0, {&o1, &o2, &o3, &o4, &o5}, &argstr, &a, &b, &c, nullptr);
    EXPECT_EQ(values(o3), std::vector<double>{0});
    EXPECT_EQ(o4.dims(), (numrt::Dims{1, 0}));
    EXPECT_EQ(o5.dims(), (numrt::Dims{0, 0}));
    // No output: the whole row, in plhs[0] of the mlx form.
    numrt::Array plhs[1];
    const numrt::Array* prhs[] = {&argstr, &a, &c};
    mlxGetargs(0, plhs, 3, prhs);
    EXPECT_EQ(values(plhs[0]), (std::vector<double>{1, 0}));
}

TEST_F(Getargs, OptionStringAndKeywordsMustBeText)
{
    const std::string message = "ARGUMENTS and TESTARG must be strings";
    const numrt::Array argstr("tail"), number(3.0), empty;
    EXPECT_EQ(errorOf([&] { mlfNGetargs(1, {}, &argstr, nullptr); }).message(), message);
    EXPECT_EQ(errorOf([&] { mlfNGetargs(1, {}, &number, &argstr, nullptr); }).message(), message);
    EXPECT_EQ(errorOf([&] { mlfNGetargs(1, {}, &empty, &argstr, nullptr); }).message(), message);
    EXPECT_EQ(errorOf([&] { mlfNGetargs(1, {}, &argstr, &number, nullptr); }).message(), message);
    numrt::Array plhs[1];
    EXPECT_EQ(errorOf([&] { mlxGetargs(1, plhs, 0, nullptr); }).message(), message);
}

} // namespace
