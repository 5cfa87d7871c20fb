/*
 * Links a sub-document to its frame; the destructor clears the frame's pointer back.
 */
#include "halvane/ui/SubDocObject.h"

#include "halvane/ui/TavoFrame.h"

CSubDocObject::~CSubDocObject()
{
    if (m_pFrame != nullptr)
        m_pFrame->SetSubDoc(nullptr);
}

void CSubDocObject::CloseFrame()
{
    if (m_pFrame == nullptr)
        return;
    // Saved before the frame pointer is dropped.
    m_pFrame->ReadSplitterLayout(&m_layout);
    m_pFrame = nullptr;
}

bool CSubDocObject::GetSplitterLayout(SPLITTER_LAYOUT* out) const
{
    *out = m_layout;
    return m_layout.bValid != 0;
}
