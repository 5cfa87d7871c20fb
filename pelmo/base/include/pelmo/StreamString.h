#pragma once

// The counted string of object streams (item names, root content): a u32 byte count that
// includes a 2-byte terminator (0 for no string), then the UTF-16LE text and the terminator.
#include "pelmo/ByteStream.h"

#include "com/ComTypes.h"

class IStream;

// A count of 0 leaves *out as the caller set it; 2 gives an empty, non-null string. The count
// is bounded by the bytes the stream holds before anything is allocated: a count of 1, an odd
// count or one beyond the stream is E_FAIL, as is a stream that ends inside the text. The
// stored terminator is not trusted: the string always ends with one of its own.
HRESULT ReadStreamString(CByteReader& reader, BSTR* out);
HRESULT ReadStreamString(BSTR* out, IStream* stream);

// Null writes the count 0 alone.
HRESULT WriteStreamString(CByteWriter& writer, BSTR text);
