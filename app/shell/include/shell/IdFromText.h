#pragma once

// Data-model identifiers from their two text forms: GUID text (the ID property) and the 27
// base-32 characters that name an object's stream.
#include "com/ComTypes.h"

// FALSE for a null or unreadable text (the identifier is then unspecified).
bool IdFromText(GUID* id, const char* text);
// GUID registry text only.
bool IdFromRegistryText(GUID* id, const char* text);
