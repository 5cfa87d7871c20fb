#pragma once

// Colour tables built from a logical palette of a chosen size, and editable named palettes of
// colours with defaults.
#include "mfc/String.h"
#include "win/Gdi.h"
#include "win/WinTypes.h"

#include <memory>
#include <vector>

// The level of (value >> shift) masked to bits (1, 2 or 3) on the 0..255 scale; 0 otherwise.
BYTE ComponentFromIndex(int value, int bits, int shift);

class CColors
{
public:
    enum PaletteSize { PS_16 = 16, PS_20 = 20, PS_64 = 64, PS_128 = 128, PS_256 = 256 };

    explicit CColors(PaletteSize size = PS_20) { Create(size); }
    CColors(const CColors& other) { *this = other; }
    // Copies the palette block: two tables never share one.
    CColors& operator=(const CColors& other);
    ~CColors() { FreePalette(); }

    // FALSE, and no palette, for a size that is not one of PaletteSize.
    BOOL Create(int size);
    int GetCount() const { return m_pPalette != nullptr ? m_pPalette->palNumEntries : 0; }
    COLORREF GetColor(int i) const;
    COLORREF operator[](int i) const { return GetColor(i); }
    // The nearest entry by squared RGB distance, the lowest index on ties; -1 when empty.
    int GetIndex(COLORREF c) const;
    const LOGPALETTE* GetPalette() const { return m_pPalette; }

private:
    void FreePalette();

    LOGPALETTE* m_pPalette = nullptr;
};

struct CPaletteEntry
{
    COLORREF m_color;
    COLORREF m_defaultColor;
    CString m_strName;
};

class CColorPalette
{
public:
    CColorPalette() = default;
    CColorPalette(const CColorPalette&) = delete;
    CColorPalette& operator=(const CColorPalette&) = delete;
    virtual ~CColorPalette() = default;

    virtual BOOL CanUpdateFromSystem() const { return m_bCanUpdateFromSystem; }
    virtual void OnUpdateColors() {}
    virtual void OnUpdateDefaultsFromSystemColors() { m_bCanUpdateFromSystem = TRUE; }

    int AddColor(COLORREF color, COLORREF defaultColor, const char* name);
    void SetColorsToDefaults();
    void SetColor(int index, COLORREF color);
    void SetDefaultColor(int index, COLORREF color);
    COLORREF GetColor(int index) const
    {
        return m_entries[static_cast<std::size_t>(index)]->m_color;
    }
    COLORREF GetDefaultColor(int index) const
    {
        return m_entries[static_cast<std::size_t>(index)]->m_defaultColor;
    }
    void GetColorName(int index, CString& name) const
    {
        name = m_entries[static_cast<std::size_t>(index)]->m_strName;
    }
    int GetNumColors() const { return static_cast<int>(m_entries.size()); }
    void AddPalette(const CColorPalette* other);
    void SetPalette(const CColorPalette* other);
    void ClearPalette() { m_entries.clear(); }

protected:
    CPaletteEntry* GetPaletteEntry(int index)
    {
        return m_entries[static_cast<std::size_t>(index)].get();
    }
    const CPaletteEntry* GetConstPaletteEntry(int index) const
    {
        return m_entries[static_cast<std::size_t>(index)].get();
    }

private:
    std::vector<std::unique_ptr<CPaletteEntry>> m_entries;
    BOOL m_bCanUpdateFromSystem = TRUE;
};
