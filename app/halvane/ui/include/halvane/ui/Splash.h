#pragma once

// The splash screen: the program's picture softly blended into what lies under it on its first
// paint, the picture as it is on later paints, and the version in white.
#include <QImage>
#include <QString>
#include <QWidget>

// (screen x (255 - a) + picture x a) / 255 per channel, a the mask's blue byte.
QImage BlendOverScreen(const QImage& screen, const QImage& picture, const QImage& mask);
// The program's picture and its opacity mask (both drawn here: their content is ours).
QImage SplashPicture();
QImage SplashMask();

class CSplashWindow : public QWidget
{
public:
    explicit CSplashWindow(QString versionText);

    bool HasPaintedOnce() const { return !m_bFirstPaint; }
    // What the window shows now, for tests.
    QImage Render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Frame();

    QString m_strVersion;
    QImage m_picture;
    QImage m_mask;
    bool m_bFirstPaint = true;
};
