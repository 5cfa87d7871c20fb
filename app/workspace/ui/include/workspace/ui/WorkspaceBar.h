#pragma once

// The Project Explorer bar: a docking bar whose tabs (at the bottom) hold the projects view.
#include <QDockWidget>

class CProjectsView;
class CWorkspaceDoc;
class QTabWidget;

class CWorkspaceBar : public QDockWidget
{
public:
    explicit CWorkspaceBar(const QString& title, QWidget* parent = nullptr);

    // A projects view in a new active tab, among the workspace's views (none without one).
    bool CreateProjectsView(CWorkspaceDoc* workspace);
    void RemoveAllTabs();
    // Lets every tab's view fill itself from the open workspace.
    void SendInitialUpdate();
    QTabWidget* Tabs() const { return m_pTabs; }
    // The active tab's projects view, or null.
    CProjectsView* ActiveProjectsView() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTabWidget* m_pTabs = nullptr;
};
