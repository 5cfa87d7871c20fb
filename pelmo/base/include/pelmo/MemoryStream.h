#pragma once

// Streams over memory blocks: object images are written into one and read back through one
// without another copy. The block is shared, so an image can outlive the stream over it.
#include "storage/Storage.h"

#include <memory>
#include <vector>

using ImageBlock = std::shared_ptr<std::vector<BYTE>>;

// A growable stream over `block` (a new empty block when null), positioned at its start.
// A read-only stream refuses writes with STG_E_ACCESSDENIED.
HRESULT CreateMemoryStream(ImageBlock block, bool readOnly, IStream** stream);

// The block behind a stream made by CreateMemoryStream; null for any other stream.
ImageBlock MemoryStreamBlock(IStream* stream);
