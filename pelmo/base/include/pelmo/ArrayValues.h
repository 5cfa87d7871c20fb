#pragma once

// Numeric arrays at the interface and in object streams. Inside the data model an array is a
// SAFEARRAY of 4-byte floats (or the byte array a client handed in) of one or two dimensions:
// dimension 1 (fastest in memory) the points, dimension 2 the channels.
#include "pelmo/Timestamp.h"
#include "pelmo/TypeLibEnums.h"

#include "com/SafeArray.h"
#include "com/Variant.h"

#include <string>
#include <string_view>

class IStream;

// Hands a stored array out in the root's element type (PQArray). E_POINTER for a null out;
// no array, or a type outside 4 to 17 that is not one of the four, gives S_OK and VT_EMPTY.
HRESULT ArrayToVariant(VARIANT* out, SAFEARRAY* stored, LONG elementType);

// Takes a client's array into the stored form, replacing *stored. `channels` is the count a
// two-dimensional array's second dimension must have (negative: no check). Errors 4002, 4003,
// 4004 and 4007 leave *stored unchanged. A one-dimensional array of one element is taken like
// any other one-dimensional array.
HRESULT VariantToArray(const VARIANT* value, SAFEARRAY** stored, LONG channels);

// The array stream layout. The previous array is destroyed first; marker 0 gives none.
HRESULT ReadSafeArray(IStream* stream, SAFEARRAY** out);
HRESULT WriteSafeArray(IStream* stream, SAFEARRAY* array);

// The text of a timestamp as a new BSTR (empty, not null, when both flag words are negative).
HRESULT FormatTimestamp(DATE value, LONG dateFlags, LONG timeFlags, BSTR* out);

// The display name of a dated item, "name (date)" with the short date, as a new BSTR;
// `beforeDate` stands inside the brackets before the date. A null name is an empty one.
HRESULT NameWithDate(const std::u16string* name, DATE timestamp, std::u16string_view beforeDate,
                     BSTR* out);
