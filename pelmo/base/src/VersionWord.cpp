/*
 * Compares version words made of a current version and the oldest reader that can use the data.
 * One function describes a file's table entry as compatibility bits, the other accepts or refuses
 * stored content for a given reader.
 */
#include "pelmo/VersionWord.h"

LONG JudgeVersionTableEntry(DWORD fileWord, DWORD classWord) noexcept
{
    const DWORD fileCurrent = VersionCurrentPart(fileWord);
    const DWORD fileOldest = VersionOldestReaderPart(fileWord);
    const DWORD classCurrent = VersionCurrentPart(classWord);
    if (fileOldest > fileCurrent)
        return PQ_VER_FAILLOAD;
    LONG bits = PQ_VER_RW_COMPATIBLE;
    if (fileCurrent > classCurrent)
        bits |= PQ_VER_R_COMPATIBLE;
    // The bits add up: the oldest part is at most the current part here, so this case has the
    // read-only bit too.
    if (fileOldest > classCurrent)
        bits |= PQ_VER_INCOMPATIBLE;
    return bits;
}

StoredVersionVerdict JudgeStoredVersion(DWORD storedWord, DWORD readerCurrent,
                                        LONG fileSupport) noexcept
{
    StoredVersionVerdict verdict;
    const DWORD lo = VersionCurrentPart(storedWord);
    const DWORD hi = VersionOldestReaderPart(storedWord);
    const bool twoPart = (storedWord & kVersionFormBit) != 0;

    if (fileSupport < 0 || fileSupport == PQ_VER_INCOMPATIBLE)
        return verdict;
    if (fileSupport == PQ_VER_DEPRECATED)
        verdict.accepted = lo <= readerCurrent;
    else if (twoPart)
        verdict.accepted = hi <= lo && hi <= readerCurrent;
    else
        verdict.accepted = lo <= readerCurrent && (storedWord & 0xFFF60000u) == 0;
    if (!verdict.accepted)
        return verdict;
    // Two-part content of version 12 met by reader 10 is reported as 10.
    verdict.contentVersion =
        (twoPart && lo >= readerCurrent) ? readerCurrent : (storedWord & ~kVersionFormBit);
    return verdict;
}
