#include "halvane/DialogServices.h"

#include "com/Bstr.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"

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

void CAppConfigActions::UnitsChanged(int units)
{
    // A project that refuses is reported; the others and the views still follow.
    for (CDocument* document : m_documents.Documents())
        if (IProject* project = document->GetProject())
            RunReportingErrors([&] { ThrowIfFailed(project->put_Units(units)); });
    m_documents.UpdateAllViews(kHintUnits);
}
