#pragma once

// The configuration diagram control: draws its model (device/BoxCfgCtrlModel.h) with QPainter and
// passes mouse, keys and drags on to it. The owner binds a document, sets the scheme, and sets
// the model's callbacks (selection changes, opening an output) and the open roots that drags and
// pastes are resolved in.
#include "device/BoxCfgCtrlModel.h"

#include "workspace/ui/TreeDrop.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class CBoxCfgCtrl : public QWidget
{
public:
    explicit CBoxCfgCtrl(IBoxCfgDiagramDoc* doc = nullptr, QWidget* parent = nullptr);

    CBoxCfgCtrlModel& Model() { return m_model; }
    void SetDocument(IBoxCfgDiagramDoc* doc) { m_model.SetDocument(doc); }
    void Refresh() { m_model.Refresh(); }
    void SetScheme(const BoxCfgScheme& scheme);
    // A control on a property page opens nothing on a double click.
    void SetOnPropertyPage(bool onPage) { m_bOnPropertyPage = onPage; }
    void SetRootsProvider(CTreeDrop::RootsProvider roots) { m_roots = std::move(roots); }

    // The selected box and the object the clipboard names.
    BOOL CanPaste() const;
    void Paste();
    // The selected box's object onto the clipboard: a speaker box's profile output, the EQ
    // box's profile.
    bool CanCopy() const;
    void Copy();

    CRect ClientRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    com::ComPtr<IUnknown> ClipboardObject() const;

    CBoxCfgCtrlModel m_model;
    bool m_bOnPropertyPage = false;
    CTreeDrop::RootsProvider m_roots;
    CPelmDropTarget m_dropTarget;
    // The speaker a press picked up; the drag starts once the mouse moves far enough.
    com::ComPtr<IBoxCfgSpkr> m_spPressed;
    QPoint m_pressPoint;
};
