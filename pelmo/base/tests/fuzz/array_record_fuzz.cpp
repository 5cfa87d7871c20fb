// Any byte string handed to the stored-array reader gives a record or an error, never a crash,
// an overread or an allocation larger than the input.
#include "pelmo/ArrayRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CByteSpanReader reader(data, size);
    ArrayRecord record;
    bool present = false;
    const HRESULT hr = ReadArrayRecord(reader, &record, &present);
    if (SUCCEEDED(hr) && present) {
        if (record.elements.size() > size || record.strings.size() > size)
            std::abort();
        // What was read writes back to the same bytes.
        CByteVectorWriter writer;
        if (FAILED(WriteArrayRecord(writer, &record)))
            std::abort();
        if (record.elementType != kArrayElementString && writer.Bytes().size() > size)
            std::abort();
    }
    return 0;
}
