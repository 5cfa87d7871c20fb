#include "halvane/AppServices.h"

#include "com/ClassTable.h"
#include "pelmo/PelmoModule.h"
#include "pelmo/TypeLib.h"
#include "rindle/Rindle.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

// OpenBLAS's threads wait for work by spinning, on processors the calculations' own threads
// need: its routines run on the calling thread unless the user has chosen a thread count.
void KeepBlasOnCallingThread()
{
    if (std::getenv("OPENBLAS_NUM_THREADS"))
        return;
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        set(1);
}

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
    KeepBlasOnCallingThread();
    RindleInitialize();
}

void CRindleLibrary::Terminate()
{
    RindleTerminate();
}
