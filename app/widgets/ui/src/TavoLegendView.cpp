/*
 * Shows the legend as an editable Qt table, takes dropped items and prints the legend beneath a
 * chart. CLegendTableModel adapts CTavoLegendModel to Qt, and LegendDelegate draws and edits the
 * cells whose value is a number. An edit runs from the delegate or the colour chooser through
 * setData to SaveCellData, which notifies the sub-document's views; the notice comes back in
 * OnUpdate, where the rows are matched to the plots again. The view registers itself with the
 * sub-document and leaves it on destruction if it still exists.
 */
#include "widgets/ui/TavoLegendView.h"

#include "widgets/ChartReadout.h"
#include "widgets/SubDocObject.h"
#include "widgets/ui/Splitters.h"
#include "widgets/ui/TavoChartView.h"
#include "tesk/TView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
QColor ColorFromRef(unsigned long color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// The reverse of ColorFromRef; the alpha of the colour is not carried over.
unsigned long RefFromColor(const QColor& color)
{
    return static_cast<unsigned long>(color.red()) |
           (static_cast<unsigned long>(color.green()) << 8) |
           (static_cast<unsigned long>(color.blue()) << 16);
}

namespace {

// Carries a cell's number, such as a colour or line style, past the display and edit roles, which
// deal in text only.
constexpr int kValueRole = Qt::UserRole + 1;

Qt::PenStyle PenOfStyle(long style)
{
    // The numbers are the plot's line styles and also the positions in the delegate's list, so the
    // two must stay in step. A number not listed here draws solid.
    switch (style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DashDotLine;
    default:
        return Qt::SolidLine;
    }
}

void DrawStyleLine(QPainter& painter, const QRect& cell, long style, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 1, PenOfStyle(style)));
    const int y = cell.center().y();
    painter.drawLine(cell.left() + 2, y, cell.right() - 2, y);
    painter.restore();
}

// The colour and line cells draw their value; the line cell edits in a list of the three
// styles, the colour cell through the view's colour chooser.
class LegendDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The base class paints the background and selection first; the value then goes on top, 3
        // pixels inside the cell, so the selection stays visible round it.
        QStyledItemDelegate::paint(painter, option, index);
        const long value = index.data(kValueRole).toLongLong();
        const QRect cell = option.rect.adjusted(3, 3, -3, -3);
        if (index.column() == CTavoLegendModel::Colour) {
            painter->fillRect(cell, ColorFromRef(static_cast<unsigned long>(value)));
            painter->setPen(option.palette.color(QPalette::Mid));
            // A one-pixel outline reaches one pixel past the rectangle at the right and bottom, so
            // it is drawn one smaller to stay on the filled area.
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
        } else if (index.column() == CTavoLegendModel::Line) {
            DrawStyleLine(*painter, cell, value, option.palette.color(QPalette::WindowText));
        }
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // No editor opens for these two: Show changes through its check box and the colour through
        // ChooseColour.
        if (index.column() == CTavoLegendModel::Colour || index.column() == CTavoLegendModel::Show)
            return nullptr;
        if (index.column() != CTavoLegendModel::Line)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        // The position in the list is the style number that setModelData stores, so the entries
        // must be added in this order.
        for (int style = 0; style < 3; ++style) {
            QPixmap picture(40, 12);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            DrawStyleLine(painter, picture.rect(), style, Qt::black);
            combo->addItem(QIcon(picture), QString());
        }
        combo->setIconSize(QSize(40, 12));
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(static_cast<int>(index.data(kValueRole).toLongLong()));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        // The number goes through kValueRole; by the edit role it would land in the cell's text,
        // where SaveCellData does not look for a line style.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentIndex(), kValueRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

// m_nRows is the row count that Qt has been told, which may lag behind the plots until
// FollowPlotCount or Reset runs. After construction it may change only between the begin and end
// calls there, or the view's selection and indexes go wrong.
class CLegendTableModel final : public QAbstractTableModel
{
public:
    explicit CLegendTableModel(CTavoLegendModel& legend) : m_legend(legend)
    {
        m_nRows = m_legend.GetRowCount();
    }

