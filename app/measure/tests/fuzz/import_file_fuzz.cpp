// Loads an arbitrary file as the import wizard does: the first byte chooses the kind (odd: the
// MLSSA time file, even: the text file), the rest is the file.

#include "measure/DataImportFile.h"

#include "mfc/File.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    CDataImportFile file;
    file.m_nKind = data[0] % 2 ? CDataImportFile::kTimeFile : CDataImportFile::kTextFile;
    CMemFile memory(data + 1, static_cast<UINT>(size - 1));
    CArchive ar(&memory, CArchive::load, 4096);
    try {
        file.Serialize(ar);
    } catch (const CArchiveException&) {
    }
    return 0;
}
