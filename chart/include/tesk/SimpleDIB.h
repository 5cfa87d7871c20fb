#pragma once

// A bitmap for drawing off screen with its own drawing context, then copying to a window or
// page: a QImage with the painter that draws into it.
#include "tesk/Colors.h"

#include <QImage>

#include <memory>

class QPainter;

class CSimpleDIB
{
public:
    CSimpleDIB() = default;
    // Copying would share the drawing context; a DIB is moved or made anew.
    CSimpleDIB(const CSimpleDIB&) = delete;
    CSimpleDIB& operator=(const CSimpleDIB&) = delete;
    virtual ~CSimpleDIB();

    // 1, 4, 8, 16, 24 or 32 bits per pixel; FALSE for another depth or an empty size. Up to
    // 8 bits the colour table is black until SetPalette.
    BOOL Create(int width, int height, int bitsPerPixel);
    // Copies the whole bitmap to (x, y).
    void Draw(QPainter* dc, int x, int y);
    // The palette's entries become the colour table (indexed depths only).
    void SetPalette(const LOGPALETTE* palette);

    QPainter* GetDC() const { return m_pDC.get(); }
    QImage* GetHandle() const { return m_pBitmap.get(); }
    uchar* GetBits() const { return m_pBitmap ? m_pBitmap->bits() : nullptr; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

protected:
    void destroy();

private:
    std::unique_ptr<QImage> m_pBitmap;
    std::unique_ptr<QPainter> m_pDC;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
