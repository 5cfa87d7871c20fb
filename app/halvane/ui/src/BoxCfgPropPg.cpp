/*
 * Ties the page's widgets to its model. A click goes to the model first, and what the page shows
 * is then read back from it where it may have changed. LoadValues refreshes everything, LoadItems
 * rebuilds the list with its colour swatches, and LoadEnables only sets which controls respond.
 * Dialogs are reached through callbacks, so a question or a choice can be answered without a
 * window.
 */
#include "halvane/ui/BoxCfgPropPg.h"

#include "halvane/ui/ColorItemList.h"
#include "tesk/FontDlg.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

CBoxCfgPropPg::CBoxCfgPropPg(CBoxCfgPropPgModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* layout = new QHBoxLayout(this);
    const ColorItemColumn column = MakeColorItemColumn(this);
    auto* itemColumn = column.layout;
    m_pItems = column.items;
    m_pColor = column.color;
    m_pFont = column.font;
    m_pReset = column.reset;
    layout->addLayout(itemColumn, 1);

    auto* right = new QVBoxLayout;
    auto* show = new QGroupBox("By default show", this);
    auto* showLayout = new QVBoxLayout(show);
    m_pProperties = new QCheckBox("&Properties", show);
    showLayout->addWidget(m_pProperties);
    right->addWidget(show);
    m_pSync = new QCheckBox("&Sync with system colors", this);
    m_pShadows = new QCheckBox("&Drop Shadows", this);
    right->addWidget(m_pSync);
    right->addWidget(m_pShadows);
    right->addStretch();
    layout->addLayout(right);

    // A callback the model already has is kept. In the default one, Cancel and closing the box
    // both count as no.
    if (!m_model.confirm)
        m_model.confirm = [this](const std::string& question) {
            return QMessageBox::question(this, kBoxCfgPageTitle, QString::fromStdString(question),
                                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };
    chooseColor = [this](COLORREF& color) { return ChooseColorDialog(this, color); };
    chooseFont = [this](LOGFONT& font) { return ChooseFontDialog(this, font); };

    // These connections use clicked, which setChecked does not emit, so LoadValues can set the
    // boxes without writing back to the model.
    connect(m_pProperties, &QCheckBox::clicked, this,
            [this](bool on) { m_model.SetShowProperties(on); });
    connect(m_pShadows, &QCheckBox::clicked, this, [this](bool on) { m_model.SetDropShadows(on); });
    // Reloads the page, so the colours and enabled controls shown are those the model gives after
    // the switch.
    connect(m_pSync, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetSync(on);
        LoadValues();
    });
    // The row number passes for the model's row because LoadItems adds the items in the order of
    // Items().
    connect(m_pItems, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        m_model.ActivateItem(m_pItems->indexOfTopLevelItem(item));
        LoadEnables();
    });
    connect(m_pColor, &QPushButton::clicked, this, [this] {
        const int entry = m_model.SelectedEntry();
        if (!m_model.ColorEnabled() || entry < 0)
            return;
        // The dialog edits a copy; the scheme changes only when the choice is accepted.
        COLORREF color = m_model.Scheme().GetColor(entry);
        if (chooseColor(color)) {
            m_model.SetSelectedColor(color);
            LoadItems();
        }
    });
    connect(m_pFont, &QPushButton::clicked, this, [this] {
        // The scheme's one font is edited through entry 4 alone; with another entry selected the
        // click does nothing.
        if (m_model.SelectedEntry() != 4)
            return;
        LOGFONT font = m_model.Scheme().m_lfFont;
        if (chooseFont(font))
            m_model.SetFont(font);
    });
    connect(m_pReset, &QPushButton::clicked, this, [this] {
        m_model.Reset();
        LoadItems();
        LoadEnables();
    });
    LoadValues();
}

void CBoxCfgPropPg::LoadValues()
{
    m_pProperties->setChecked(m_model.ShowProperties());
    m_pSync->setChecked(m_model.Sync());
    m_pShadows->setChecked(m_model.DropShadows());
    LoadItems();
    LoadEnables();
}

void CBoxCfgPropPg::LoadItems()
{
    // Clearing and refilling moves the current item; the blocker keeps those signals from
    // listeners until the function returns.
    const QSignalBlocker block(m_pItems);
    m_pItems->clear();
    // Entry 4's colour also outlines the swatches, so changing it alters each icon in the list.
    const QColor frame = ToQColor(m_model.Scheme().GetColor(4));
    const int size = m_pItems->iconSize().width();
    int row = 0;
    for (const BoxCfgPageItem& entry : m_model.Items()) {
        auto* item = new QTreeWidgetItem(m_pItems);
        item->setText(0, QString::fromStdString(entry.strName));
        item->setText(1, QString::fromStdString(entry.strType));
        item->setIcon(0, ColorSwatch(m_model.Scheme().GetColor(entry.nEntry), frame, size));
        // Compares before counting up, so the first item is row 0. A selected row outside the list
        // leaves no item current.
        if (row++ == m_model.SelectedRow())
            m_pItems->setCurrentItem(item);
    }
    WidenNameColumn(m_pItems);
}

void CBoxCfgPropPg::LoadEnables()
{
    m_pItems->setEnabled(m_model.ListEnabled());
    m_pReset->setEnabled(m_model.ResetEnabled());
    m_pColor->setEnabled(m_model.ColorEnabled());
    m_pFont->setEnabled(m_model.FontEnabled());
}
