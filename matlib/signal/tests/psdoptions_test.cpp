// psdoptions: numbers fill nfft and Fs in order, range words set the range, and an invalid list
// gives its message with the record as far as it got.

#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>

namespace {

using namespace numrt;

using Psdoptions = StartedLibrary;

// The record handed to the parser as its starting point. Any field the trailing options don't
// touch must come back as it is here, and the field order is checked as well.
Array defaults()
{
    return makeStruct({{"nfft", Array(512.0)},
                       {"Fs", Array()},
                       {"w", Array()},
                       {"range", Array("onesided")},
                       {"fvflag", Array(0.0)}});
}

// Returns two arrays: the filled record, then the message, which is empty when the list is valid.
std::vector<Array> parse(const Array& isreal_x, const std::vector<Array>& trailing)
{
    std::vector<Array> args{isreal_x, defaults()};
    args.insert(args.end(), trailing.begin(), trailing.end());
    return feval("psdoptions", 2, args);
}

TEST_F(Psdoptions, FillsTheRecord)
{
    const struct
    {
        const char* what;
        std::vector<Array> trailing;
        // An empty Fs means that no rate was given.
        Array nfft, Fs;
        std::string range;
    } cases[] = {
        {"nothing", {}, Array(512.0), Array(), "onesided"},
        {"a count", {Array(256.0)}, Array(256.0), Array(), "onesided"},
        {"a count and a rate",
         {Array(256.0), Array(48000.0)},
         Array(256.0),
         Array(48000.0),
         "onesided"},
        {"a frequency vector", {row({0, 1000})}, row({0, 1000}), Array(), "onesided"},
        {"whole", {Array(64.0), Array("whole")}, Array(64.0), Array(), "twosided"},
        {"TwoSided", {Array("TwoSided")}, Array(512.0), Array(), "twosided"},
        {"whole then half", {Array("whole"), Array("half")}, Array(512.0), Array(), "onesided"},
        {"onesided", {Array("onesided"), Array(8.0)}, Array(8.0), Array(), "onesided"},
        {"an empty count keeps the default",
         {Array(), Array(100.0)},
         Array(512.0),
         Array(100.0),
         "onesided"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Array> out = parse(Array(), c.trailing);
        EXPECT_TRUE(out[1].isEmpty());
        // The comparison covers a count as well as a whole frequency vector; the second arm
        // accepts a result that is empty on both sides.
        EXPECT_TRUE(isTrue(out[0].field("nfft") == c.nfft) ||
                    (out[0].field("nfft").isEmpty() && c.nfft.isEmpty()));
        // The sizes are compared first, and scalar() is read only where a rate is expected, since
        // an empty array has no element to read.
        EXPECT_EQ(out[0].field("Fs").dims(), c.Fs.dims());
        if (!c.Fs.isEmpty()) {
            EXPECT_EQ(out[0].field("Fs").scalar(), c.Fs.scalar());
        }
        EXPECT_EQ(out[0].field("range").toString(), c.range);
        EXPECT_EQ(out[0].fieldNames(),
                  (std::vector<std::string>{"nfft", "Fs", "w", "range", "fvflag"}));
    }
}

TEST_F(Psdoptions, InvalidListsGiveTheirMessage)
{
    // The vector in the second row is refused for its place: as the first number it would be a
    // valid frequency vector, but the second number is the rate.
    const struct
    {
        const char* what;
        std::vector<Array> trailing;
        std::string message;
    } cases[] = {
        {"three numbers", {Array(1.0), Array(2.0), Array(3.0)}, "Too many numeric options given."},
        {"vector rate", {Array(8.0), row({1, 2})}, "The sampling frequency must be a scalar."},
        {"unknown word", {Array("wide")}, "Unrecognized string specified."},
        {"a cell", {cell(Array(1.0))}, "Optional inputs must be numbers or strings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A bad list raises nothing; the text arrives as the second output, for the caller to act
        // on.
        EXPECT_EQ(parse(Array(), c.trailing)[1].toString(), c.message);
    }
}

TEST_F(Psdoptions, ComplexDataIsTwoSided)
{
    // A false first argument marks complex data. With no range word it overrides the default
    // "onesided", and an explicit request for half the range is then an error. A true one leaves
    // the default alone.
    const std::vector<Array> out = parse(Array(false), {});
    EXPECT_EQ(out[0].field("range").toString(), "twosided");
    EXPECT_EQ(parse(Array(false), {Array("half")})[1].toString(),
              "A one-sided spectrum needs real data.");
    EXPECT_EQ(parse(Array(true), {})[0].field("range").toString(), "onesided");
}

} // namespace
