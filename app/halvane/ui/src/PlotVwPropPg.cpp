/*
 * Lets the user edit the default look of charts: a chart kind, its show flags, and the colors and
 * fonts of its items. The state lives in CPlotPageModel, which also decides what may be edited at
 * the moment. A user action changes the model first, and the page then reloads as much as that
 * action can affect. LoadValues refreshes the whole page, LoadItems only the list, and LoadEnables
 * only which controls are enabled.
 */
#include "halvane/ui/PlotVwPropPg.h"

#include "halvane/ui/ColorItemList.h"
#include "tesk/FontDlg.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The check boxes of "By default show", by flag bit.
constexpr std::array<const char*, kPlotShowFlagCount> kShowLabels = {
    "Y labels &Inside", "&Grid Lines", "&Title", "&X Labels", "X Titl&e", "&Y Labels", "Y Tit&le"};

} // namespace

CPlotVwPropPg::CPlotVwPropPg(CPlotPageModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_pKind = new QComboBox(this);
    for (const char* name : kPlotKindNames)
        m_pKind->addItem(name);
    auto* kindLabel = new QLabel("Chart &Name", this);
    kindLabel->setBuddy(m_pKind);
    m_pSame = new QCheckBox("&Same", this);
    m_pSync = new QCheckBox("&Sync with system colors", this);
    top->addWidget(kindLabel);
    top->addWidget(m_pKind, 1);
    top->addWidget(m_pSame);
    top->addWidget(m_pSync);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    const ColorItemColumn column = MakeColorItemColumn(this);
    auto* itemColumn = column.layout;
    m_pItems = column.items;
    m_pColor = column.color;
    m_pFont = column.font;
    m_pReset = column.reset;
    middle->addLayout(itemColumn, 1);

    auto* show = new QGroupBox("By default show", this);
    auto* showLayout = new QVBoxLayout(show);
    // The order of the boxes on screen; Y labels Inside sits under Y Labels.
    for (const int bit : {1, 2, 3, 4, 5, 0, 6}) {
        // The bit picks both the label and the slot in m_checks, while the list above sets only
        // the order on screen: "&Grid Lines" (bit 1) comes first and "Y labels &Inside" (bit 0)
        // sixth. A bit missing from the list would leave its slot without a box, and LoadValues
        // uses the slots untested.
        auto* box = new QCheckBox(kShowLabels[static_cast<std::size_t>(bit)], show);
        m_checks[static_cast<std::size_t>(bit)] = box;
        showLayout->addWidget(box);
        if (bit == 0)
            box->setContentsMargins(16, 0, 0, 0);
    }
    showLayout->addStretch();
    middle->addWidget(show);
    layout->addLayout(middle, 1);

    // A confirm function that is already set is kept, so the creator of the model can supply its
    // own question.
    if (!m_model.confirm)
        m_model.confirm = [this](const std::string& question) {
            return QMessageBox::question(this, kChartPageTitle, QString::fromStdString(question),
                                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };
    chooseColor = [this](COLORREF& color) { return ChooseColorDialog(this, color); };
    chooseFont = [this](LOGFONT& font) { return ChooseFontDialog(this, font); };

    connect(m_pKind, &QComboBox::activated, this, [this](int kind) {
        m_model.ChooseKind(kind);
        LoadValues();
    });
    connect(m_pSame, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetSame(on);
        LoadValues();
    });
    connect(m_pSync, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetSync(on);
        LoadValues();
    });
    for (int bit = 0; bit < kPlotShowFlagCount; ++bit)
        connect(m_checks[static_cast<std::size_t>(bit)], &QCheckBox::clicked, this,
                [this, bit](bool on) {
                    // The bit is captured by value, so each box sends its own flag; bit 3, for
                    // example, sends 8. The box already shows its new state, so only the enabled
                    // states need a refresh.
                    m_model.SetCheck(1 << bit, on);
                    LoadEnables();
                });
    connect(m_pItems, &QTreeWidget::currentItemChanged, this, [this] { OnSelectItem(); });
    connect(m_pColor, &QPushButton::clicked, this, [this] {
        // The chooser works on a copy, so a cancelled dialog leaves the model alone. After a
        // change the list is rebuilt, which redraws the swatch.
        COLORREF color = m_model.SelectedColor();
        if (m_model.ColorEnabled() && chooseColor(color)) {
            m_model.SetSelectedColor(color);
            LoadItems();
        }
    });
    connect(m_pFont, &QPushButton::clicked, this, [this] {
        // Null means the selected item has no font to edit. As with the color, the dialog gets a
        // copy.
        const LOGFONT* current = m_model.SelectedFont();
        if (current == nullptr)
            return;
        LOGFONT font = *current;
        if (chooseFont(font))
            m_model.SetSelectedFont(font);
    });
    connect(m_pReset, &QPushButton::clicked, this, [this] {
        m_model.Reset();
        LoadValues();
    });
    LoadValues();
}

