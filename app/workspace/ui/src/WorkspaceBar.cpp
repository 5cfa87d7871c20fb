/*
 * Holds the workspace's views as tabs in a dock widget. CreateProjectsView adds a view already
 * tied to its document, SendInitialUpdate makes the views refresh themselves, and RemoveAllTabs
 * destroys them.
 */
#include "workspace/ui/WorkspaceBar.h"

#include "workspace/ui/ProjectsView.h"

#include <QContextMenuEvent>
#include <QTabWidget>

CWorkspaceBar::CWorkspaceBar(const QString& title, QWidget* parent) : QDockWidget(title, parent)
{
    m_pTabs = new QTabWidget(this);
    m_pTabs->setTabPosition(QTabWidget::South);
    m_pTabs->setTabsClosable(false);
    setWidget(m_pTabs);
}

bool CWorkspaceBar::CreateProjectsView(CWorkspaceDoc* workspace)
{
    auto* view = new CProjectsView(m_pTabs);
    view->SetDocument(workspace);
    const int tab = m_pTabs->addTab(view, QStringLiteral("Projects"));
    m_pTabs->setTabVisible(tab, true);
    m_pTabs->setCurrentIndex(tab);
    return true;
}

void CWorkspaceBar::RemoveAllTabs()
{
    while (m_pTabs->count() > 0) {
        QWidget* tab = m_pTabs->widget(0);
        // Taking a tab out does not delete its widget, so that is done by hand. The other tabs
        // move down, which keeps index 0 right for each round.
        m_pTabs->removeTab(0);
        delete tab;
    }
}

void CWorkspaceBar::SendInitialUpdate()
{
    for (int tab = 0; tab < m_pTabs->count(); ++tab)
        if (auto* view = dynamic_cast<IDocView*>(m_pTabs->widget(tab)))
            view->OnUpdate(nullptr, 0, nullptr);
}

CProjectsView* CWorkspaceBar::ActiveProjectsView() const
{
    return dynamic_cast<CProjectsView*>(m_pTabs->currentWidget());
}

void CWorkspaceBar::contextMenuEvent(QContextMenuEvent* event)
{
    if (CProjectsView* view = ActiveProjectsView())
        view->ShowContextMenu(event->globalPos());
    // Accepted even without a projects view, so the event does not travel on to the parent.
    event->accept();
}
