#pragma once

// A view that prints several pages with the same margins, a header (document title and date)
// and a footer (page number), through its own print loop on a QPrinter. The margins are four
// process-wide values in inches, shared with the print preview where they are dragged.
#include "mfc/String.h"
#include "tesk/ChartTypes.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;
class CTPreviewView;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// (a × b) ÷ c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// A print job's pages: the range the user chose, the page being printed and its drawing
// rectangle.
struct CPrintInfo
{
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    void SetMinPage(UINT page) { m_nMinPage = page; }
    void SetMaxPage(UINT page) { m_nMaxPage = page; }
    UINT GetFromPage() const { return m_nFromPage; }
    UINT GetToPage() const { return m_nToPage; }

    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
    UINT m_nFromPage = 1;
    UINT m_nToPage = 0xFFFF;
    UINT m_nCurPage = 1;
    BOOL m_bContinuePrinting = TRUE;
    BOOL m_bPreview = FALSE;
    CRect m_rectDraw;
};

// The device a page goes to: a printer, or the preview's picture of one. Coordinates are the
// printer's device pixels (the text mapping mode).
class CPrintDC
{
public:
    virtual ~CPrintDC() = default;
    virtual int GetDeviceCaps(int index) const = 0;
    virtual QPainter* GetPainter() = 0;
    // The device that fonts are measured on (the printer).
    virtual QPaintDevice* GetMetricsDevice() = 0;
    virtual bool IsPreview() const { return false; }
    virtual bool StartDoc(const CString& name) = 0;
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDoc() = 0;
    virtual void AbortDoc() = 0;
    virtual CString GetDeviceName() const { return {}; }
    virtual CString GetPortName() const { return {}; }
};

// A print job on a QPrinter (a PDF file in tests).
class QPrinterDC : public CPrintDC
{
public:
    explicit QPrinterDC(QPrinter* printer);
    ~QPrinterDC() override;
    int GetDeviceCaps(int index) const override;
    QPainter* GetPainter() override { return m_pPainter.get(); }
    QPaintDevice* GetMetricsDevice() override;
    bool StartDoc(const CString& name) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    CString GetDeviceName() const override;
    CString GetPortName() const override;

private:
    QPrinter* m_pPrinter;
    std::unique_ptr<QPainter> m_pPainter;
    bool m_bFirstPage = true;
};

// The page with the process-wide margins, for a printer: (0, 0, HORZRES, VERTRES) less the
// margins, each rounded to pixels of the device's resolution.
CRect PageRectWithMargins(const CPrintDC& dc);

// A screen font scaled to a printer: FALSE (and out untouched) for no font, FALSE with the
// unscaled description for the system font.
BOOL CreatePrinterFont(const CPrintDC& printer, const LOGFONT* font, LOGFONT& out,
                       int screenDpiX = 96, int screenDpiY = 96);
// The same as a new font description, or none.
std::optional<LOGFONT> CreatePrinterFont(const CPrintDC& printer, const LOGFONT* font,
                                         int screenDpiX = 96, int screenDpiY = 96);

class CTView : public QWidget
{
public:
    explicit CTView(QWidget* parent = nullptr);
    ~CTView() override;

    // The printer of this view's jobs (created on first use).
    QPrinter* GetPrinter();
    void SetDocumentTitle(const CString& title) { m_strTitle = title; }
    const CString& GetDocumentTitle() const { return m_strTitle; }
    // Messages to the user (the framework's "failed to start" and "command failed").
    void SetMessageHandler(std::function<void(const QString&)> handler)
    {
        m_showMessage = std::move(handler);
    }

    virtual void OnPrintHeader(CPrintDC* dc, CPrintInfo* info, CRect rect);
    virtual void OnPrintFooter(CPrintDC* dc, CPrintInfo* info, CRect rect);
    virtual BOOL DoPrintPreviewEx();
    virtual BOOL PaginateTo(CPrintDC* dc, CPrintInfo* info);
    virtual void Repaginate(CPrintDC* dc, CPrintInfo* info);
    virtual UINT GetPageCount() const { return 0; }

    virtual void OnPrepareDC(CPrintDC* dc, CPrintInfo* info);
    virtual void OnBeginPrinting(CPrintDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CPrintDC* dc, CPrintInfo* info);
    virtual void OnPrint(CPrintDC* dc, CPrintInfo* info);
    virtual void OnEndPrintPreview();
    // Shows the print dialog (none in a preview); FALSE when the user cancelled.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    // Draws one page's content into info's drawing rectangle.
    virtual void OnDraw(CPrintDC* dc, CPrintInfo* info) = 0;

    BOOL DoPreparePagination(CPrintInfo* info);
    void OnFilePrint();
    void OnFilePrintPreview();

    // The pages the last print job started, in order (a cancelled job ends early).
    const std::vector<UINT>& GetPrintedPages() const { return m_printedPages; }
    // Set from the status dialog's Cancel.
    static bool ms_bUserAbort;
    // The preview this view opened, while it is open.
    CTPreviewView* GetPreview() const { return m_pPreview; }

protected:
    void ShowMessage(const QString& text);

private:
    // Lets waiting events run while printing; false to stop the job.
    bool AbortProc();

    std::unique_ptr<QPrinter> m_pPrinter;
    CString m_strTitle;
    std::function<void(const QString&)> m_showMessage;
    std::vector<UINT> m_printedPages;
    CTPreviewView* m_pPreview = nullptr;
    friend class CTPreviewView;
};
