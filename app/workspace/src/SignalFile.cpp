/*
 * Loads a signal from a binary archive into a column of doubles, or into a safe array. The safe
 * array function calls the path overload, which opens the file and calls the CFile overload, where
 * the header is checked and the samples are decoded. Failures, thrown exceptions included, come
 * back as FALSE.
 */
#include "workspace/SignalFile.h"

#include "shell/MatrixConvert.h"
#include "shell/NumericLock.h"
#include "tesk/SimArchive.h"

#include <cstring>
#include <limits>

namespace {

constexpr double kSampleUnit = 1.1920928955078125e-07; // 2^-23
constexpr UINT kSampleBytes = 4;

bool IsReadableBody(const CSimArchive& archive)
{
    // The decoding loop handles this one layout, so all four header fields must match or the bytes
    // would be misread.
    return archive.IsFlagSet(CSimArchive::MASK_MODE, CSimArchive::MODE_BINARY) &&
           archive.IsFlagSet(CSimArchive::MASK_STRUCT, CSimArchive::STRUCT_REAL) &&
           archive.IsFlagSet(CSimArchive::MASK_DMODE, CSimArchive::DMODE_STREAM) &&
           archive.IsFlagSet(CSimArchive::MASK_DTYPE, CSimArchive::DTYPE_BIT24);
}

} // namespace

BOOL ReadSignalFileToMatlab(CFile& file, numrt::Array& samples, const SignalFileOutputs& outputs)
{
    try {
        CNumericLockScope lock;
        CSimArchive archive(&file, CSimArchive::load);
        if (archive.eof() || !IsReadableBody(archive))
            return FALSE;
        const ULONG count = archive.GetVectorSize();
        // The array dimension is an int, so a larger count would not survive the cast below.
        if (count == 0 || count > static_cast<ULONG>(std::numeric_limits<int>::max()))
            return FALSE;
        // The header is read byte by byte, so the file stands at the body: a body too short for
        // the samples it claims is refused before anything is made for them.
        const ULONGLONG position = file.GetPosition();
        const ULONGLONG length = file.GetLength();
        // The first test keeps the unsigned subtraction from wrapping. Widening count matters too:
        // 1073741824 samples times 4 would wrap to 0 in 32 bits and pass.
        if (length < position || length - position < static_cast<ULONGLONG>(count) * kSampleBytes)
            return FALSE;

        const double scale = archive.GetScale();
        numrt::Array column(numrt::ClassId::Double, {static_cast<int>(count), 1});
        double* values = column.mutableRealData();
        for (ULONG i = 0; i < count; ++i) {
            BYTE bytes[kSampleBytes];
            if (archive.Read(bytes, kSampleBytes) != kSampleBytes)
                return FALSE;
            // Samples are stored low byte first. Shifting unsigned values lets the top byte reach
            // the sign bit, so FF FF FF FF becomes -1.
            const std::int32_t integer = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                static_cast<std::uint32_t>(bytes[2]) << 16 |
                static_cast<std::uint32_t>(bytes[3]) << 24);
            // The product is formed in double from the left, so it can't overflow an integer:
            // scale 2 and integer 4194304 give 1.0.
            values[i] = scale * integer * kSampleUnit;
        }
        // Null outputs are skipped. Filling them after the loop means a short read leaves the
        // caller's values alone.
        if (outputs.serialNumber)
            *outputs.serialNumber = archive.GetSerialNum();
        if (outputs.calibrationMethod)
            *outputs.calibrationMethod = archive.GetCalMethod();
        if (outputs.delay)
            *outputs.delay = archive.GetMicInvDelay();
        if (outputs.scale)
            *outputs.scale = static_cast<float>(archive.GetMicSplScale());
        if (outputs.sampleRate)
            *outputs.sampleRate = static_cast<int>(archive.GetSampleRate());

        samples = column;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL ReadSignalFileToMatlab(const std::string& path, numrt::Array& samples,
                            const SignalFileOutputs& outputs)
{
    try {
        CFile file;
        // Denying writers keeps the length check true while the samples are read.
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return FALSE;
        return ReadSignalFileToMatlab(file, samples, outputs);
    } catch (...) {
        return FALSE;
    }
}

BOOL ReadSignalFile(const std::string& path, COleSafeArray& samples,
                    const SignalFileOutputs& outputs)
{
    try {
        CNumericLockScope lock;
        numrt::Array column;
        if (!ReadSignalFileToMatlab(path, column, outputs))
            return FALSE;
        // The outputs are already filled by now, so an exception here returns FALSE with them set.
        MatlabToSafeArray(column, samples);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
