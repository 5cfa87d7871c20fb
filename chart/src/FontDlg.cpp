/*
 * Lets the user change the fonts of a list of named items and shows a sample in the font of the
 * caret item. A list row and its entry in m_items share one index, and the handlers rely on that
 * to get from a row to its font. AddFont extends m_items alone, while OnInitDialog makes the rows
 * on the first show, so items have to be added before that. Handlers that change a font set
 * m_bModified and repaint the sample, and GetFont reads the result back.
 */
#include "tesk/FontDlg.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>

// Holds no font itself: it keeps the dialog's m_rcSample in step with its own size, draws the
// border and has the dialog draw the caret item's text.
class CFontDlg::SampleFrame : public QWidget
{
public:
    explicit SampleFrame(CFontDlg* dialog) : QWidget(dialog), m_pDialog(dialog)
    {
        setMinimumSize(200, 48);
    }

protected:
    // The sample is drawn inside the frame's border at the size the layout gave the frame.
    void resizeEvent(QResizeEvent*) override { m_pDialog->m_rcSample = SampleRect(); }
    void paintEvent(QPaintEvent*) override
    {
        // Computed here as well as on resize, so DrawSample has a current rectangle whichever
        // event comes first.
        m_pDialog->m_rcSample = SampleRect();
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        // A one-pixel outline in QPainter reaches one pixel past the rectangle's width and height,
        // hence the shrink by one to keep it inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        m_pDialog->DrawSample(m_pDialog->CaretIndex(), &painter);
    }

private:
    // QRect's right() and bottom() name the last pixel, while a CRect excludes its right and
    // bottom edges. A 200 by 48 frame has right 199 and bottom 47, so the result is (1, 1, 199,
    // 47): 198 by 46 pixels, just inside the border.
    CRect SampleRect() const
    {
        const QRect frame = rect();
        return CRect(frame.left() + 1, frame.top() + 1, frame.right(), frame.bottom());
    }

    CFontDlg* m_pDialog;
};

CFontDlg::CFontDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Font Setup");
    // Widgets created without a parent are adopted by the dialog when its grid layout takes them
    // in, and are deleted with it.
    m_pList = new QListWidget;
    m_pList->setObjectName(QString::number(IDC_ITEMS));
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pSample = new SampleFrame(this);
    m_pSample->setObjectName(QString::number(IDC_SAMPLE));

    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    auto* help = new QPushButton("&Help");
    auto* change = new QPushButton("&Change...");
    auto* defaults = new QPushButton("&Default");
    auto* allDefaults = new QPushButton("&All Defaults");
    ok->setDefault(true);
    auto* itemsLabel = new QLabel("&Items:");
    itemsLabel->setBuddy(m_pList);

    auto* grid = new QGridLayout(this);
    grid->addWidget(itemsLabel, 0, 0);
    grid->addWidget(m_pList, 1, 0, 6, 1);
    grid->addWidget(ok, 1, 1);
    grid->addWidget(cancel, 2, 1);
    grid->addWidget(help, 3, 1);
    grid->addWidget(change, 4, 1);
    grid->addWidget(defaults, 5, 1);
    grid->addWidget(allDefaults, 6, 1);
    grid->addWidget(m_pSample, 7, 0, 1, 2);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(change, &QPushButton::clicked, this, [this] { OnSelect(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefault(); });
    connect(allDefaults, &QPushButton::clicked, this, [this] { OnDefalts(); });
    // Both signals are needed because the caret can move without the selection changing, and the
    // sample follows the caret.
    connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] { OnSelChangeItems(); });
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { OnSelChangeItems(); });

    // Default chooser, kept in a member so that it can be replaced. It edits the font in place and
    // returns TRUE, or returns FALSE and leaves the font as it was.
    m_chooseFont = [](LOGFONT& font, QWidget*) {
        bool ok = false;
        const QFont chosen =
            QFontDialog::getFont(&ok, ToQFont(font), nullptr, "Font", QFontDialog::ScalableFonts);
        if (ok)
            font = FromQFont(chosen, font);
        return ok ? TRUE : FALSE;
    };
}

CFontDlg::~CFontDlg() = default;

// Moves the rotation out of both fonts into separate fields, so the stored fonts are always
// unrotated. A font passed in with lfEscapement 900 is kept with 0 and m_nEscapement 900, and
// GetFont joins the two again. Returns the new item's index.
int CFontDlg::AddFont(const char* name, const LOGFONT& current, const LOGFONT& defaults)
{
    auto item = std::make_unique<CFontItem>();
    item->m_strName = name;
    item->m_lfCurrent = current;
    item->m_lfDefault = defaults;
    item->m_nEscapement = current.lfEscapement;
    item->m_nDefaultEscapement = defaults.lfEscapement;
    item->m_lfCurrent.lfEscapement = 0;
    item->m_lfDefault.lfEscapement = 0;
    m_items.push_back(std::move(item));
    return GetItemCount() - 1;
}

BOOL CFontDlg::GetFont(int index, LOGFONT& font) const
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    const CFontItem& item = *m_items[static_cast<std::size_t>(index)];
    font = item.m_lfCurrent;
    font.lfEscapement = item.m_nEscapement;
    return TRUE;
}

