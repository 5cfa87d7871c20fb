/*
 * Keeps an off-screen QImage of a chosen colour depth, with a QPainter left open on it when the
 * depth has no colour table. Create replaces both, Draw copies the image to another painter, and
 * SetPalette recolours the indexed depths. The painter depends on the image, so it is ended first.
 */
#include "tesk/SimpleDIB.h"

#include <QPainter>

CSimpleDIB::~CSimpleDIB()
{
    destroy();
}

void CSimpleDIB::destroy()
{
    // The painter must end before its image is freed, as it points into it.
    if (m_pDC && m_pDC->isActive())
        m_pDC->end();
    m_pDC.reset();
    m_pBitmap.reset();
}

BOOL CSimpleDIB::Create(int width, int height, int bitsPerPixel)
{
    destroy();
    m_nWidth = width;
    m_nHeight = height;
    QImage::Format format;
    int colours = 0;
    switch (bitsPerPixel) {
    case 1:
        format = QImage::Format_Mono;
        colours = 2;
        break;
    // Four-bit images also take one byte per pixel here; only the table size differs, 16 entries
    // against 256.
    case 4:
    case 8:
        format = QImage::Format_Indexed8;
        colours = 1 << bitsPerPixel;
        break;
    case 16:
        format = QImage::Format_RGB555;
        break;
    case 24:
        format = QImage::Format_RGB888;
        break;
    case 32:
        format = QImage::Format_RGB32;
        break;
    default:
        return FALSE;
    }
    if (width <= 0 || height <= 0)
        return FALSE;
    auto image = std::make_unique<QImage>(width, height, format);
    if (image->isNull())
        return FALSE;
    if (colours > 0)
        image->setColorTable(QList<QRgb>(colours, qRgb(0, 0, 0)));
    image->fill(0);
    m_pBitmap = std::move(image);
    // Qt paints into indexed images only through a conversion: those are filled by their bits.
    if (colours == 0)
        m_pDC = std::make_unique<QPainter>(m_pBitmap.get());
    return TRUE;
}

void CSimpleDIB::Draw(QPainter* dc, int x, int y)
{
    if (!m_pBitmap || dc == nullptr)
        return;
    if (m_pDC)
        m_pDC->end(); // flush what was drawn before copying
    dc->drawImage(QPoint(x, y), *m_pBitmap);
    // begin() resets the painter, so pens, fonts and transforms set before Draw must be set again.
    if (m_pDC)
        m_pDC->begin(m_pBitmap.get());
}

void CSimpleDIB::SetPalette(const LOGPALETTE* palette)
{
    if (!m_pBitmap || palette == nullptr || m_pBitmap->colorCount() == 0)
        return;
    QList<QRgb> table = m_pBitmap->colorTable();
    // The shorter list decides: surplus entries are ignored, and missing ones leave the old
    // colours.
    for (int i = 0; i < palette->palNumEntries && i < table.size(); ++i) {
        const PALETTEENTRY& entry = (&palette->palPalEntry[0])[i];
        table[i] = qRgb(entry.peRed, entry.peGreen, entry.peBlue);
    }
    m_pBitmap->setColorTable(table);
}
