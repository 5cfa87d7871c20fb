// Reads arbitrary bytes as a microphone signal file.
#include "workspace/SignalFile.h"

#include <cstdint>

// Passes the input to ReadSignalFileToMatlab and traps if a successful read leaves no samples,
// more than one column, or a method other than 0 or 1; method starts at -1, so it must be set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMemFile memory(data, static_cast<UINT>(size));
    numrt::Array samples;
    CString serial;
    int method = -1, delay = 0, rate = 0;
    float scale = 0;
    if (ReadSignalFileToMatlab(memory, samples, {&serial, &method, &delay, &scale, &rate})) {
        if (samples.rows() < 1 || samples.cols() != 1 || (method != 0 && method != 1))
            __builtin_trap();
    }
    return 0;
}
