#pragma once

// Every message box of the program goes through one sink: the program shows a box, tests capture
// the text, style and help context and answer as they like.
#include "win/WinTypes.h"

#include <string>
#include <vector>

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_ICONERROR = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONWARNING = 0x0030;
inline constexpr UINT MB_HELP = 0x4000;

inline constexpr int IDRETRY = 4;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The buttons a style asks for, in the order shown, and what Escape (or closing the box)
// answers: Cancel where there is one, No in a yes/no box, so that a box closed without a choice
// never counts as a yes.
struct MessageButtons
{
    std::vector<int> answers;
    int escapeAnswer = IDOK;
};
MessageButtons ButtonsOfStyle(UINT style);

class IMessageSink
{
public:
    // The answer of the box (IDOK, IDCANCEL, IDYES, IDNO, IDRETRY).
    virtual int ShowMessage(const std::string& text, UINT style, UINT helpContext) = 0;

protected:
    ~IMessageSink() = default;
};

// The sink the reporters use; without one a box answers IDOK unseen.
void SetMessageSink(IMessageSink* sink);
int AfxMessageBox(const std::string& text, UINT style = MB_OK, UINT helpContext = 0);
