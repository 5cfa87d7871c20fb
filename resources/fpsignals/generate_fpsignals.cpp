// Writes the program's forty built-in test signals into one pack file (FpSignalsPack.h).
#include "FpSignalsPack.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_fpsignals <pack file>\n");
        return 2;
    }
    return fpsignals::WritePack(argv[1], fpsignals::BuiltInSignals()) ? 0 : 1;
}
