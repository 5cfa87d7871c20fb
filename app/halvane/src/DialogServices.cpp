#include "halvane/DialogServices.h"

#include "com/Bstr.h"
#include "pelmo/classes/CatalogueInterfaces.h"

bool CAppConfigActions::IsReadableNameLibrary(const std::string& path)
{
    com::ComPtr<ISpecifications> root;
    if (FAILED(m_dataModel.CreateSpecifications(root)) || !root)
        return false;
    com::ComBstr file;
    file.Attach(com::AllocBstrFromUtf8(path));
    if (FAILED(root->OpenFile(file)))
        return false;
    root->CloseFile();
    return true;
}
