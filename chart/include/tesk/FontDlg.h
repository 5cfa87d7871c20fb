#pragma once

// "Font Setup": the fonts of a list of named chart items, with a sample of the item that has
// the list's caret. The sample always shows the font upright; each item's real escapement is
// kept apart and given back by GetFont.
#include "mfc/String.h"
#include "tesk/ChartTypes.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QPainter;
class QWidget;

class CFontDlg : public QDialog
{
public:
    enum ControlId {
        IDC_ITEMS = 9059,
        IDC_SAMPLE = 9060,
        IDC_CHANGE = 9061,
        IDC_DEFAULT = 9058,
        IDC_ALL_DEFAULTS = 9057,
    };
    // Stands in for the system font dialog: TRUE with the chosen font.
    using FontChooser = std::function<BOOL(LOGFONT& font, QWidget* parent)>;

    explicit CFontDlg(QWidget* parent = nullptr);
    ~CFontDlg() override;

    int AddFont(const char* name, const LOGFONT& current, const LOGFONT& defaults);
    BOOL GetFont(int index, LOGFONT& font) const;
    BOOL IsModified() const { return m_bModified; }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }

    BOOL OnInitDialog();
    void OnSelChangeItems();
    void OnSelect();
    void OnDefault();
    void OnDefalts();
    void DrawSample(int index, QPainter* dc);

    QListWidget* GetItemList() const { return m_pList; }
    QWidget* GetSampleFrame() const { return m_pSample; }
    CRect GetSampleRect() const { return m_rcSample; }
    void SetFontChooser(FontChooser chooser) { m_chooseFont = std::move(chooser); }

    // The screen font a description stands for, and back.
    static QFont ToQFont(const LOGFONT& font);
    static LOGFONT FromQFont(const QFont& font, const LOGFONT& model);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct CFontItem
    {
        CString m_strName;
        LOGFONT m_lfCurrent;
        LOGFONT m_lfDefault;
        int m_nEscapement;
        int m_nDefaultEscapement;
    };
    class SampleFrame;
    int CaretIndex() const;

    QListWidget* m_pList = nullptr;
    std::vector<std::unique_ptr<CFontItem>> m_items;
    CRect m_rcSample;
    BOOL m_bModified = FALSE;
    QWidget* m_pSample = nullptr;
    FontChooser m_chooseFont;
    bool m_bInitialised = false;
};
