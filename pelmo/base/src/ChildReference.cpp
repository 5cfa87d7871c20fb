/*
 * Writes and reads a reference to a child object: a 2-byte flag and, if there is a child, a
 * 16-byte ID and a 4-byte lock count, so 2 or 22 bytes in all. Reading turns the ID back into a
 * node, which is found in the store or made and registered there. ReadChildReferenceOf also checks
 * the child's class.
 */
#include "pelmo/ChildReference.h"

#include "pelmo/ObjectBase.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/PelmoErrors.h"

#include <cstring>

HRESULT WriteChildReference(CByteWriter& writer, const CObjectNode* child)
{
    HRESULT hr = writer.WriteValue<WORD>(child ? 1 : 0);
    if (FAILED(hr) || !child)
        return hr;
    BYTE identity[20];
    std::memcpy(identity, child->m_id.data(), 16);
    const DWORD locks = static_cast<DWORD>(child->m_nLocks);
    std::memcpy(identity + 16, &locks, 4);
    return writer.Write(identity, sizeof identity);
}

HRESULT ReadChildReference(CByteReader& reader, CObjectStore* store, bool fromStore,
                           CObjectNode* (*createNode)(), TInstancePtr<CObjectNode>* child)
{
    WORD flag = 0;
    HRESULT hr = reader.ReadValue(&flag);
    if (FAILED(hr) || flag == 0)
        return hr;
    BYTE identity[20];
    if (FAILED(hr = reader.Read(identity, sizeof identity)))
        return hr;
    // The identity is consumed by now, so the stream stands at the next field although `child`
    // stays unset.
    if (!fromStore)
        return S_OK;
    const ObjectId id = ObjectId::FromBytes(identity);
    LONG locks = 0;
    std::memcpy(&locks, identity + 16, 4);
    CObjectNode* node = store ? store->FindNode(id) : nullptr;
    if (node) {
        *child = node;
    } else {
        node = createNode ? createNode() : nullptr;
        if (!node)
            throw CSorvanException(CSorvanException::kMissingObject);
        node->m_id = id;
        *child = node;
        node->Release(); // `child` holds it now
        if (store)
            store->RegisterNode(node, true);
    }
    node->m_nLocks = locks;
    return S_OK;
}

// Refuses only a known, different class: an ID without entry or node passes, and so does an entry
// whose class ID is null.
HRESULT CheckStoredClass(const CObjectStore& store, const ObjectId& id, const IID& classIid)
{
    const ObjectId wanted = ToObjectId(classIid);
    if (const ObjectEntry* entry = store.FindEntry(id);
        entry && !entry->classIid.IsNull() && entry->classIid != wanted)
        return CObjectBase::Report(IDS_E_FORMAT);
    if (const CObjectNode* node = store.FindNode(id)) {
        ObjectId nodeIid;
        if (*node->GetInterfaceID(&nodeIid) != wanted)
            return CObjectBase::Report(IDS_E_FORMAT);
    }
    return S_OK;
}

HRESULT ReadChildReferenceOf(CByteReader& reader, CObjectStore* store, bool fromStore,
                             CObjectNode* (*createNode)(), const IID& classIid,
                             TInstancePtr<CObjectNode>* child)
{
    WORD flag = 0;
    HRESULT hr = reader.ReadValue(&flag);
    if (FAILED(hr) || flag == 0)
        return hr;
    BYTE identity[20];
    if (FAILED(hr = reader.Read(identity, sizeof identity)))
        return hr;
    if (!fromStore || !store)
        return S_OK;
    const ObjectId id = ObjectId::FromBytes(identity);
    LONG locks = 0;
    std::memcpy(&locks, identity + 16, sizeof locks);
    // Checked before a node is made or registered, so a refused reference adds nothing to the
    // store.
    if (HRESULT checked = CheckStoredClass(*store, id, classIid); FAILED(checked))
        return checked;
    TInstancePtr<CObjectNode> node(store->FindNode(id));
    if (!node) {
        if (!createNode)
            return E_NOINTERFACE;
        CObjectNode* created = createNode();
        node = created;
        // `node` holds its own reference, so the one from creation is given back.
        created->Release();
        node->m_id = id;
        store->RegisterNode(node.get(), true);
    }
    node->m_nLocks = locks;
    *child = node;
    return S_OK;
}
