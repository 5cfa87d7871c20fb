#pragma once

// Reading lengths and counts from blocks that may be damaged. A count is never trusted for an
// allocation: bytes are taken in pieces as the data yields them, so a length beyond the data
// ends in CArchiveException(endOfFile) without first reserving what the length claims, and a
// negative count or length is CArchiveException(badIndex).
#include "mfc/Archive.h"
#include "win/WinTypes.h"

#include <vector>

// A 32-bit count or length that must not be negative.
LONG ReadArchiveCount(CArchive& ar);
// Exactly `length` bytes.
std::vector<BYTE> ReadArchiveBytes(CArchive& ar, LONG length);
void SkipArchiveBytes(CArchive& ar, LONG length);
// Throws CArchiveException(badIndex) unless low <= value <= high.
void RequireArchiveRange(LONG value, LONG low, LONG high);
