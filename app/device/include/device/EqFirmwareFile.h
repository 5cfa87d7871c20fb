#pragma once

// A firmware file ("*.kwt"): the counted magic "TAVOKWT000", a packed-decimal version word, the
// byte sum of the image and the image bytes. Only files whose byte sum matches are valid.

#include "mfc/Archive.h"
#include "win/WinTypes.h"

#include <vector>

class CEqFirmwareFile
{
public:
    static constexpr const char* kMagic = "TAVOKWT000";

    CEqFirmwareFile() = default;

    // Loads (archive exceptions: badSchema for another magic, badIndex for a byte-sum mismatch,
    // endOfFile for a truncated file; the object then holds no data) or stores the file.
    void Serialize(CArchive& ar);

    int GetMajorVersion() const;
    int GetMinorVersion() const;
    DWORD GetChecksum() const;

    DWORD m_dwVersion = 0;
    DWORD m_dwCheckSum = 0;
    DWORD m_dwLength = 0;
    std::vector<BYTE> m_data; // the image, empty when there is none
    BOOL m_bValid = FALSE;

private:
    void Load(CArchive& ar);
    void Store(CArchive& ar);
    void Discard();
};
