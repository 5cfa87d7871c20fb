#pragma once

// Reading a root's whole tree through, as a save of it does.
#include "com/Unknown.h"

#include <optional>
#include <string>

// Reads every object below a root (a project or a specifications root), adding nothing a later
// save would write: the first one that cannot be read ends the walk with its failure (its error
// info set), and `owner` names the item it belongs to (nullopt: the root's own part; empty: an
// item without a name). E_INVALIDARG for anything but a root.
HRESULT ReadWholeTree(IUnknown* root, std::optional<std::u16string>* owner);