void CPlotVwPropPg::LoadValues()
{
    {
        // With Same on, index -1 leaves the box blank, because no single kind is being edited. The
        // blocker keeps this change from looking like a choice.
        const QSignalBlocker blockKind(m_pKind);
        m_pKind->setCurrentIndex(m_model.Same() ? -1 : m_model.ShownKind());
    }
    m_pSame->setChecked(m_model.Same());
    m_pSync->setChecked(m_model.Sync());
    for (int bit = 0; bit < kPlotShowFlagCount; ++bit)
        m_checks[static_cast<std::size_t>(bit)]->setChecked(m_model.IsChecked(1 << bit));
    LoadItems();
    // Comes last because LoadItems selects a row with signals blocked, so OnSelectItem does not
    // run to refresh the buttons.
    LoadEnables();
}

void CPlotVwPropPg::LoadItems()
{
    // clear() and setCurrentItem() would raise currentItemChanged. The first would reach
    // OnSelectItem with no current item and set the model's selection to -1, just before the loop
    // below needs it to find the row to select again.
    const QSignalBlocker block(m_pItems);
    m_pItems->clear();
    // A negative record means there is nothing to list; the list stays empty and Record() is not
    // asked for it.
    const int record = m_model.ShownRecord();
    if (record < 0)
        return;
    const QColor frame = m_pItems->palette().color(QPalette::Text);
    const int size = m_pItems->iconSize().width();
    for (const PlotPageItem& entry : m_model.Items()) {
        auto* item = new QTreeWidgetItem(m_pItems);
        item->setText(0, QString::fromStdString(entry.strName));
        item->setText(1, entry.pszType);
        item->setIcon(0, ColorSwatch(m_model.Record(record).GetColor(entry.nEntry), frame, size));
        // The entry number travels with the row, so OnSelectItem does not depend on the row's
        // position.
        item->setData(0, Qt::UserRole, entry.nEntry);
        if (entry.nEntry == m_model.SelectedItem())
            m_pItems->setCurrentItem(item);
    }
    WidenNameColumn(m_pItems);
}

void CPlotVwPropPg::LoadEnables()
{
    m_pKind->setEnabled(m_model.KindEnabled());
    m_pSync->setEnabled(m_model.SyncEnabled());
    for (QCheckBox* box : m_checks)
        box->setEnabled(m_model.ChecksEnabled());
    // Has to follow the loop, which would otherwise overwrite this box's stricter condition.
    ShowCheck(0)->setEnabled(m_model.YLabelsInsideEnabled());
    m_pItems->setEnabled(m_model.ListEnabled());
    m_pReset->setEnabled(m_model.ResetEnabled());
    m_pColor->setEnabled(m_model.ColorEnabled());
    m_pFont->setEnabled(m_model.FontEnabled());
}

void CPlotVwPropPg::OnSelectItem()
{
    const QTreeWidgetItem* item = m_pItems->currentItem();
    m_model.SelectItem(item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1);
    LoadEnables();
}
