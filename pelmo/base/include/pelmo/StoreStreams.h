#pragma once

// The class version table "VERSIONINFO-V000" and the object directory "ROOTDIR-V100" of a
// project or specifications file.
#include "pelmo/ByteStream.h"
#include "pelmo/TypeLibEnums.h"

#include "storage/Storage.h"

class ClassMap;
class CObjectStore;

inline constexpr char16_t kVersionInfoStreamName[] = u"VERSIONINFO-V000";
inline constexpr char16_t kRootDirStreamName[] = u"ROOTDIR-V100";

// u32 N, then N x {16-byte IID, u32 version word}, ascending by IID.
HRESULT WriteVersionInfo(const ClassMap& classes, CByteWriter& writer);
// Judges a file's table against the running build's classes.
PQVersionSupport ReadVersionInfo(const ClassMap& classes, CByteReader& reader);

// u32 N, then N x {16-byte id, 16-byte parent id, 16-byte class IID, u32 removed}, ascending
// by id; removed objects are written too.
HRESULT WriteRootDir(const CObjectStore& store, CByteWriter& writer);
// Merges the file's directory into the store: removed entries and unknown classes are left
// out, known ids only take the file's parent id. A count larger than the stream can hold is
// read as far as the stream goes and then fails.
HRESULT ReadRootDir(CObjectStore& store, const ClassMap& classes, CByteReader& reader);

// The same over storage streams: the module's class map, error information on failure.
HRESULT WriteVersionInfo(IStream* stream);
PQVersionSupport ReadVersionInfo(IStream* stream);
HRESULT WriteRootDir(const CObjectStore& store, IStream* stream);
HRESULT ReadRootDir(CObjectStore& store, IStream* stream);
