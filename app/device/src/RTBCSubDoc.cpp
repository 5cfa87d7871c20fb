/*
 * Joins a box configuration and a chart viewer into one subdocument. Commands go to the
 * configuration first, then to the viewer, then to the base class, while paste and dropped items
 * concern only the viewer. Either part may be absent, so each call tests for it.
 */
#include "device/RTBCSubDoc.h"

#include "device/BoxCfgSubDoc.h"
#include "workspace/TavoViewerSubDoc.h"

// The configuration is borrowed here and must outlive its use by this object.
CRTBCSubDoc::CRTBCSubDoc(CBoxCfgSubDoc* config) : m_pConfig(config) {}

// The raw pointer is read from the owning one, so m_pOwnedConfig must be declared before m_pConfig
// in the class.
CRTBCSubDoc::CRTBCSubDoc(std::unique_ptr<CBoxCfgSubDoc> config)
    : m_pOwnedConfig(std::move(config)), m_pConfig(m_pOwnedConfig.get())
{
}

CRTBCSubDoc::~CRTBCSubDoc()
{
    // The viewer goes first, while an owned configuration still exists.
    m_pViewer.reset();
}

CTavoViewerSubDoc* CRTBCSubDoc::CreateViewer(CTavoChartData& chart,
                                             std::function<void(int hint, void* object)> views)
{
    // Later calls return the existing viewer and ignore their arguments.
    if (!m_pViewer)
        m_pViewer = std::make_unique<CTavoViewerSubDoc>(chart, std::move(views));
    return m_pViewer.get();
}

bool CRTBCSubDoc::CanAcceptItem(IUnknown* item)
{
    return m_pViewer && m_pViewer->CanAcceptItem(item);
}

bool CRTBCSubDoc::CanPaste() const
{
    return m_pViewer && m_pViewer->CanPaste();
}

void CRTBCSubDoc::AcceptItem(IUnknown* item)
{
    if (m_pViewer)
        m_pViewer->AcceptItem(item);
}

void CRTBCSubDoc::Paste()
{
    if (m_pViewer)
        m_pViewer->Paste();
}

float CRTBCSubDoc::GetFWTarget() const
{
    return m_pConfig ? m_pConfig->GetFWTarget() : 0;
}

void CRTBCSubDoc::SetFWTarget(float target)
{
    if (m_pConfig)
        m_pConfig->SetFWTarget(target);
}

float CRTBCSubDoc::GetSampleRate() const
{
    if (m_pConfig)
        return static_cast<const CSubDocObject*>(m_pConfig)->GetSampleRate();
    if (m_pViewer)
        return m_pViewer->GetSampleRate();
    return 48000;
}

void CRTBCSubDoc::CloseFrame()
{
    if (m_pViewer) {
        m_pViewer->CloseFrame();
        m_pViewer.reset();
    }
    if (m_pConfig)
        m_pConfig->Close();
    // An owned configuration lives on until destruction, but from here on the object acts as if it
    // had none: the target reads 0 and the sample rate 48000.
    m_pConfig = nullptr;
}

bool CRTBCSubDoc::HasCommand(unsigned id) const
{
    return (m_pConfig && m_pConfig->HasCommand(id)) || (m_pViewer && m_pViewer->HasCommand(id)) ||
           CSubDocObject::HasCommand(id);
}

bool CRTBCSubDoc::RunCommand(unsigned id)
{
    // HasCommand, RunCommand and UpdateCommand must keep the same order, or a command could be
    // enabled by one part and run by another.
    if (m_pConfig && m_pConfig->HasCommand(id))
        return m_pConfig->RunCommand(id);
    if (m_pViewer && m_pViewer->HasCommand(id))
        return m_pViewer->RunCommand(id);
    return CSubDocObject::RunCommand(id);
}

bool CRTBCSubDoc::UpdateCommand(CommandUpdate& update)
{
    if (m_pConfig && m_pConfig->HasCommand(update.GetID()))
        return m_pConfig->UpdateCommand(update);
    if (m_pViewer && m_pViewer->HasCommand(update.GetID()))
        return m_pViewer->UpdateCommand(update);
    return CSubDocObject::UpdateCommand(update);
}
