/*
 * PagesView stands in for an application's view: it sets up a 300 dpi Letter printer, answers the
 * framework's printing calls and records them for the tests to compare. Tests set its public
 * fields first and then start a print or a preview. The free functions put the shared margins back
 * and run command line tools on the finished PDF.
 */
#pragma once

// A view of numbered pages for the printing tests, printing to a PDF file without dialogs.
#include "tesk/TPreviewView.h"
#include "tesk/TView.h"

#include "qt_app_support.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <string>
#include <vector>

class PagesView : public CTView
{
public:
    explicit PagesView(UINT pages, const std::string& pdf) : m_nPages(pages)
    {
        QPrinter* printer = GetPrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        // Letter at 300 dpi is 2550 x 3300 pixels. Full page with zero margins makes that whole
        // sheet addressable, and the rectangles expected in the tests rely on it.
        printer->setOutputFileName(QString::fromStdString(pdf));
        printer->setResolution(300);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        printer->setFullPage(true);
        printer->setPageMargins(QMarginsF(0, 0, 0, 0));
        SetMessageHandler(
            [this](const QString& text) { m_messages.push_back(text.toStdString()); });
    }

    UINT GetPageCount() const override { return m_nPages; }
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        // The range applies to real printing; a preview keeps the one it was given.
        if (!info->m_bPreview) {
            info->m_nFromPage = m_nFrom;
            info->m_nToPage = m_nTo;
        }
        return m_bPrepare;
    }
    void OnBeginPrinting(CPrintDC*, CPrintInfo*) override { ++m_nBegun; }
    void OnEndPrinting(CPrintDC*, CPrintInfo*) override { ++m_nEnded; }
    void OnPrintHeader(CPrintDC* dc, CPrintInfo* info, CRect rect) override
    {
        m_headers.push_back(rect);
        CTView::OnPrintHeader(dc, info, rect);
    }
    void OnPrintFooter(CPrintDC* dc, CPrintInfo* info, CRect rect) override
    {
        m_footers.push_back(rect);
        CTView::OnPrintFooter(dc, info, rect);
    }
    void OnDraw(CPrintDC* dc, CPrintInfo* info) override
    {
        // Preview pages are recorded here too, so a test that previews first should look at the
        // last entry.
        m_drawRects.push_back(info->m_rectDraw);
        QPainter* painter = dc->GetPainter();
        const CRect& r = info->m_rectDraw;
        const QRect rc(r.left, r.top, r.Width(), r.Height());
        // Keeps the pen and font set here from reaching whatever is painted next.
        painter->save();
        painter->setPen(QPen(Qt::darkBlue, 6));
        painter->drawRect(rc);
        QFont font("DejaVu Sans");
        font.setPixelSize(rc.height() / 4);
        painter->setFont(font);
        painter->drawText(rc, Qt::AlignCenter, QString::number(info->m_nCurPage));
        painter->restore();
        // Raised while the page is still being drawn, so this page is completed and the job stops
        // after it.
        if (info->m_nCurPage == m_nCancelOnPage)
            CTView::ms_bUserAbort = true;
    }

    UINT m_nPages;
    UINT m_nFrom = 1;
    // Beyond any page count used in the tests, so by default a job runs to the last page.
    UINT m_nTo = 0xFFFF;
    BOOL m_bPrepare = TRUE;
    // Pages count from 1, so 0 never cancels.
    UINT m_nCancelOnPage = 0;
    int m_nBegun = 0;
    int m_nEnded = 0;
    std::vector<CRect> m_headers, m_footers, m_drawRects;
    std::vector<std::string> m_messages;
};

// The margins are the process's: every test starts from one inch all round.
inline void ResetMargins()
{
    CTPreviewView::m_cxLeftMargin = CTPreviewView::m_cxRightMargin = 1.0;
    CTPreviewView::m_cyTopMargin = CTPreviewView::m_cyBottomMargin = 1.0;
}

// Runs a command line, giving its standard output; empty when it failed.
inline std::string RunTool(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        // A non-zero exit status discards partial output. A command that succeeds without printing
        // also gives an empty string.
        if (pclose(pipe) != 0)
            output.clear();
    }
    return output;
}

inline bool HaveTool(const char* tool)
{
    // The shell's "command -v" prints where a tool is found and prints nothing when it is missing.
    return !RunTool(std::string("command -v ") + tool).empty();
}
