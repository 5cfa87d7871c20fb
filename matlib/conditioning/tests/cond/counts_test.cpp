// The declared input and output counts of the conditioning functions' mlx entries.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

namespace {

using ConditioningCounts = StartedLibrary;

// Calls each listed entry once with one output too many and once with one input too many, and has
// checkCounts compare the resulting messages.
TEST_F(ConditioningCounts, DeclaredMaxima)
{
    struct Declared
    {
        const char* name;
        MlxEntry entry;
        int inputs, outputs;
    };
    const Declared functions[] = {
        {"octavesplit", mlxOctavesplit, 3, 2},
        {"octaveform", mlxOctaveform, 3, 1},
        {"sincdeverb", mlxSincdeverb, 4, 1},
        {"chebydeverb", mlxChebydeverb, 4, 1},
        {"rcosdeverb", mlxRcosdeverb, 3, 1},
        {"initpreprocess", mlxInitpreprocess, 3, 3},
        {"preprocess", mlxPreprocess, 4, 2},
        {"smooth", mlxSmooth, 3, 1},
        {"InitRoomAvg", mlxInitRoomAvg, 3, 3},
        {"estimatesnr", mlxEstimatesnr, 4, 1},
        {"calcspl", mlxCalcspl, 7, 2},
        {"firstreflect", mlxFirstreflect, 5, 1},
        {"estimatexover", mlxEstimatexover, 3, 4},
    };
    std::vector<CountCase> cases;
    for (const Declared& f : functions) {
        // The inputs stay at their maximum, so only the output count is wrong: octavesplit is
        // asked for 3 outputs from 3 inputs.
        cases.push_back(
            {f.name, f.entry, f.outputs + 1, f.inputs, countMessage(f.name, "outputs", f.outputs)});
        // One output is within every declared maximum, which leaves the extra input as the only
        // error: 4 for octavesplit.
        cases.push_back(
            {f.name, f.entry, 1, f.inputs + 1, countMessage(f.name, "inputs", f.inputs)});
    }
    checkCounts(cases);
}

} // namespace
