#include "halvane/AppServices.h"

#include "com/ClassTable.h"
#include "pelmo/PelmoModule.h"
#include "pelmo/TypeLib.h"
#include "rindle/Rindle.h"

namespace {

template <class Interface> HRESULT CreateRoot(REFCLSID clsid, com::ComPtr<Interface>& out)
{
    DllRegisterServer();
    out = nullptr;
    com::ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid());
    if (FAILED(hr))
        return hr;
    hr = OleRun(object.Get());
    if (FAILED(hr))
        return hr;
    return object->QueryInterface(Interface::iid, out.PutVoid());
}

} // namespace

HRESULT CPelmoDataModel::CreateSpecifications(com::ComPtr<ISpecifications>& out)
{
    return CreateRoot(CLSID_Specifications, out);
}

HRESULT CPelmoDataModel::CreateProject(com::ComPtr<IProject>& out)
{
    return CreateRoot(CLSID_Project, out);
}

void CRindleLibrary::Initialize()
{
    RindleInitialize();
}

void CRindleLibrary::Terminate()
{
    RindleTerminate();
}
