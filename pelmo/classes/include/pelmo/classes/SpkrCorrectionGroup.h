#pragma once

// A correction set of a calibration template: a named item whose only content is its
// collection of correction links; and the SpkrCorrectionGroups collection of a template.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

class CSpkrCorrectionGroup;

class CSpkrCorrectionGroups final
    : public CNamedCollection<CSpkrCorrectionGroups, ISpkrCorrectionGroups, CSpkrCorrectionGroup,
                              4257>
{
public:
    HRESULT get_Parent(ISpkrEQDesign** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Item(LONG Index, ISpkrCorrectionGroup** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    // The out-pointer is tested before anything else.
    HRESULT Add(BSTR sName, ISpkrCorrectionGroup** pVal) override
    {
        return AddByName(sName, pVal, true);
    }
};

class CSpkrCorrectionGroup final
    : public CCollectableImpl<CSpkrCorrectionGroup, ISpkrCorrectionGroup>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_Parent(ISpkrCorrectionGroups** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_SpkrCorrectionLinks(ISpkrCorrectionLinks** pVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT DisplayName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, IID_ISpkrCorrectionGroup) || IsEqualIID(riid, IID__Collectable)
                   ? S_OK
                   : S_FALSE;
    }

    // Whether the set holds the node of its links collection (made on first use).
    bool HasLinks() const noexcept { return static_cast<bool>(m_nodeLinks); }

protected:
    ~CSpkrCorrectionGroup() override = default;
    void FinalRelease() override;

private:
    CNodePtr<CObjectBase> m_nodeLinks;
};
