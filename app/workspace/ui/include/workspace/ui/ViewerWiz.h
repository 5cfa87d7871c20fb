#pragma once

// The viewer wizard: a project, a blank viewer or chosen items, and where to show them. Modeless,
// one at a time. Its last page also ends the measurement wizards that show their results.
#include "workspace/ViewerWizModel.h"
#include "workspace/ui/WizardOldNew.h"
#include "workspace/ui/WizardPrj.h"

#include <QComboBox>
#include <QLabel>

#include <functional>

class QMdiArea;
class CTavoViewerSubDoc;

inline constexpr char kViewerWizTitle[] = "Viewer Wizard";

class CViewerWizOldNew : public CWizardOldNew
{
public:
    explicit CViewerWizOldNew(QWidget* parent = nullptr);
};

class CViewerWizFnsh : public CWizardPage
{
public:
    // `preselectNewViewer` set: "New Viewer" is chosen first, else the control panel's.
    explicit CViewerWizFnsh(bool preselectNewViewer, QWidget* parent = nullptr);

    void OnSetActive() override;
    // Finish: the chosen items go where the combo says.
    bool validatePage() override;

    QComboBox* Destination() const { return m_pCombo; }
    QLabel* DestinationLabel() const { return m_pComboLabel; }
    QLabel* WindowText() const { return m_pWindowText; }
    ViewerWizOutcome LastOutcome() const { return m_nOutcome; }

private:
    bool m_bNewViewer;
    QLabel* m_pWindowText;
    QLabel* m_pComboLabel;
    QComboBox* m_pCombo;
    std::vector<ViewerWizDestination> m_destinations;
    ViewerWizOutcome m_nOutcome = ViewerWizOutcome::Nothing;
};

class CViewerWiz : public CViewerWizShtBase
{
public:
    explicit CViewerWiz(QWidget* parent = nullptr);
    ~CViewerWiz() override;
    CViewerWiz(const CViewerWiz&) = delete;
    CViewerWiz& operator=(const CViewerWiz&) = delete;

    // Opens the wizard modeless over `parent`; null (and nothing opened) while one is open.
    static CViewerWiz* ShowViewerWizard(QWidget* parent);
    static bool IsViewerWizOpen() { return s_pOpen != nullptr; }
    static CViewerWiz* OpenWizard() { return s_pOpen; }
    // Presses the open wizard's Cancel.
    static void CancelViewerWiz();

    // Where new viewers' windows go, and the control panel's viewer (null while it has none)
    // with how to bring its equaliser forward.
    static void SetViewerArea(std::function<QMdiArea*()> area);
    static void SetControlPanel(std::function<CTavoViewerSubDoc*()> viewer,
                                std::function<void()> show);

private:
    static CViewerWiz* s_pOpen;
};
