// The declared counts of the alignment, assembly, scaling and target entries, and the input
// counts their bodies accept.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

namespace {

// Checks how many inputs and outputs each entry point takes, and which layer turns a wrong count
// away. A count above the declared one is stopped at the entry, with a message that names the
// function and its limit. A count the entry lets through may still be refused by the body, with a
// general message that names no function. Everything sits in one table handed to checkCounts, so a
// change to a declared count has to be matched by its row here.
class TargetCounts : public StartedLibrary
{
};

TEST_F(TargetCounts, DeclaredCounts)
{
    // A row gives the name, the entry, the number of outputs, the number of inputs and the message
    // expected. In the rows built with countMessage one count is a single step over its limit
    // while the other stays within its own: clean declares 2 outputs and 5 inputs, so it is called
    // with 3 and 2, then with 1 and 6. The last rows stay within the declared counts but give the
    // body too few inputs; sscale2, for one, needs at least 2 and gets 1.
    checkCounts({
        {"clean", mlxClean, 3, 2, countMessage("clean", "outputs", 2)},
        {"clean", mlxClean, 1, 6, countMessage("clean", "inputs", 5)},
        {"alignspeakers", mlxAlignspeakers, 3, 2, countMessage("alignspeakers", "outputs", 2)},
        {"alignspeakers", mlxAlignspeakers, 1, 4, countMessage("alignspeakers", "inputs", 3)},
        {"bankalign", mlxBankalign, 3, 1, countMessage("bankalign", "outputs", 2)},
        {"bankalign", mlxBankalign, 1, 4, countMessage("bankalign", "inputs", 3)},
        {"fixdriveroffset", mlxFixdriveroffset, 4, 3,
         countMessage("fixdriveroffset", "outputs", 3)},
        {"fixdriveroffset", mlxFixdriveroffset, 1, 6, countMessage("fixdriveroffset", "inputs", 5)},
        {"inphase", mlxInphase, 3, 2, countMessage("inphase", "outputs", 2)},
        {"inphase", mlxInphase, 1, 5, countMessage("inphase", "inputs", 4)},
        {"postprocess", mlxPostprocess, 6, 5, countMessage("postprocess", "outputs", 5)},
        {"postprocess", mlxPostprocess, 1, 6, countMessage("postprocess", "inputs", 5)},
        {"makefull", mlxMakefull, 2, 4, countMessage("makefull", "outputs", 1)},
        {"makefull", mlxMakefull, 1, 5, countMessage("makefull", "inputs", 4)},
        {"makefull_int", mlxMakefull_int, 3, 4, countMessage("makefull_int", "outputs", 2)},
        {"makefull_int", mlxMakefull_int, 1, 5, countMessage("makefull_int", "inputs", 4)},
        {"sscale2", mlxSscale2, 5, 2, countMessage("sscale2", "outputs", 4)},
        {"sscale2", mlxSscale2, 1, 6, countMessage("sscale2", "inputs", 5)},
        {"sscale", mlxSscale, 4, 2, countMessage("sscale", "outputs", 3)},
        {"sscale", mlxSscale, 1, 5, countMessage("sscale", "inputs", 4)},
        {"initqmagdesire", mlxInitqmagdesire, 4, 5, countMessage("initqmagdesire", "outputs", 3)},
        {"initqmagdesire", mlxInitqmagdesire, 1, 7, countMessage("initqmagdesire", "inputs", 6)},
        {"magdesirecore", mlxMagdesirecore, 5, 10, countMessage("magdesirecore", "outputs", 4)},
        {"magdesirecore", mlxMagdesirecore, 1, 12, countMessage("magdesirecore", "inputs", 11)},
        {"magdesire", mlxMagdesire, 6, 12, countMessage("magdesire", "outputs", 5)},
        {"magdesire", mlxMagdesire, 1, 14, countMessage("magdesire", "inputs", 13)},
        {"qmagdesire", mlxQmagdesire, 5, 9, countMessage("qmagdesire", "outputs", 4)},
        {"qmagdesire", mlxQmagdesire, 1, 11, countMessage("qmagdesire", "inputs", 10)},
        // the last declared input of the target entries passes the entry and not the body
        {"magdesire", mlxMagdesire, 1, 13, "Too many input arguments."},
        {"qmagdesire", mlxQmagdesire, 1, 10, "Too many input arguments."},
        {"clean", mlxClean, 1, 1, "Not enough input arguments."},
        {"postprocess", mlxPostprocess, 1, 4, "Not enough input arguments."},
        {"initqmagdesire", mlxInitqmagdesire, 1, 4, "Not enough input arguments."},
        {"magdesirecore", mlxMagdesirecore, 1, 9, "Not enough input arguments."},
        {"sscale2", mlxSscale2, 1, 1, "Not enough input arguments."},
        {"fixdriveroffset", mlxFixdriveroffset, 1, 2, "Not enough input arguments."},
        {"inphase", mlxInphase, 1, 1, "Not enough input arguments."},
        {"bankalign", mlxBankalign, 1, 0, "Not enough input arguments."},
    });
}

} // namespace
