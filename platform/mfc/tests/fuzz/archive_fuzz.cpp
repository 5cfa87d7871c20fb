// Reads arbitrary bytes as an archive of every kind of value: whatever the bytes, reading ends
// with a value or a framework exception, never a crash or a read outside the data.
#include "mfc/Archive.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so the sanitizer sees any read past them.
    const std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive archive(&file, CArchive::load, 128);
    try {
        for (int i = 0; i < 64; ++i) {
            BYTE kind;
            archive >> kind;
            switch (kind % 6) {
            case 0: {
                CString text;
                archive >> text;
                break;
            }
            case 1:
                archive.ReadCount();
                break;
            case 2: {
                CTime time;
                archive >> time;
                break;
            }
            case 3: {
                double value;
                archive >> value;
                break;
            }
            case 4: {
                BYTE block[300];
                archive.Read(block, kind);
                break;
            }
            default: {
                LONG value;
                archive >> value;
                break;
            }
            }
        }
    } catch (const CException&) {
    }
    return 0;
}
