#pragma once

// The headings of the wizard pages a test shows, and the check that they are alike.
#include "GuiTestSupport.h"

#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QWizard>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gui_test {

// The headings of the wizard pages a run shows: each titled page's heading (the sheet's own label
// that shows the page's title) with its face and where it sits. Every wizard's pages are to share
// one heading style.
class HeadingLedger
{
public:
    void Note(QWidget& window)
    {
        auto* sheet = qobject_cast<QWizard*>(&window);
        QWizardPage* page = sheet != nullptr ? sheet->currentPage() : nullptr;
        if (page == nullptr || page->title().isEmpty())
            return;
        std::string look = "not shown";
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (!label->isVisible() || page->isAncestorOf(label) || label->text() != page->title())
                continue;
            const QFontInfo face(label->font());
            const QPoint at = label->mapTo(sheet, QPoint(0, 0));
            look = face.family().toStdString() + " " + std::to_string(face.pixelSize()) + "px" +
                   (face.bold() ? " bold" : "") + " at " + std::to_string(at.x()) + "," +
                   std::to_string(at.y());
            break;
        }
        const std::string wizard = sheet->windowTitle().toStdString();
        m_looks.push_back({wizard + " \"" + page->title().toStdString() + "\"", look});
        // The first page of each wizard with each look.
        if (m_bands.count(wizard + look) == 0)
            m_bands[wizard + look] = sheet->grab(QRect(0, 0, sheet->width(), 96)).toImage();
    }
    int Count() const { return static_cast<int>(m_looks.size()); }
    // Every heading as the first one; the first page of each wizard in each look pictured
    // under another, as screenshots/<name>.png.
    void ExpectAlike(const std::string& name) const
    {
        ASSERT_FALSE(m_looks.empty());
        for (const auto& [page, look] : m_looks)
            EXPECT_EQ(look, m_looks.front().second) << page << " beside " << m_looks.front().first;
        int width = 0, height = 0;
        for (const auto& [wizard, band] : m_bands) {
            width = std::max(width, band.width());
            height += band.height() + 4;
        }
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        int y = 0;
        for (const auto& [wizard, band] : m_bands) {
            painter.drawImage(0, y, band);
            y += band.height() + 4;
        }
        painter.end();
        EXPECT_TRUE(picture.save(ScreenshotFile(name)));
    }

private:
    std::vector<std::pair<std::string, std::string>> m_looks;
    std::map<std::string, QImage> m_bands;
};

} // namespace gui_test
