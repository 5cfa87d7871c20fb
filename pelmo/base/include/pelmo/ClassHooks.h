#pragma once

// What the object base calls on the persistent classes built on it. The item, collection and
// root templates hold their class through these interfaces; each class overrides what it has
// and keeps the defaults (the behaviour of a class with no child collections and no links)
// for the rest.
#include "com/Dispatch.h"
#include "com/Variant.h"

#include <memory>
#include <string>

class IStream;

class CCollectableHooks
{
public:
    virtual ~CCollectableHooks() = default;

    // Once, before the first QueryInterface: the Timestamp and the class's initial values.
    virtual HRESULT FinalConstruct() { return S_OK; }
    // At the last release and when a creation fails, after the base's release steps.
    virtual void FinalRelease() {}

    // The class's own fields, after the common object header. `schemaVersion` is the stored
    // word as judged for this class; with `fromStore` set, child references take or register
    // their nodes in the root's directory.
    virtual HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) = 0;
    virtual HRESULT Save(IStream* stream) = 0;
    // Saves every live child collection to the file; the first failure is returned.
    virtual HRESULT SaveChildren(BOOL /*force*/) { return S_OK; }

    // Empties the item's child collections before the item is taken out: S_OK, S_FALSE with
    // error 4018 set when items remain, or a failure.
    virtual HRESULT BeforeRemove() { return S_OK; }
    // After binding, whenever the not-initialised flag is set: the default content of a new
    // item.
    virtual HRESULT InitNew(BOOL /*isNew*/) { return S_OK; }
    // The copy engine's load: by default the plain Load from the copied image.
    virtual HRESULT LoadCopied(IStream* stream, DWORD version, IDispatch* /*source*/,
                               BOOL /*copyFlag*/)
    {
        return Load(stream, version, TRUE);
    }

    // The child collection at a 0-based position as VT_DISPATCH, or S_FALSE and VT_EMPTY.
    virtual HRESULT GetChildCollection(LONG /*position*/, VARIANT* out)
    {
        if (out)
            VariantInit(out);
        return S_FALSE;
    }
    // The object referred to at a position as VT_DISPATCH, or S_FALSE and VT_EMPTY.
    virtual HRESULT GetDependentLink(LONG /*position*/, VARIANT* out)
    {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        return S_FALSE;
    }

    // The name of a class that derives it from other objects (a link's target, a
    // configuration), read wherever the base reads an item's name: Name, the name searches of
    // the collection and the item's stream. False keeps the name held in the node.
    virtual bool DerivedName(std::shared_ptr<const std::u16string>* /*name*/) { return false; }

    // New BSTRs; by default the item's Name (the base supplies it).
    virtual HRESULT DisplayName(BSTR* text) = 0;
    virtual HRESULT FQName(BSTR* text) { return DisplayName(text); }
    // S_OK for the class interface and the base interface, S_FALSE otherwise.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

class CCollectionHooks
{
public:
    virtual ~CCollectionHooks() = default;

    virtual HRESULT FinalConstruct() { return S_OK; }
    virtual void FinalRelease() {}
    // Sets the collection's Name to its display text and clears the not-initialised flag.
    virtual HRESULT InitNew(BOOL isNew) = 0;
    virtual HRESULT DisplayName(BSTR* text) = 0;
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};
