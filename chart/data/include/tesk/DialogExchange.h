#pragma once

// The text exchange of the chart's dialogs without a window: numbers shown in an edit and read
// back, checked against a range, with the framework's standard prompts. An exchange stops at
// the first field that fails and says which field and why; nothing after it is read.
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <map>

// The prompts of a number that does not parse and of one out of range.
extern const char* const ParseRealPrompt;
CString RangeRealPrompt(double minimum, double maximum);

// A float as an edit shows it (six significant digits, no trailing zeros).
CString FloatToDialogText(float value);
// The whole text (blanks around it allowed) as a number; false leaves value as it was.
bool DialogTextToFloat(const CString& text, float& value);

class CDialogExchange;
// A time in milliseconds: shown as a float, read with its unit (ms, us, s; none is ms). Text
// that is not a time reads 0, left for the dialog's range check to refuse.
void DDX_TimeInMs(CDialogExchange* exchange, int control, float& value);

// One pass over a dialog's fields, in one direction. The texts are those of the controls, by id.
class CDialogExchange
{
public:
    explicit CDialogExchange(bool saving) : m_bSaving(saving) {}

    bool IsSaving() const { return m_bSaving; }
    bool Failed() const { return m_bFailed; }
    int GetFailedControl() const { return m_nFailedControl; }
    const CString& GetMessage() const { return m_strMessage; }

    // Shows the value, or reads it; a text that is not a number fails the exchange.
    bool Float(int control, float& value);
    // Free text: shows it, or reads it.
    void Text(int control, CString& value);
    // While saving: the value within [minimum, maximum], else the exchange fails.
    bool MinMaxFloat(int control, float value, float minimum, float maximum);
    // Ends the exchange at that field with a message.
    void Fail(int control, const CString& message);

    std::map<int, CString> m_texts;

private:
    bool m_bSaving;
    bool m_bFailed = false;
    int m_nFailedControl = 0;
    CString m_strMessage;
};

// A frequency field: shown as a float, read with FrequencyStrToFloat ("2K5" is 2500; text that
// is not a frequency gives 0, left for the dialog's own checks to refuse).
void DDX_Frequency(CDialogExchange* exchange, int control, float& value);
