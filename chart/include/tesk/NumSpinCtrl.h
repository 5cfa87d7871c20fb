#pragma once

// An up-down control that steps a floating-point value shown in its buddy edit. The value lives
// only in the buddy's text; the control's own integer position follows it in proportion so that
// the arrow keys and the thumb behave as expected. The logic runs without a window (the buddy
// is an interface); NumSpinBox is its view.
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <QAbstractSpinBox>

// The edit window next to the control.
class CSpinBuddy
{
public:
    virtual ~CSpinBuddy() = default;
    virtual CString GetWindowText() const = 0;
    virtual void SetWindowText(const char* text) = 0;
};

class CNumSpinCtrl
{
public:
    CNumSpinCtrl();
    virtual ~CNumSpinCtrl() = default;

    void SetBuddy(CSpinBuddy* buddy) { m_pBuddy = buddy; }
    CSpinBuddy* GetBuddy() const { return m_pBuddy; }
    // UDS_WRAP: stepping past one end goes on at the other.
    void SetWrap(bool wrap) { m_bWrap = wrap; }
    bool HasWrap() const { return m_bWrap; }

    void SetRangeAndDelta(double minimum, double maximum, double delta);
    void GetRangeAndDelta(double& minimum, double& maximum, double& delta) const;
    void SetPos(double value);
    double GetPos() const;
    void SetDecimalPlaces(int places) { m_nDecimalPlaces = places; }
    int GetDecimalPlaces() const { return m_nDecimalPlaces; }
    void SetFormatString(const char* format);
    void SetTrimTrailingZeros(int trim) { m_bTrimTrailingZeros = trim; }
    int GetTrimTrailingZeros() const { return m_bTrimTrailingZeros; }

    // The steps of the underlying control (its range is 0 to this).
    int GetIntRange() const { return m_nIntRange; }
    // The underlying control's 32-bit range and 16-bit position.
    void GetRange32(int& lower, int& upper) const
    {
        lower = m_nLower;
        upper = m_nUpper;
    }
    int GetIntPos() const { return m_nIntPos; }

    // Window creation, or attaching to an existing window: the range and position set up.
    int OnCreate();
    void PreSubclassWindow() { InitSpinCtrl(); }
    void InitSpinCtrl();
    // An arrow press of delta steps (positive upwards); the result the control gets (0: it may
    // move).
    int OnDeltapos(int delta);

    CString FormatValue(double value) const;

protected:
    void SetValueForBuddy(double value);
    void SetIntPos(double value);

private:
    void SetUpRangeAndPos();

    double m_dMinVal = 0.0;
    double m_dMaxVal = 100.0;
    double m_dDelta = 1.0;
    int m_nIntRange = 100;
    int m_nDecimalPlaces = -1;
    CString m_strFormat;
    int m_bTrimTrailingZeros = 1;
    char m_cDecimalSeparator;

    CSpinBuddy* m_pBuddy = nullptr;
    bool m_bWrap = false;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nIntPos = 0;
};

// The view: a spin box whose line edit is the buddy and whose arrows step the value.
class NumSpinBox : public QAbstractSpinBox, private CSpinBuddy
{
public:
    explicit NumSpinBox(QWidget* parent = nullptr);

    CNumSpinCtrl& Control() { return m_ctrl; }
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    CString GetWindowText() const override;
    void SetWindowText(const char* text) override;

    CNumSpinCtrl m_ctrl;
};
