#pragma once

// The legend under a chart: a table of the chart data's plots where the user shows or hides a
// plot, renames it and picks its colour and line style; the advanced legend adds the smoothing
// and gain columns. The cells' logic is the legend model's.
#include "widgets/ui/ItemDrop.h"
#include "widgets/ui/TavoLegendModel.h"
#include "mfc/command/CommandTarget.h"
#include "shell/Document.h"

#include <QColor>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CLegendTableModel;
class CPrintDC;
class CSubDocObject;
struct CPrintInfo;

// A view of its sub-document from its making until it goes or the sub-document lets it go.
class CTavoLegendView : public QTableView, public CommandTarget, public IDocView
{
public:
    CTavoLegendView(CTavoChartData& data, CSubDocObject& subDoc, bool advanced,
                    QWidget* parent = nullptr);
    ~CTavoLegendView() override;

    CTavoLegendModel& Model() { return *m_pLegend; }
    // The window's own columns after the common ones (see CTavoLegendModel); the grid shows
    // them from now on.
    void SetExtraColumns(ILegendExtraColumns* extra);

    // Hint 256 with a plot, 0x111 with the chart data (rows follow the plot count), 257 (the
    // chart's font changed).
    virtual void OnUpdate(std::uintptr_t hint, const void* object);
    using CommandTarget::OnUpdate;
    // IDocView: the sub-document's hints.
    void OnUpdate(QWidget* /*sender*/, std::uintptr_t hint, const void* object) override
    {
        OnUpdate(hint, object);
    }
    QWidget* ViewWidget() const override { return const_cast<CTavoLegendView*>(this); }

    // The colour chooser; by default the colour dialog. Tests answer it without a window.
    using ColourChooser = std::function<std::optional<QColor>(const QColor& current, QWidget*)>;
    void SetColourChooser(ColourChooser chooser) { m_chooseColour = std::move(chooser); }
    // Asks for a colour for the plot of the row and stores it.
    void ChooseColour(int row);

    // An open cell editor is closed without storing what it holds.
    void CancelEdit();
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // Prints the table of the visible plots at the bottom of the page's drawing rectangle,
    // which then keeps only what lies above it for the chart.
    void OnPrint(CPrintDC* dc, CPrintInfo* info);

    // Drops go to the sub-document of the chart view above the legend, or to the one set here
    // (null: the chart view's again), for a view whose drops go elsewhere than its chart's.
    CSubDocObject* GetSubDoc() const;
    void SetDropTarget(CSubDocObject* subDoc) { m_pDropTarget = subDoc; }
    CItemDropModel& Drop() { return m_drop; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void commitData(QWidget* editor) override;

private:
    std::unique_ptr<CTavoLegendModel> m_pLegend;
    std::unique_ptr<CLegendTableModel> m_pTable;
    ILegendSite& m_site;
    CSubDocObject& m_subDoc;
    std::weak_ptr<const void> m_subDocAlive;
    ColourChooser m_chooseColour;
    CItemDropModel m_drop;
    CSubDocObject* m_pDropTarget = nullptr;
    bool m_bCancelling = false;
};

// COLORREF (0x00BBGGRR) to and from a colour.
QColor ColorFromRef(unsigned long color);
unsigned long RefFromColor(const QColor& color);
