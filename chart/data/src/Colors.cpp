/*
 * Builds Windows logical palettes, looks colours up in them, and keeps a list of chart colours
 * with their defaults. The two smallest palette sizes are copied from fixed tables, while the
 * larger ones are colour cubes whose components come from bit fields of the entry index. CColors
 * owns its palette as one malloc block, which Create and assignment replace and which the lookups
 * read, so Create has to succeed first. CColorPalette owns its entries one by one and reports
 * colour changes through OnUpdateColors.
 */
#include "tesk/Colors.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr BYTE kLevel1[] = {0, 255};
constexpr BYTE kLevel2[] = {0, 85, 170, 255};
// Evenly spread levels, rounded from 255 * level / 7: level 2 is 72.9, stored as 73.
constexpr BYTE kLevel3[] = {0, 36, 73, 109, 146, 182, 219, 255};

struct Rgb
{
    BYTE r, g, b;
};

constexpr Rgb kPlotColors[16] = {
    {0, 0, 255},     {0, 128, 0},     {255, 0, 0},     {0, 128, 128}, {128, 0, 128}, {0, 0, 128},
    {64, 200, 16},   {128, 0, 0},     {255, 0, 255},   {128, 128, 0}, {0, 255, 255}, {0, 0, 0},
    {255, 255, 255}, {128, 128, 128}, {192, 192, 192}, {255, 255, 0},
};

constexpr Rgb kSystemColors[20] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The 256-entry cube gives these places to the static system colours.
constexpr int kReplacedIndex[] = {3, 24, 27, 64, 67, 88, 173, 181, 236, 247, 164};
// Runs parallel to kReplacedIndex: colour k goes to place kReplacedIndex[k], so both arrays must
// keep the same length and order.
constexpr Rgb kReplacedColor[] = {{128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128},   {0, 128, 128},
                                  {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                                  {255, 251, 240}, {160, 160, 164}};

std::size_t PaletteBytes(int entries)
{
    // LOGPALETTE already holds one PALETTEENTRY, hence entries - 1.
    return sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<std::size_t>(entries - 1);
}

} // namespace

// Takes the field of `bits` bits starting at bit `shift` and maps it to an intensity. Value 173
// with 3 bits at shift 5 gives level 5, so 182. Widths other than 1 to 3 give 0.
BYTE ComponentFromIndex(int value, int bits, int shift)
{
    const int level = value >> shift;
    switch (bits) {
    case 1:
        return kLevel1[level & 1];
    case 2:
        return kLevel2[level & 3];
    case 3:
        return kLevel3[level & 7];
    default:
        return 0;
    }
}

void CColors::FreePalette()
{
    std::free(m_pPalette);
    m_pPalette = nullptr;
}

// Deep copy. With no source palette, or when malloc fails, this object ends up without one.
CColors& CColors::operator=(const CColors& other)
{
    if (this == &other)
        return *this;
    FreePalette();
    if (other.m_pPalette != nullptr) {
        const std::size_t bytes = PaletteBytes(other.m_pPalette->palNumEntries);
        m_pPalette = static_cast<LOGPALETTE*>(std::malloc(bytes));
        if (m_pPalette != nullptr)
            std::memcpy(m_pPalette, other.m_pPalette, bytes);
    }
    return *this;
}

BOOL CColors::Create(int size)
{
    // Freed before the size check, so a FALSE return leaves no palette behind.
    FreePalette();
    if (size != PS_16 && size != PS_20 && size != PS_64 && size != PS_128 && size != PS_256)
        return FALSE;
    m_pPalette = static_cast<LOGPALETTE*>(std::calloc(1, PaletteBytes(size)));
    if (m_pPalette == nullptr)
        return FALSE;
    m_pPalette->palVersion = 0x300;
    m_pPalette->palNumEntries = static_cast<WORD>(size);
    PALETTEENTRY* entry = m_pPalette->palPalEntry;
    for (int i = 0; i < size; ++i) {
        Rgb c{};
        switch (size) {
        case PS_16:
            c = kPlotColors[i];
            break;
        case PS_20:
            c = kSystemColors[i];
            break;
        case PS_64:
            c = {ComponentFromIndex(i, 2, 4), ComponentFromIndex(i, 2, 2),
                 ComponentFromIndex(i, 2, 0)};
            break;
        case PS_128:
            // Red takes three bits, green and blue two each: entry 100 (binary 1100100) has levels
            // 6, 1 and 0, giving {219, 85, 0}.
            c = {ComponentFromIndex(i, 3, 4), ComponentFromIndex(i, 2, 2),
                 ComponentFromIndex(i, 2, 0)};
            break;
        default:
            c = {ComponentFromIndex(i, 3, 5), ComponentFromIndex(i, 3, 2),
                 ComponentFromIndex(i, 2, 0)};
            break;
        }
        entry[i] = {c.r, c.g, c.b, 0};
    }
    if (size == PS_256) {
        for (std::size_t k = 0; k < std::size(kReplacedIndex); ++k) {
            const Rgb c = kReplacedColor[k];
            entry[kReplacedIndex[k]] = {c.r, c.g, c.b, 0};
        }
    }
    return TRUE;
}

COLORREF CColors::GetColor(int i) const
{
    const PALETTEENTRY& e = m_pPalette->palPalEntry[i];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

// Nearest entry by squared RGB distance, or -1 when there are no entries. In the 16-colour table
// {0, 0, 140} lies 115² from entry 0 and 12² from entry 5, so 5 wins.
int CColors::GetIndex(COLORREF c) const
{
    int best = -1;
    long bestDistance = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const PALETTEENTRY& e = m_pPalette->palPalEntry[i];
        const long dr = e.peRed - GetRValue(c);
        const long dg = e.peGreen - GetGValue(c);
        const long db = e.peBlue - GetBValue(c);
        const long distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index among equally near entries.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int CColorPalette::AddColor(COLORREF color, COLORREF defaultColor, const char* name)
{
    m_entries.push_back(std::make_unique<CPaletteEntry>(CPaletteEntry{color, defaultColor, name}));
    return static_cast<int>(m_entries.size()) - 1;
}

void CColorPalette::SetColorsToDefaults()
{
    for (auto& entry : m_entries) {
        entry->m_color = entry->m_defaultColor;
        OnUpdateColors();
    }
}

void CColorPalette::SetColor(int index, COLORREF color)
{
    GetPaletteEntry(index)->m_color = color;
    OnUpdateColors();
}

// Leaves the current colour alone; the new default shows only after SetColorsToDefaults.
void CColorPalette::SetDefaultColor(int index, COLORREF color)
{
    GetPaletteEntry(index)->m_defaultColor = color;
    m_bCanUpdateFromSystem = FALSE;
}

void CColorPalette::AddPalette(const CColorPalette* other)
{
    if (other == nullptr)
        return;
    // Counted first: adding a palette to itself copies each entry once.
    const int count = other->GetNumColors();
    for (int i = 0; i < count; ++i) {
        const CPaletteEntry* e = other->GetConstPaletteEntry(i);
        m_entries.push_back(std::make_unique<CPaletteEntry>(*e));
    }
    OnUpdateColors();
}

// A null source amounts to ClearPalette alone, since AddPalette then returns at once.
void CColorPalette::SetPalette(const CColorPalette* other)
{
    ClearPalette();
    AddPalette(other);
}