// Clears the list before filling it, so a repeated call doesn't double the rows. Returning FALSE
// follows the MFC convention for a dialog that has set the focus itself.
BOOL CFontDlg::OnInitDialog()
{
    m_pList->clear();
    for (const auto& item : m_items)
        m_pList->addItem(QString::fromStdString(item->m_strName.str()));
    const QRect frame = m_pSample->rect();
    m_rcSample = CRect(frame.left() + 1, frame.top() + 1, frame.right(), frame.bottom());
    m_pList->setFocus();
    // NoUpdate moves the caret to the first row, which gives the sample a font to show, without
    // selecting that row.
    if (m_pList->count() > 0)
        m_pList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    m_bInitialised = true;
    return FALSE;
}

void CFontDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

int CFontDlg::CaretIndex() const
{
    return m_pList->currentRow();
}

void CFontDlg::OnSelChangeItems()
{
    m_pSample->update();
}

// Starts the chooser from the caret item's font but gives the result to the selected rows, so the
// caret row changes only if it is selected too. m_nEscapement isn't touched: items that receive
// the same font keep their own rotation.
void CFontDlg::OnSelect()
{
    const int caret = CaretIndex();
    if (caret < 0 || caret >= GetItemCount())
        return;
    LOGFONT chosen = m_items[static_cast<std::size_t>(caret)]->m_lfCurrent;
    if (!m_chooseFont || !m_chooseFont(chosen, this))
        return;
    // The chooser may hand back a rotation, and m_lfCurrent must not hold one.
    chosen.lfEscapement = 0;
    bool any = false;
    // Bounded by both counts, since an item added after the list was filled has no row.
    for (int i = 0; i < m_pList->count() && i < GetItemCount(); ++i) {
        if (m_pList->item(i)->isSelected()) {
            m_items[static_cast<std::size_t>(i)]->m_lfCurrent = chosen;
            any = true;
        }
    }
    if (any) {
        m_bModified = TRUE;
        m_pSample->update();
    }
}

// Resets the caret item alone, whether or not it is selected. The rotation is stored apart from
// the font and has to be reset with it.
void CFontDlg::OnDefault()
{
    const int caret = CaretIndex();
    if (caret < 0 || caret >= GetItemCount())
        return;
    CFontItem& item = *m_items[static_cast<std::size_t>(caret)];
    item.m_lfCurrent = item.m_lfDefault;
    item.m_nEscapement = item.m_nDefaultEscapement;
    m_bModified = TRUE;
    m_pSample->update();
}

// Does the same reset for the selected rows, wherever the caret is; with none selected,
// m_bModified stays as it was.
void CFontDlg::OnDefalts()
{
    bool any = false;
    for (int i = 0; i < m_pList->count() && i < GetItemCount(); ++i) {
        if (!m_pList->item(i)->isSelected())
            continue;
        CFontItem& item = *m_items[static_cast<std::size_t>(i)];
        item.m_lfCurrent = item.m_lfDefault;
        item.m_nEscapement = item.m_nDefaultEscapement;
        any = true;
    }
    if (any) {
        m_bModified = TRUE;
        m_pSample->update();
    }
}

// Draws nothing for an index outside the items, such as the -1 of a list without a current row.
// The painter's state is saved and restored because the caller owns it.
void CFontDlg::DrawSample(int index, QPainter* dc)
{
    if (index < 0 || index >= GetItemCount() || dc == nullptr)
        return;
    const QRect rc(m_rcSample.left, m_rcSample.top, m_rcSample.Width(), m_rcSample.Height());
    dc->save();
    dc->fillRect(rc, Qt::white);
    dc->setFont(ToQFont(m_items[static_cast<std::size_t>(index)]->m_lfCurrent));
    dc->setPen(Qt::black);
    dc->drawText(rc, Qt::AlignCenter | Qt::TextSingleLine, "AaBbCc123");
    dc->restore();
}

QFont CFontDlg::ToQFont(const LOGFONT& lf)
{
    QFont font(QString::fromUtf8(lf.lfFaceName));
    // The sign of lfHeight is dropped, so -16 and 16 both give 16 pixels. A height of 0 becomes 1
    // because QFont needs a size above zero.
    font.setPixelSize(std::max(1, static_cast<int>(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight)));
    // A weight of 0 leaves QFont's own default; other positive weights are held within 100 to 900.
    if (lf.lfWeight > 0)
        font.setWeight(
            static_cast<QFont::Weight>(std::clamp(static_cast<int>(lf.lfWeight), 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    return font;
}

LOGFONT CFontDlg::FromQFont(const QFont& font, const LOGFONT& model)
{
    // Starting from the model keeps the fields that aren't set below, such as the character set.
    LOGFONT lf = model;
    // pixelSize() is -1 for a font sized in points, so the size is then converted at 96 dots per
    // inch and rounded: 12 points gives 12 * 96 / 72 = 16 pixels, stored as -16.
    const int pixels = font.pixelSize() > 0
                           ? font.pixelSize()
                           : static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
    lf.lfHeight = -pixels;
    lf.lfWidth = 0;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic();
    lf.lfUnderline = font.underline();
    lf.lfStrikeOut = font.strikeOut();
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    const std::string face = font.family().toStdString();
    // Copies at most one byte less than the array holds, so the zero fill above always leaves a
    // terminator; a longer name is cut.
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
    return lf;
}
