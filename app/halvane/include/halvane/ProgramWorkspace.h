#pragma once

// The program's own workspace hooks: the object the workspace, project and sub-document
// classes fill. It keeps the sub-document factories of every kind; the workspace document, its
// templates and the control panel join it with their subsystems.
#include "halvane/AppServices.h"
#include "shell/SubDocument.h"

class CProgramWorkspace final : public CWorkspaceHooks
{
public:
    CSubDocumentFactories& SubDocuments() { return m_subDocuments; }

private:
    CSubDocumentFactories m_subDocuments;
};
