#pragma once

// A number shown on a row of LED digits. CLED is one digit with the three properties the display
// sets (by their dispatch ids); CLedDisplay fills a row of them from a value.
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <QWidget>

#include <vector>

class CLED : public QWidget
{
public:
    static constexpr DWORD dispidPatternMode = 0x6803000C;
    static constexpr DWORD dispidPoint = 0x6803000B;
    static constexpr DWORD dispidValue = 0x6803000D;
    // Patterns of pattern mode: segment bits (1 middle, 2 upper left, 3 upper right, 4 lower
    // left, 5 lower right, 7 top, 8 bottom).
    static constexpr SHORT patternMinus = 2;
    static constexpr SHORT patternOverflow = 386;

    explicit CLED(QWidget* parent = nullptr);

    // The properties by dispatch id, as the display reaches them; FALSE for another id.
    BOOL SetProperty(DWORD dispid, int value);
    int GetProperty(DWORD dispid) const;

    bool IsPatternMode() const { return m_bPatternMode; }
    bool IsPointLit() const { return m_bPoint; }
    SHORT GetValue() const { return m_nValue; }
    // The segment bits the digit lights now.
    int GetSegments() const;

    QSize sizeHint() const override { return {24, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bPatternMode = false;
    bool m_bPoint = false;
    SHORT m_nValue = 0;
};

class CLedDisplay
{
public:
    // The display does not own its digits.
    void AddDigit(CLED* digit) { m_arrDigits.push_back(digit); }
    int GetDigitCount() const { return static_cast<int>(m_arrDigits.size()); }
    CLED* GetDigit(int index) const { return m_arrDigits[static_cast<std::size_t>(index)]; }
    void SetValue(double value);

private:
    std::vector<CLED*> m_arrDigits;
};
