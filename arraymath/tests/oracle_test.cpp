// Results against reference vectors made once by oracle/signal_references.m.
#include "arraymath/MklFunctions.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads one vector per line as a name, a count and that many numbers. A file that can't be opened
// gives an empty map, a repeated name keeps the later line, and a blank line adds an entry with an
// empty name.
std::map<std::string, std::vector<double>> LoadReferences()
{
    std::map<std::string, std::vector<double>> refs;
    std::ifstream in(std::string(SORVAN_TEST_DATA_DIR) + "/signal_references.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        std::size_t count = 0;
        fields >> name >> count;
        std::vector<double> values(count);
        for (double& v : values)
            fields >> v;
        refs[name] = values;
    }
    return refs;
}

CMklArray Row(const std::vector<double>& v)
{
    return CMklArray(1, static_cast<int>(v.size()), v.data(), nullptr);
}

// Lists the elements in linear order and follows each real part with its imaginary part if the
// array is complex, so 1+2i and 3 become 1, 2, 3, 0.
std::vector<double> Interleaved(const CMklArray& a)
{
    std::vector<double> out;
    for (int k = 1; k <= a.Length(); ++k) {
        out.push_back(a.GetAt(k).re);
        if (a.GetDataType() == MklComplex)
            out.push_back(a.GetAt(k).im);
    }
    return out;
}

} // namespace

TEST(MklOracle, SignalFunctionsMatchTheReferenceVectors)
{
    const auto refs = LoadReferences();
    // Nine results plus the inputs w, x and wrapped make twelve. Stopping here keeps the lookups
    // below from throwing on a missing name.
    ASSERT_EQ(refs.size(), 12u) << "reference file missing or incomplete";
    const CMklArray b = Matrix(1, 3, {0.2, 0.3, 0.15});
    const CMklArray a = Matrix(1, 3, {1, -0.4, 0.2});
    const CMklArray w = Row(refs.at("w"));
    const CMklArray x = Row(refs.at("x"));
    // The phases go in as a column because unwrap refuses a row.
    const CMklArray wrapped(static_cast<int>(refs.at("wrapped").size()), 1,
                            refs.at("wrapped").data(), nullptr);
    struct Case
    {
        const char* name;
        CMklArray result;
        double tolerance;
    };
    // The mod cases use tolerance 0, since their operands are exact in binary.
    const std::vector<Case> cases = {
        {"freqz", mkl::freqz(b, a, w), 1e-13},
        {"grpdelay_w", mkl::grpdelay(nullptr, b, a, w), 1e-12},
        {"grpdelay_8", mkl::grpdelay(nullptr, b, a, CMklArray(8.0)), 1e-12},
        {"fftfilt", mkl::fftfilt(b, x), 1e-13},
        {"unwrap", mkl::unwrap(wrapped), 1e-12},
        {"polyval", mkl::polyval(a, w), 1e-13},
        {"logspace", mkl::logspace(-1, mkl::pi(), 5), 1e-13},
        {"mod_a", mkl::mod(Matrix(1, 5, {5.5, -5.5, 7, -7, 0.25}), 2.5), 0},
        {"mod_b", mkl::mod(Matrix(1, 5, {5.5, -5.5, 7, -7, 0.25}), -2.5), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> expected = refs.at(c.name);
        const std::vector<double> actual = Interleaved(c.result);
        // This also catches a real result where a complex one is expected, as the lengths then
        // differ, and it keeps expected[k] in bounds.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < actual.size(); ++k)
            EXPECT_NEAR(actual[k], expected[k], c.tolerance) << "element " << k;
    }
}
