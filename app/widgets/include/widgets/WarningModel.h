#pragma once

// The decisions of the warning dialog without its window: whether a message shows at all, what a
// switched-off message answers, which texts and buttons it has, and what a closing stores.
#include "shell/MessageSink.h"
#include "win/WinTypes.h"

#include <string>

inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;

inline constexpr UINT IDS_DONT_ASK_AGAIN = 51482;
inline constexpr UINT IDS_DONT_SHOW_AGAIN = 51483;
inline constexpr char kDontAskAgain[] = "Do not ask me next time";
inline constexpr char kDontShowAgain[] = "Do not show this message again";
inline constexpr char kWarningTitle[] = "Warning";

// Where the do-not-show values live; only the first running copy may change them.
class IWarningFlags
{
public:
    virtual int GetWarningFlag(UINT messageId, int fallback) = 0;
    virtual void SetWarningFlag(UINT messageId, int value) = 0;
    virtual bool IsFirstCopy() const = 0;

protected:
    ~IWarningFlags() = default;
};

enum class WarningIcon { Hand, Question, Information, Exclamation };

// How the user closed the dialog.
enum class WarningClose {
    Accept,  // OK or Yes
    Decline, // No
    Cancel,  // Cancel, Escape or the close box
};

class CWarningModel
{
public:
    // Given as text alone: always shown, no check box.
    CWarningModel(std::string text, UINT type);
    // By message id; the do-not-show value is read from the flags.
    CWarningModel(UINT messageId, std::string text, UINT type, IWarningFlags& flags);

    const std::string& Text() const { return m_strText; }
    UINT MessageId() const { return m_nMessageId; }
    bool IsYesNo() const { return (m_nType & 0x0F) == MB_YESNO; }
    bool HasCancel() const { return (m_nType & 0x0F) != MB_OK; }
    bool HasCheckBox() const { return m_nMessageId != 0; }
    WarningIcon Icon() const;
    std::string AcceptText() const { return IsYesNo() ? "&Yes" : "&OK"; }
    std::string CancelText() const { return IsYesNo() ? "&No" : "&Cancel"; }
    std::string CheckBoxText() const;

    int DefaultAnswer() const { return IsYesNo() ? IDYES : IDOK; }
    // Switched off by the user: not shown, answered with Answer().
    bool IsSwitchedOff() const { return m_nMessageId != 0 && m_nDoNotShow != 0; }
    // The answer the user gave when switching it off (the default for values stored before
    // answers were kept).
    int RememberedAnswer() const;
    // The text for the status bar: line feeds become blanks.
    std::string StatusText() const;

    // The result of a shown dialog; the flag is stored only for an answer, never for Cancel,
    // and only in the first copy.
    int Close(WarningClose how, bool doNotShow);
    bool DoNotShow() const { return m_nDoNotShow != 0; }

private:
    std::string m_strText;
    UINT m_nType = MB_OK;
    UINT m_nMessageId = 0;
    int m_nDoNotShow = 0;
    IWarningFlags* m_pFlags = nullptr;
};
