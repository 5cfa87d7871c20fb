/*
 * Decides the icon, texts and result of a message box, and remembers its "do not show" choice. The
 * constructor loads the stored flag, RememberedAnswer reads it for a box that is switched off, and
 * Close turns the user's action into a button ID and writes the flag back.
 */
#include "widgets/WarningModel.h"

#include <algorithm>

CWarningModel::CWarningModel(std::string text, UINT type)
    : m_strText(std::move(text)), m_nType(type)
{
}

CWarningModel::CWarningModel(UINT messageId, std::string text, UINT type, IWarningFlags& flags)
    : m_strText(std::move(text)), m_nType(type), m_nMessageId(messageId), m_pFlags(&flags)
{
    // Message ID 0 has no stored flag, so it is neither read here nor written in Close.
    if (messageId != 0)
        m_nDoNotShow = flags.GetWarningFlag(messageId, 0);
}

WarningIcon CWarningModel::Icon() const
{
    // The icon sits in these bits: MB_YESNO | MB_ICONQUESTION is 0x24, and the mask leaves 0x20.
    switch (m_nType & 0xF0) {
    case MB_ICONHAND:
        return WarningIcon::Hand;
    case MB_ICONQUESTION:
        return WarningIcon::Question;
    case MB_ICONASTERISK:
        return WarningIcon::Information;
    default:
        return WarningIcon::Exclamation;
    }
}

std::string CWarningModel::CheckBoxText() const
{
    return IsYesNo() ? kDontAskAgain : kDontShowAgain;
}

int CWarningModel::RememberedAnswer() const
{
    if (IsYesNo())
        return m_nDoNotShow == IDNO ? IDNO : IDYES;
    return IDOK;
}

std::string CWarningModel::StatusText() const
{
    std::string text = m_strText;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

int CWarningModel::Close(WarningClose how, bool doNotShow)
{
    int result = IDOK;
    switch (how) {
    case WarningClose::Accept:
        result = IsYesNo() ? IDYES : IDOK;
        break;
    case WarningClose::Decline:
        result = IsYesNo() ? IDNO : IDCANCEL;
        break;
    case WarningClose::Cancel:
        // Returns before the flag is touched, so a ticked box has no effect on cancel.
        return IsYesNo() ? IDNO : IDCANCEL;
    }
    // The stored value is the answer itself, so a switched-off question answers as the user did.
    m_nDoNotShow = doNotShow ? result : 0;
    // Other running copies change only their own member, not the stored flag.
    if (m_nMessageId != 0 && m_pFlags != nullptr && m_pFlags->IsFirstCopy())
        m_pFlags->SetWarningFlag(m_nMessageId, m_nDoNotShow);
    return result;
}
