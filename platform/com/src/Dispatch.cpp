/*
 * Calls a member of an automation object by its number, turning an argument list in reading order
 * into the DISPPARAMS that IDispatch::Invoke expects. A failed call may leave strings in the
 * EXCEPINFO, which the caller then releases with ClearExcepInfo.
 */
#include "com/Dispatch.h"

#include "com/Bstr.h"

#include <algorithm>
#include <vector>

namespace com {

HRESULT InvokeByDispid(IDispatch* object, DISPID member, WORD flags,
                       std::initializer_list<VARIANT> arguments, VARIANT* result,
                       EXCEPINFO* exception) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    try {
        std::vector<VARIANT> reversed(arguments.begin(), arguments.end());
        // DISPPARAMS lists arguments last to first, so (a, b, c) is passed as c, b, a.
        std::reverse(reversed.begin(), reversed.end());
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // A property assignment must name its new value DISPID_PROPERTYPUT; after the reversal
        // that value, last in the caller's list, comes first.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        // VariantClear reads the old contents, so result must already be an initialised VARIANT.
        if (result)
            VariantClear(result);
        UINT argumentError = 0;
        return object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                              exception, &argumentError);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT GetPropertyByDispid(IDispatch* object, DISPID member, VARIANT* result) noexcept
{
    return InvokeByDispid(object, member, DISPATCH_PROPERTYGET, {}, result);
}

void ClearExcepInfo(EXCEPINFO* info) noexcept
{
    if (info == nullptr)
        return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}

} // namespace com
