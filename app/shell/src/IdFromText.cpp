/*
 * Parses UTF-8 text into a GUID, either with the data model's object-id reader or with COM's
 * CLSIDFromString, and returns false for null arguments or text that does not parse.
 */
#include "shell/IdFromText.h"

#include "com/Guid.h"
#include "mfc/Ansi.h"
#include "pelmo/ObjectId.h"

#include <cstring>

bool IdFromText(GUID* id, const char* text)
{
    if (!id || !text)
        return false;
    // The data model's own reader, so both directions share one implementation.
    const std::u16string wide = Utf8ToUtf16(text);
    ObjectId parsed;
    // Parsing into a local leaves the caller's id untouched on failure.
    if (!ParseObjectId(wide.c_str(), &parsed))
        return false;
    std::memcpy(id, parsed.data(), sizeof(GUID));
    return true;
}

bool IdFromRegistryText(GUID* id, const char* text)
{
    if (!id || !text)
        return false;
    const std::u16string wide = Utf8ToUtf16(text);
    return SUCCEEDED(CLSIDFromString(wide.c_str(), id));
}
