#pragma once

// Steps that the speaker, configuration and measurement classes share: walking up the owner
// chain, the Locks bookkeeping of counted references, emptying a child collection, and the
// counted texts of their streams.
#include "pelmo/ByteStream.h"
#include "pelmo/ObjectBase.h"

#include "common/InstancePtr.h"

#include "com/Bstr.h"

namespace speaker_support {

// The object base of the object's parent (collection or item), or null when the parent cannot
// be reached or is a root.
CObjectBase* ParentOf(CObjectBase* object);
CObjectBase* ParentOfInterface(IUnknown* object);

// A counted reference taken: the target's parent collection must be reachable (else 4009); it
// is marked for writing without an event (it stores the count) and the target's Locks rises.
HRESULT RaiseLocks(IUnknown* target);
// A counted reference dropped: the parent collection, when reachable, is marked for writing
// without an event, and the target's Locks falls, never below 0.
void LowerLocks(IUnknown* target);

// Empties an owned child collection before its owner goes or changes: each item, last first,
// is removed without events (locked items stay); then the collection's stream is marked
// removed and it is detached. S_FALSE with 4009 or 4018 reported when it cannot be emptied; a
// failure to obtain the collection is returned. An owner holding no node for the child has
// nothing to empty.
HRESULT EmptyChildCollection(CNodePtr<CObjectBase>& child, const IID& iid, IDispatch* owner,
                             CRootBase* root);

// Reads an owned child-collection reference: u16 flag, then the child's 16-byte id and u32
// Locks. With `fromStore`, the directory's node for the id is taken, or a new node of
// `createNode` registered (E_NOINTERFACE when there is no factory). A reference to an object
// of another class than `iid`, which only a damaged file holds, is refused with 4014 before
// the directory is touched. `child` stays empty for flag 0.
HRESULT ReadOwnedChild(CByteReader& reader, CRootBase* root, BOOL fromStore,
                       CObjectNode* (*createNode)(), const IID& iid,
                       TInstancePtr<CObjectNode>* child);

// The counted texts of the streams: u32 byte count with the 2-byte terminator, the UTF-16LE
// text and terminator; a null text is the count 0 alone.
HRESULT ReadText(CByteReader& reader, com::ComBstr* text);
HRESULT WriteText(CByteWriter& writer, const com::ComBstr& text);

// A new BSTR of `text`; E_OUTOFMEMORY when it cannot be had.
HRESULT ToBstr(std::u16string_view text, BSTR* out);

} // namespace speaker_support