    int rowCount(const QModelIndex& parent) const override
    {
        // A table has no child rows, so a valid parent gives 0.
        return parent.isValid() ? 0 : m_nRows;
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : m_legend.GetColumnCount();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= m_legend.GetColumnCount())
            return {};
        return QString::fromStdString(m_legend.ColumnHeader(section));
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Show is checkable but not editable. Colour gets neither flag, as IsColumnReadOnly
        // reports it, and is changed through ChooseColour.
        if (index.column() == CTavoLegendModel::Show)
            flags |= Qt::ItemIsUserCheckable;
        else if (!m_legend.IsColumnReadOnly(index.column()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const CTavoLegendModel::Cell cell = m_legend.GetCellData(index.column(), index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (!cell.text.empty())
                return QString::fromStdString(cell.text);
            return {};
        case Qt::CheckStateRole:
            // Only Show returns a check state; a value here for other columns would give them a
            // check box too.
            if (index.column() == CTavoLegendModel::Show)
                return cell.value != 0 ? Qt::Checked : Qt::Unchecked;
            return {};
        case kValueRole:
            return static_cast<qlonglong>(cell.value);
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid())
            return false;
        // Starts from the stored cell, so that the part not edited, text or value, goes back as it
        // was.
        CTavoLegendModel::Cell cell = m_legend.GetCellData(index.column(), index.row());
        if (role == Qt::EditRole)
            cell.text = value.toString().toStdString();
        else if (role == Qt::CheckStateRole)
            cell.value = value.toInt() == Qt::Checked ? 1 : 0;
        else if (role == kValueRole)
            cell.value = static_cast<long>(value.toLongLong());
        else
            return false;
        const bool saved = m_legend.SaveCellData(index.column(), index.row(), cell);
        // One cell can change its whole row (the gain changes the plot's data).
        emit dataChanged(this->index(index.row(), 0),
                         this->index(index.row(), columnCount({}) - 1));
        return saved;
    }

    // The columns changed: everything is asked again.
    void Reset()
    {
        beginResetModel();
        m_nRows = m_legend.GetRowCount();
        endResetModel();
    }

    // The rows follow the plot count: new ones at the end, gone ones from the end.
    void FollowPlotCount()
    {
        const int rows = m_legend.GetRowCount();
        // Going from 3 plots to 5 announces rows 3 to 4 as new; going from 5 to 3 announces the
        // same rows as removed.
        if (rows > m_nRows) {
            beginInsertRows({}, m_nRows, rows - 1);
            m_nRows = rows;
            endInsertRows();
        } else if (rows < m_nRows) {
            beginRemoveRows({}, rows, m_nRows - 1);
            m_nRows = rows;
            endRemoveRows();
        }
        // When a plot in the middle goes, the ones after it move up while the view saw only the
        // last row leave. Refreshing all the rows puts the right plot in each.
        if (m_nRows > 0)
            emit dataChanged(index(0, 0), index(m_nRows - 1, columnCount({}) - 1));
    }

private:
    CTavoLegendModel& m_legend;
    int m_nRows = 0;
};

CTavoLegendView::CTavoLegendView(CTavoChartData& data, CSubDocObject& subDoc, bool advanced,
                                 QWidget* parent)
    : QTableView(parent), m_pLegend(std::make_unique<CTavoLegendModel>(data, subDoc, advanced)),
      m_site(subDoc), m_subDoc(subDoc), m_subDocAlive(subDoc.Lifetime())
{
    // Registered here and removed in the destructor; m_subDocAlive tells whether the sub-document
    // still exists by then.
    m_subDoc.AddView(this);
    m_pTable = std::make_unique<CLegendTableModel>(*m_pLegend);
    // The model has to be in place before the widths are set, since a header without a model has
    // no sections to size.
    setModel(m_pTable.get());
    setItemDelegate(new LegendDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    const QFontMetrics metrics(horizontalHeader()->font());
    setColumnWidth(CTavoLegendModel::Show, CTavoLegendModel::kShowWidth);
    setColumnWidth(CTavoLegendModel::Name, CTavoLegendModel::kNameWidth);
    // The gain and smoothing cells hold longer texts than their headers: they get room for
    // their widest value, not only for the header.
    const QFontMetrics cells(font());
    for (int column = CTavoLegendModel::Colour; column < m_pLegend->GetColumnCount(); ++column) {
        int width = metrics.horizontalAdvance(
            m_pTable->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        if (column == CTavoLegendModel::Smooth)
            width = std::max(width, cells.horizontalAdvance(QStringLiteral("100%")));
        else if (column == CTavoLegendModel::Scale)
            width = std::max(width, cells.horizontalAdvance(QStringLiteral("-88.8 dB")));
        setColumnWidth(column, width + 7);
    }
    // Held as a function, so that the dialog can be replaced. An empty result means the user
    // cancelled, and ChooseColour then leaves the cell alone.
    m_chooseColour = [](const QColor& current, QWidget* parentWidget) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, parentWidget);
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    };
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    QObject::connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.column() == CTavoLegendModel::Colour)
            ChooseColour(i.row());
    });
}

