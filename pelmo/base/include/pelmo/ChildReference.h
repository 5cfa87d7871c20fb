#pragma once

// How an item's stream refers to one of its child collections: a u16 presence flag, then, when
// it is not 0, the child's 16-byte id and its u32 Locks count.
#include "pelmo/ByteStream.h"
#include "pelmo/ObjectNode.h"

#include "common/InstancePtr.h"

class CObjectStore;

// A null child writes the flag 0 alone.
HRESULT WriteChildReference(CByteWriter& writer, const CObjectNode* child);

// With `fromStore` set, a present child takes the directory's node for its id (a new
// reference) or a new node of `createNode` with that id, registered without parent; the Locks
// read go into the node either way. Without it the reference is read and dropped. `child`
// stays empty for flag 0.
HRESULT ReadChildReference(CByteReader& reader, CObjectStore* store, bool fromStore,
                           CObjectNode* (*createNode)(), TInstancePtr<CObjectNode>* child);

// The same for a child of a known class (`classIid`, its class interface): an id that the
// directory or a live node has under another class (a damaged file) is refused with 4014
// before anything changes, and a child that must be made without `createNode` gives
// E_NOINTERFACE instead of throwing.
HRESULT ReadChildReferenceOf(CByteReader& reader, CObjectStore* store, bool fromStore,
                             CObjectNode* (*createNode)(), const IID& classIid,
                             TInstancePtr<CObjectNode>* child);

// Whether a stored id may stand for an object of class `classIid`: 4014 (reported) when the
// directory or a live node has it under another class, S_OK otherwise (also for an id the store
// does not know). Every reader that resolves a stored id checks it before taking a node.
HRESULT CheckStoredClass(const CObjectStore& store, const ObjectId& id, const IID& classIid);
