/*
 * Runs printing for a view and supplies the defaults that derived views override. OnFilePrint asks
 * for a page range, then for each page computes the drawing area from CTPreviewView's margins,
 * paginates, and draws header, footer and body through a CPrintDC. QPrinterDC carries those calls
 * to a QPrinter through one painter per document. The preview uses the same calls with its own
 * device, so drawing code must size everything from the device's metrics. MulDiv and
 * CreatePrinterFont convert screen sizes to printer sizes.
 */
#include "tesk/TView.h"

#include "tesk/TPreviewView.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

// Shared by all views; OnFilePrint clears it before a job, the status dialog's Cancel sets it and
// AbortProc reads it.
bool CTView::ms_bUserAbort = false;

// Multiplies in 64 bits and rounds to nearest, halves away from zero: -13 * 600 / 96 is -81.25,
// and (7800 + 48) / 96 gives 81, so the result is -81. A zero divisor gives -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const long long n = std::llabs(product), d = std::llabs(static_cast<long long>(c));
    const long long q = (n + d / 2) / d;
    return static_cast<int>(negative ? -q : q);
}

// ---- the printer

QPrinterDC::QPrinterDC(QPrinter* printer) : m_pPrinter(printer) {}

QPrinterDC::~QPrinterDC()
{
    if (m_pPainter && m_pPainter->isActive())
        m_pPainter->end();
}

int QPrinterDC::GetDeviceCaps(int index) const
{
    switch (index) {
    case HORZRES:
        return m_pPrinter->width();
    case VERTRES:
        return m_pPrinter->height();
    case LOGPIXELSX:
        return m_pPrinter->logicalDpiX();
    case LOGPIXELSY:
        return m_pPrinter->logicalDpiY();
    default:
        return 0;
    }
}

QPaintDevice* QPrinterDC::GetMetricsDevice()
{
    return m_pPrinter;
}

bool QPrinterDC::StartDoc(const CString& name)
{
    m_pPrinter->setDocName(QString::fromStdString(name.str()));
    m_pPainter = std::make_unique<QPainter>();
    // begin() opens the first page itself, which is why StartPage must not ask for another one
    // then.
    m_bFirstPage = true;
    return m_pPainter->begin(m_pPrinter);
}

bool QPrinterDC::StartPage()
{
    if (!m_pPainter || !m_pPainter->isActive())
        return false;
    if (!m_bFirstPage && !m_pPrinter->newPage())
        return false;
    m_bFirstPage = false;
    return true;
}

// Ends nothing: the next StartPage calls newPage. It only reports whether the printer still works,
// so the loop can stop.
bool QPrinterDC::EndPage()
{
    return m_pPainter && m_pPainter->isActive() &&
           m_pPrinter->printerState() != QPrinter::Aborted &&
           m_pPrinter->printerState() != QPrinter::Error;
}

bool QPrinterDC::EndDoc()
{
    return m_pPainter && m_pPainter->end();
}

void QPrinterDC::AbortDoc()
{
    // Aborted before the painter ends, as ending it would complete the document.
    m_pPrinter->abort();
    if (m_pPainter && m_pPainter->isActive())
        m_pPainter->end();
}

CString QPrinterDC::GetDeviceName() const
{
    return CString(m_pPrinter->printerName().toStdString());
}

CString QPrinterDC::GetPortName() const
{
    return CString(m_pPrinter->outputFileName().toStdString());
}

// ---- page arithmetic and fonts