CTavoLegendView::~CTavoLegendView()
{
    // The sub-document can go before its views; its reference must not be touched once the
    // lifetime token has expired.
    if (!m_subDocAlive.expired())
        m_subDoc.RemoveView(this);
    // The table model is a member and dies before the QTableView base, so the base lets go of it
    // first.
    setModel(nullptr);
}

void CTavoLegendView::SetExtraColumns(ILegendExtraColumns* extra)
{
    // The columns are set first, so that the reset makes the view ask for the new count and
    // headers.
    m_pLegend->SetExtraColumns(extra);
    m_pTable->Reset();
}

void CTavoLegendView::ChooseColour(int row)
{
    const QModelIndex index = m_pTable->index(row, CTavoLegendModel::Colour);
    if (!index.isValid() || !m_chooseColour)
        return;
    const QColor current =
        ColorFromRef(static_cast<unsigned long>(index.data(kValueRole).toLongLong()));
    // setData is called directly and does not look at the item flags, so the colour is stored
    // although its column is read-only.
    if (const std::optional<QColor> chosen = m_chooseColour(current, this))
        m_pTable->setData(index, static_cast<qlonglong>(RefFromColor(*chosen)), kValueRole);
}

void CTavoLegendView::OnUpdate(std::uintptr_t hint, const void* object)
{
    // With hint 256 the object must have been passed as a CPlot pointer, as SaveCellData does; a
    // cast from void does not adjust a pointer of another type.
    if (hint == 256 && object != nullptr) {
        m_pLegend->ApplyPlotChange(*static_cast<const CPlot*>(object));
        m_pTable->FollowPlotCount();
    } else if ((hint & 0xFFFF) == 0x111 || hint == 257) {
        m_pTable->FollowPlotCount();
    }
    viewport()->update();
}

void CTavoLegendView::CancelEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The viewport's only child widgets are the open cell editors.
    m_bCancelling = true;
    // Closing an editor takes its focus away, which can ask for a commit; m_bCancelling makes
    // commitData ignore that, so the typed text is dropped.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    m_bCancelling = false;
}

void CTavoLegendView::commitData(QWidget* editor)
{
    // A legend being hidden (its tab left) loses the focus: that is no confirmation.
    if (!m_bCancelling && isVisible())
        QTableView::commitData(editor);
}

// The scroll area passes the viewport's resizes here: the width is the client width.
void CTavoLegendView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    int total = 0;
    // The total includes the name column, whose present width is passed along too, so the helper
    // can work out what the other columns need.
    for (int column = 0; column < m_pLegend->GetColumnCount(); ++column)
        total += columnWidth(column);
    setColumnWidth(
        CTavoLegendModel::Name,
        LegendNameColumnWidth(event->size().width(), total, columnWidth(CTavoLegendModel::Name)));
    m_site.SetWorkspaceModified();
}

CSubDocObject* CTavoLegendView::GetSubDoc() const
{
    // A drop target set explicitly wins over the one found through the layout.
    if (m_pDropTarget != nullptr)
        return m_pDropTarget;
    // The first chart view of the splitter the legend shares with its chart.
    auto* splitter = dynamic_cast<CLegendSplitter*>(parentWidget());
    // Null when the legend is not placed in a legend splitter; the drag handlers then pass on no
    // sub-document.
    if (splitter == nullptr || splitter->count() < 1)
        return nullptr;
    auto* charts = dynamic_cast<QSplitter*>(splitter->widget(0));
    auto* chart = charts != nullptr && charts->count() > 0
                      ? dynamic_cast<CTavoChartView*>(charts->widget(0))
                      : nullptr;
    return chart != nullptr ? &chart->GetSubDoc() : nullptr;
}

void CTavoLegendView::dragEnterEvent(QDragEnterEvent* event)
{
    OnItemDragEnter(m_drop, event, GetSubDoc());
}

void CTavoLegendView::dragMoveEvent(QDragMoveEvent* event)
{
    OnItemDragMove(m_drop, event);
}

void CTavoLegendView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Clears what dragEnterEvent began in m_drop, since no drop follows once the drag has left.
    m_drop.DragLeave();
    event->accept();
}

void CTavoLegendView::dropEvent(QDropEvent* event)
{
    OnItemDrop(m_drop, event, GetSubDoc());
}

