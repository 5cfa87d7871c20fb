// Loads an arbitrary record as the program reads what comes from a device or a file: the first
// byte chooses a firmware file (even) or a bank-name block (odd), the rest is its bytes.

#include "device/BoxCfgBankName.h"
#include "device/EqFirmwareFile.h"

#include "mfc/File.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    CMemFile memory(data + 1, static_cast<UINT>(size - 1));
    CArchive ar(&memory, CArchive::load);
    try {
        if (data[0] % 2) {
            CBoxCfgBankName record;
            record.Serialize(ar);
        } else {
            CEqFirmwareFile firmware;
            firmware.Serialize(ar);
            if (firmware.m_bValid && firmware.m_data.size() != firmware.m_dwLength)
                __builtin_trap();
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}