CRect PageRectWithMargins(const CPrintDC& dc)
{
    // Inches times dots per inch, rounded to nearest for margins of zero or more. With 600 dpi, a
    // 4800 by 7720 page and 1 inch margins the result is (600, 600, 4200, 7120).
    auto round = [](double v) { return static_cast<LONG>(v + 0.5); };
    CRect rc(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    const int dpiX = dc.GetDeviceCaps(LOGPIXELSX);
    const int dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    rc.left += round(dpiX * CTPreviewView::m_cxLeftMargin);
    rc.top += round(dpiY * CTPreviewView::m_cyTopMargin);
    rc.right -= round(dpiX * CTPreviewView::m_cxRightMargin);
    rc.bottom -= round(dpiY * CTPreviewView::m_cyBottomMargin);
    return rc;
}

BOOL CreatePrinterFont(const CPrintDC& printer, const LOGFONT* font, LOGFONT& out, int screenDpiX,
                       int screenDpiY)
{
    if (font == nullptr)
        return FALSE;
    // Copied before the name test, so for the font named system the caller gets it unscaled along
    // with FALSE.
    out = *font;
    if (QString::fromLatin1(font->lfFaceName).compare("system", Qt::CaseInsensitive) == 0)
        return FALSE;
    // Keeps the size on paper: a height of -13 at 96 dpi becomes -81 at 600, the sign surviving.
    out.lfHeight = MulDiv(font->lfHeight, printer.GetDeviceCaps(LOGPIXELSY), screenDpiY);
    out.lfWidth = MulDiv(font->lfWidth, printer.GetDeviceCaps(LOGPIXELSX), screenDpiX);
    return TRUE;
}

std::optional<LOGFONT> CreatePrinterFont(const CPrintDC& printer, const LOGFONT* font,
                                         int screenDpiX, int screenDpiY)
{
    LOGFONT lf{};
    if (!CreatePrinterFont(printer, font, lf, screenDpiX, screenDpiY))
        return std::nullopt;
    return lf;
}

// ---- the print status dialog

namespace {

// Names its four labels 201 to 204, and SetItem takes those ids unchecked. Cancel only raises the
// flag and hides the dialog; stopping the job is left to the print loop.
class CPrintStatusDlg : public QDialog
{
public:
    explicit CPrintStatusDlg(QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(QApplication::applicationName());
        auto* grid = new QGridLayout(this);
        for (int i = 0; i < 4; ++i) {
            m_items[i] = new QLabel;
            m_items[i]->setObjectName(QString::number(201 + i));
            grid->addWidget(m_items[i], i, 0);
        }
        auto* cancel = new QPushButton("Cancel");
        grid->addWidget(cancel, 4, 0, Qt::AlignCenter);
        connect(cancel, &QPushButton::clicked, this, [this] {
            CTView::ms_bUserAbort = true;
            reject();
        });
    }
    void SetItem(int id, const QString& text) { m_items[id - 201]->setText(text); }

private:
    QLabel* m_items[4] = {};
};

} // namespace

// ---- the view

CTView::CTView(QWidget* parent) : QWidget(parent) {}

CTView::~CTView()
{
    // The preview is a child widget and is deleted after this body, by QWidget's destructor;
    // without the pointer it will not reach back into the view.
    if (m_pPreview != nullptr)
        m_pPreview->m_pPrintView = nullptr;
}

QPrinter* CTView::GetPrinter()
{
    // Made on first use and kept, so preview and printing share one set of printer settings.
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_pPrinter.get();
}

void CTView::ShowMessage(const QString& text)
{
    if (m_showMessage)
        m_showMessage(text);
    else
        QMessageBox::warning(this, QApplication::applicationName(), text);
}

namespace {

// Header and footer text: 10 points in the device's pixels, so that the preview's scaled
// picture of a page shows it as the printer does.
void SelectStripFont(CPrintDC* dc, QPainter* painter)
{
    QFont font("DejaVu Sans");
    // At 600 dpi this is 10 * 600 / 72, rounded to 83 pixels. Qt needs a size above zero.
    font.setPixelSize(std::max(1, MulDiv(10, dc->GetDeviceCaps(LOGPIXELSY), 72)));
    painter->setFont(font);
    painter->setPen(Qt::black);
}

} // namespace

void CTView::OnPrintHeader(CPrintDC* dc, CPrintInfo*, CRect rect)
{
    QPainter* painter = dc->GetPainter();
    if (painter == nullptr)
        return;
    SelectStripFont(dc, painter);
    const QRect rc(rect.left, rect.top, rect.Width(), rect.Height());
    char date[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%A %d-%b", &local);
    painter->drawText(rc, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QString::fromStdString(m_strTitle.str()));
    painter->drawText(rc, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      QString::fromLocal8Bit(date));
}

void CTView::OnPrintFooter(CPrintDC* dc, CPrintInfo* info, CRect rect)
{
    QPainter* painter = dc->GetPainter();
    if (painter == nullptr)
        return;
    SelectStripFont(dc, painter);
    const QRect rc(rect.left, rect.top, rect.Width(), rect.Height());
    painter->drawText(rc, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                      QString("Page %1").arg(info->m_nCurPage));
}

BOOL CTView::PaginateTo(CPrintDC*, CPrintInfo*)
{
    return TRUE;
}

// GetPageCount is read straight after this call, so an override must bring the count up to date.
void CTView::Repaginate(CPrintDC*, CPrintInfo*) {}

// Sets the drawing area and may clear m_bContinuePrinting, but never sets it. PaginateTo is not
// asked for pages past the count.
void CTView::OnPrepareDC(CPrintDC* dc, CPrintInfo* info)
{
    if (info == nullptr)
        return;
    info->m_rectDraw = PageRectWithMargins(*dc);
    if (info->m_nCurPage > GetPageCount() || !PaginateTo(dc, info))
        info->m_bContinuePrinting = FALSE;
}

void CTView::OnBeginPrinting(CPrintDC*, CPrintInfo*) {}

void CTView::OnEndPrinting(CPrintDC*, CPrintInfo*) {}

void CTView::OnPrint(CPrintDC* dc, CPrintInfo* info)
{
    const CRect& draw = info->m_rectDraw;
    const CRect header(draw.left, 0, draw.right, draw.top);
    const CRect footer(draw.left, draw.bottom + 1, draw.right, dc->GetDeviceCaps(VERTRES));
    OnPrintHeader(dc, info, header);
    OnPrintFooter(dc, info, footer);
    OnDraw(dc, info);
}

void CTView::OnEndPrintPreview()
{
    update();
}

BOOL CTView::OnPreparePrinting(CPrintInfo* info)
{
    // The preview needs no printer dialog; DoPreparePagination also sets the flag to skip it.
    if (info->m_bPreview)
        return TRUE;
    QPrintDialog dialog(GetPrinter(), this);
    dialog.setMinMax(static_cast<int>(info->GetMinPage()), static_cast<int>(info->GetMaxPage()));
    if (dialog.exec() != QDialog::Accepted)
        return FALSE;
    if (GetPrinter()->printRange() == QPrinter::PageRange) {
        info->m_nFromPage = static_cast<UINT>(GetPrinter()->fromPage());
        info->m_nToPage = static_cast<UINT>(GetPrinter()->toPage());
    }
    return TRUE;
}

BOOL CTView::DoPreparePagination(CPrintInfo* info)
{
    const BOOL preview = info->m_bPreview;
    info->m_bPreview = TRUE;
    const BOOL prepared = OnPreparePrinting(info);
    info->m_bPreview = preview;
    if (!prepared)
        return FALSE;
    QPrinterDC dc(GetPrinter());
    info->m_rectDraw = PageRectWithMargins(dc);
    Repaginate(&dc, info);
    const UINT count = GetPageCount();
    info->SetMaxPage(count);
    info->m_bContinuePrinting = info->m_nCurPage <= count && count != 0;
    return TRUE;
}

bool CTView::AbortProc()
{
    QCoreApplication::processEvents();
    return !ms_bUserAbort;
}

void CTView::OnFilePrint()
{
    CPrintInfo info;
    m_printedPages.clear();
    if (!OnPreparePrinting(&info))
        return;
    QPrinterDC dc(GetPrinter());
    OnBeginPrinting(&dc, &info);
    if (GetPageCount() == 0) {
        // Nothing to print: no job is started, so no empty document is left behind.
        OnEndPrinting(&dc, &info);
        return;
    }

    CPrintStatusDlg status(this);
    ms_bUserAbort = false;
    status.SetItem(201, QString::fromStdString(m_strTitle.str()));
    status.SetItem(202, QString::fromStdString(dc.GetDeviceName().str()));
    status.SetItem(203, QString("on %1").arg(QString::fromStdString(dc.GetPortName().str())));
    status.show();
    // AbortProc runs the event loop between pages; with the window disabled, no input there can
    // start another job.
    QWidget* main = window();
    main->setEnabled(false);
    // Both ways out from here on go through this, pairing OnEndPrinting with OnBeginPrinting and
    // enabling the window again.
    auto finish = [&] {
        main->setEnabled(true);
        OnEndPrinting(&dc, &info);
        status.hide();
    };

    CString title = m_strTitle;
    if (title.GetLength() > 31)
        title = title.Left(31);
    if (!dc.StartDoc(title)) {
        finish();
        ShowMessage("Could not start print job.");
        return;
    }

    const UINT minPage = info.GetMinPage(), maxPage = info.GetMaxPage();
    // end becomes one step past the last page. Pages 2 to 9 of 5 give 2 to 5 and end 6; 5 to 2
    // runs backwards with end 1. An end of 0xFFFF is left alone, and the loop then stops when
    // OnPrepareDC clears m_bContinuePrinting.
    UINT end = std::clamp(info.GetToPage(), minPage, maxPage);
    const UINT start = std::clamp(info.GetFromPage(), minPage, maxPage);
    const int step = end < start ? -1 : 1;
    if (end != 0xFFFF)
        end += step;
    bool error = false;
    for (info.m_nCurPage = start; info.m_nCurPage != end; info.m_nCurPage += step) {
        info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        OnPrepareDC(&dc, &info);
        // Not an error: pages already printed are kept, and no blank page is started.
        if (!info.m_bContinuePrinting)
            break;
        status.SetItem(204, QString("Page %1").arg(info.m_nCurPage));
        if (!dc.StartPage()) {
            error = true;
            break;
        }
        // Recorded before drawing, so an aborted job still lists the page it stopped on.
        m_printedPages.push_back(info.m_nCurPage);
        OnPrint(&dc, &info);
        if (!dc.EndPage() || !AbortProc()) {
            error = true;
            break;
        }
    }
    if (!error)
        dc.EndDoc();
    else
        dc.AbortDoc();
    finish();
}

BOOL CTView::DoPrintPreviewEx()
{
    if (m_pPreview != nullptr) {
        m_pPreview->raise();
        return TRUE;
    }
    // Deletes itself on close, hence new. m_pPreview is stored only after success, so a failed
    // preview leaves no stale pointer.
    auto* preview = new CTPreviewView(this);
    if (!preview->SetPrintView(this)) {
        delete preview;
        return FALSE;
    }
    m_pPreview = preview;
    preview->show();
    return TRUE;
}

void CTView::OnFilePrintPreview()
{
    if (!DoPrintPreviewEx())
        ShowMessage("Command failed.");
}