void CTavoLegendView::OnPrint(CPrintDC* dc, CPrintInfo* info)
{
    QPainter* painter = dc != nullptr ? dc->GetPainter() : nullptr;
    QPaintDevice* device = dc != nullptr ? dc->GetMetricsDevice() : nullptr;
    if (painter == nullptr || device == nullptr || info == nullptr)
        return;
    // The grid font's height in screen pixels becomes the printer font's size in points.
    QFont screen = font();
    QFont text(screen, device);
    // A screen font 13 pixels high prints at 13 points, about 108 pixels at 600 dpi.
    text.setPointSizeF(std::max(1, QFontInfo(screen).pixelSize()));
    QFont bold(text);
    bold.setBold(true);
    // Measured for the printer before the fonts are scaled below, so the layout stays in printer
    // pixels for a preview as well.
    const QFontMetrics metrics(text, device);
    // Painted as large as measured, also where the painter's device is not the printer (a print
    // preview paints the printer's pixels scaled onto the screen).
    const QPaintDevice* target = painter->device();
    if (target != nullptr && target != device && target->logicalDpiY() > 0) {
        // For a 600 dpi printer painted on a 96 dpi target the factor is 6.25: 13 points become
        // 81.25, which at 96 dpi is again about 108 pixels.
        const qreal scale = qreal(device->logicalDpiY()) / target->logicalDpiY();
        text.setPointSizeF(text.pointSizeF() * scale);
        bold.setPointSizeF(bold.pointSizeF() * scale);
    }
    std::vector<int> headerWidths;
    for (int column = 0; column < m_pLegend->GetColumnCount(); ++column)
        headerWidths.push_back(
            metrics.horizontalAdvance(QString::fromStdString(m_pLegend->ColumnHeader(column))));
    const int dpiX = dc->GetDeviceCaps(LOGPIXELSX);
    const LegendPrintLayout layout = LayoutPrintedLegend(
        info->m_rectDraw, dpiX, dc->GetDeviceCaps(LOGPIXELSY), metrics.height() + metrics.leading(),
        headerWidths, m_pLegend->PrintedRows());

    // Lines as wide as one screen pixel, so that they show on paper too.
    const int pixel = std::max(1, dpiX / 96);
    auto qrect = [](const CRect& r) {
        // A CRect ends before its right and bottom, while a QRect built from two points includes
        // the second one, hence the - 1.
        return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    };
    auto cell = [&](int column, const CRect& row) {
        // Reading column + 1 is valid for the last column too, as columnLeft ends with the table's
        // right edge. One pixel is left free between columns.
        CRect r(layout.columnLeft[static_cast<std::size_t>(column)], row.top,
                layout.columnLeft[static_cast<std::size_t>(column) + 1] - 1, row.bottom);
        r.DeflateRect(layout.inset, layout.inset);
        return r;
    };
    // The caller goes on with this painter, so its font, pen and brush are put back at the end.
    painter->save();
    painter->setFont(text);
    for (const LegendPrintLayout::Row& row : layout.rows) {
        for (int column = 0; column < m_pLegend->GetColumnCount(); ++column) {
            const CRect box = cell(column, row.rect);
            const CTavoLegendModel::Cell data = m_pLegend->GetCellData(column, row.plot);
            if (column == CTavoLegendModel::Colour) {
                painter->setPen(QPen(Qt::black, pixel));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(qrect(box));
                CRect inner = box;
                // The fill starts inside the outline, whose lines are pixel wide, so that it does
                // not cover them.
                inner.DeflateRect(pixel, pixel);
                painter->fillRect(qrect(inner),
                                  ColorFromRef(static_cast<unsigned long>(data.value)));
            } else if (column == CTavoLegendModel::Line) {
                painter->setPen(QPen(Qt::black, pixel, PenOfStyle(data.value)));
                const int y = (box.top + box.bottom) / 2;
                painter->drawLine(box.left, y, box.right - 1, y);
            } else if (column != CTavoLegendModel::Show && !data.text.empty()) {
                painter->setPen(Qt::black);
                painter->drawText(qrect(box), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                  QString::fromStdString(data.text));
            }
        }
    }
    painter->setFont(bold);
    painter->setPen(Qt::black);
    for (int column = 0; column < m_pLegend->GetColumnCount(); ++column) {
        if (column == CTavoLegendModel::Show)
            continue;
        const int align = column == CTavoLegendModel::Name ? Qt::AlignLeft : Qt::AlignHCenter;
        painter->drawText(qrect(cell(column, layout.header)),
                          align | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromStdString(m_pLegend->ColumnHeader(column)));
    }
    painter->setPen(QPen(Qt::black, pixel));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(qrect(layout.table));
    painter->restore();
    // Hands back the area left above the table. The legend therefore has to print before the chart
    // that uses the same info.
    info->m_rectDraw = layout.chart;
}
