#pragma once

// Archive blocks of the program begin with a 16-bit schema word: the writer's layout version in
// the low byte, the oldest reader that can read the block in the high byte (0 in the old
// one-byte scheme).
#include "com/ComTypes.h"
#include "mfc/Archive.h"
#include "win/WinTypes.h"

#include <vector>

// Storing: writes the word and returns its version. Loading: returns the version to read the
// block with; throws CArchiveException(badSchema) when this reader cannot read it.
int SerializeSchemaVersion(CArchive& ar, WORD current);
// The version a reader of word `current` reads a block of stored word `stored` with; -1 when it
// cannot.
int SchemaReadVersion(WORD stored, WORD current);

// The GUID's 16-byte memory image (Data1, Data2, Data3 little-endian, then Data4).
void SerializeGuid(CArchive& ar, GUID& guid);
void ArchiveWriteWord(CArchive& ar, UINT value);
// Loading returns the next byte; storing writes the low byte of the value and returns it.
BYTE SerializeByte(CArchive& ar, UINT value = 0);

// Reading lengths and counts from blocks that may be damaged. A count is never trusted for an
// allocation: bytes are taken in pieces as the data yields them, so a length beyond the data
// ends in CArchiveException(endOfFile) without first reserving what the length claims, and a
// negative count or length is CArchiveException(badIndex).

// A 32-bit count or length that must not be negative.
LONG ReadArchiveCount(CArchive& ar);
// Exactly `length` bytes.
std::vector<BYTE> ReadArchiveBytes(CArchive& ar, LONG length);
void SkipArchiveBytes(CArchive& ar, LONG length);
// Throws CArchiveException(badIndex) unless low <= value <= high.
void RequireArchiveRange(LONG value, LONG low, LONG high);
