#pragma once

// Every message box of the program goes through one sink: the program shows a box, tests capture
// the text, style and help context and answer as they like.
#include "win/WinTypes.h"

#include <string>

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_ICONERROR = 0x0010;
inline constexpr UINT MB_ICONWARNING = 0x0030;
inline constexpr UINT MB_HELP = 0x4000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class IMessageSink
{
public:
    // The answer of the box (IDOK, IDCANCEL, ...).
    virtual int ShowMessage(const std::string& text, UINT style, UINT helpContext) = 0;

protected:
    ~IMessageSink() = default;
};

// The sink the reporters use; without one a box answers IDOK unseen.
void SetMessageSink(IMessageSink* sink);
int AfxMessageBox(const std::string& text, UINT style = MB_OK, UINT helpContext = 0);
