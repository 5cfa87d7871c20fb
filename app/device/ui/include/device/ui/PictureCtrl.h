#pragma once

// A small control that shows a picture scaled to fit, optionally blended through a mask onto a
// background colour; the I/O manager bar shows its logo with it.
#include "device/PictureCtrlModel.h"

#include <QImage>
#include <QWidget>

// The I/O manager's logo as the program draws it (a cone, its sound and the maker's name),
// filling the size given, transparent round the drawing.
QImage IOManagerLogo(const QSize& size);
// A drawing with transparency as the control takes it: its colours, and a grey mask that is
// white where the drawing covers the background.
QImage PictureColours(const QImage& drawing);
QImage PictureMask(const QImage& drawing);

class CPictureCtrl : public QWidget
{
public:
    explicit CPictureCtrl(QWidget* parent = nullptr);

    // Without a mask (a null one) the image is shown as it is. False, leaving the control
    // blank, when the image or the mask is missing or the two differ in size.
    bool SetBitmap(const QImage& image, const QImage& mask, COLORREF background);
    bool IsLoaded() const { return m_bLoaded; }
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    COLORREF m_background = 0;
    bool m_bLoaded = false;
};
