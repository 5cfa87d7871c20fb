#pragma once

// One driver's measurement as read from a file for the import wizard: an impulse response from
// an MLSSA time file (kind 1) or a frequency response from a text file of frequency, magnitude
// and optional phase columns (kind 2). It only loads.

#include "tesk/FloatArray.h"

#include "mfc/Archive.h"
#include "mfc/String.h"

class CDataImportFile
{
public:
    enum Kind : int { kTimeFile = 1, kTextFile = 2 };
    static constexpr DWORD kTimeSignature = 0xFFFFABCD;
    static constexpr DWORD kMaxSamples = 524288;

    // Loads the file of m_nKind. Failures are archive exceptions: badIndex for another kind, a
    // wrong signature, a bad sample interval, a text file without data or with a frequency of
    // 0; genericException for too many samples or a storing archive; endOfFile for a time file
    // that ends inside its header.
    void Serialize(CArchive& ar);
    void Clear();

    float m_fSampleRate = 0;
    int m_nCount = 0;
    CString m_strTitle;
    CString m_strDescription;
    int m_bLoaded = 0;
    CFloatArray m_samples;
    CFloatArray m_frequencies;
    CFloatArray m_magnitudes;
    CFloatArray m_phases;
    int m_nKind = kTimeFile;
    int m_bNoPhase = 0;
    // A text file's line (from 1, the description's) that failed the load or ended its data
    // with more than blank lines after it; 0 when there is none.
    int m_nBadLine = 0;
    CString m_strBadLine;

private:
    void LoadTimeFile(CArchive& ar);
    void LoadTextFile(CArchive& ar);
};
