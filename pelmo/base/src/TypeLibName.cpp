/*
 * Finds a name for a child interface by two routes. The parent's type information is searched for
 * a member whose result points to that interface, and the member's name wins. If there is no
 * parent, no type information or no match, the class map's name is used without its first
 * character. An empty string means that neither route gave a name.
 */
#include "pelmo/TypeLibName.h"

#include "pelmo/ClassMap.h"
#include "pelmo/TypeLib.h"

#include "com/Bstr.h"

namespace {

// The name of the member whose result points to `childIid`, or empty.
std::u16string FindResultMember(ITypeInfo* info, REFIID childIid)
{
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes)) || !attributes)
        return {};
    // The count is copied out because the attributes are released before the loop uses it.
    const UINT count = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function)) || !function)
            continue;
        std::u16string name;
        const TYPEDESC& result = function->elemdescFunc.tdesc;
        if (result.vt == VT_PTR && result.lptdesc) {
            com::ComPtr<ITypeInfo> pointee;
            if (SUCCEEDED(info->GetRefTypeInfo(result.lptdesc->hreftype, pointee.Put())) &&
                pointee) {
                TYPEATTR* pointeeAttributes = nullptr;
                if (SUCCEEDED(pointee->GetTypeAttr(&pointeeAttributes)) && pointeeAttributes) {
                    if (IsEqualIID(pointeeAttributes->guid, childIid)) {
                        com::ComBstr text;
                        if (SUCCEEDED(info->GetDocumentation(function->memid, text.Put(), nullptr,
                                                             nullptr, nullptr)) &&
                            !text.IsNull())
                            name = std::u16string(text.View());
                    }
                    pointee->ReleaseTypeAttr(pointeeAttributes);
                }
            }
        }
        info->ReleaseFuncDesc(function);
        // The descriptor is already released here, so returning on the first match leaves nothing
        // held.
        if (!name.empty())
            return name;
    }
    return {};
}

} // namespace

std::u16string GetTypeLibName(IDispatch* parent, REFIID childIid)
{
    if (parent) {
        com::ComPtr<ITypeInfo> info;
        if (SUCCEEDED(parent->GetTypeInfo(0, 0x0800, info.Put())) && info) {
            std::u16string name = FindResultMember(info.Get(), childIid);
            if (!name.empty())
                return name;
        }
    }
    const char* className = ClassMap::Get().GetClassName(ToObjectId(childIid));
    // An empty name is refused first, so className + 1 stays within the string.
    if (!className || !*className)
        return {};
    // Drops the one-letter class prefix: CTestItem becomes TestItem.
    return com::Utf16FromUtf8(className + 1);
}
