#pragma once

// Archive blocks of the program begin with a 16-bit schema word: the writer's layout version in
// the low byte, the oldest reader that can read the block in the high byte (0 in the old
// one-byte scheme).
#include "com/ComTypes.h"
#include "mfc/Archive.h"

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
