#pragma once

// The speaker measurement wizard's sheet: twelve pages over the sheet's data, the link watch
// that tells the pages of a change, Back that follows the sheet's page flow, and the open
// wizard's entry points. Modeless, one at a time.
#include "measure/SpkrMeasureWizModel.h"

#include "workspace/ui/WizardOldNew.h"

#include <QTimer>

#include <functional>

class CSpkrMeasureWiz;

// A page of the measurement wizards: Back may be refused, and the sheet's link watch reaches it.
class CSpkrMeasurePage : public CWizardPage
{
public:
    using CWizardPage::CWizardPage;
    CSpkrMeasureWiz* MeasureSheet() const;
    // Back was pressed: false stays on the page.
    virtual bool OnWizardBack() { return true; }
    // The device link came or went.
    virtual void OnLinkChange() {}
};

class CSpkrMeasureWiz : public CViewerWizShtBase, public CSpkrMeasureWizModel
{
public:
    CSpkrMeasureWiz(ISpkrMeasureHost& host, ISubDocument* cfgDoc, CPoint* position,
                    QWidget* parent = nullptr);
    ~CSpkrMeasureWiz() override;
    CSpkrMeasureWiz(const CSpkrMeasureWiz&) = delete;
    CSpkrMeasureWiz& operator=(const CSpkrMeasureWiz&) = delete;

    // The twelve pages, each from its factory when one is registered.
    void AddPages();
    using PageFactory = std::function<CWizardPage*(CSpkrMeasureWiz&)>;
    // The pages other parts of the program build (set-up, limits, configuration, serial number,
    // finish); an empty factory gives a plain page.
    static void SetPageFactory(SpkrMeasurePage page, PageFactory factory);

    std::optional<int> NextTarget(int active) const override;
    // The chosen items decide whether the viewer choice comes next.
    void OnItemsChosen() override { m_bHasViewerItems = ChosenCount() > 0; }
    // Back along the sheet's flow, passing over the pages it skips without activating them.
    void GoBack();
    void CancelWizard() override;
    // The user's Cancel: the pass stops first.
    void OnCancelWizard() override { CancelWizard(); }

    // The link watch rests while a quiet pass waits for the user.
    void QuietMeasurementPrompt() override;

    static CSpkrMeasureWiz* OpenSheet();

private:
    void OnLinkTimer();

    QTimer m_linkTimer;
};

// Opens the wizard (or returns the open one); null when the device cannot measure or the
// microphone check failed.
CSpkrMeasureWiz* LaunchSpkrMeasureWiz(ISpkrMeasureHost& host, ISubDocument* cfgDoc,
                                      CPoint* position, QWidget* parent);
bool CanLaunchSpkrMeasureWiz(ISpkrMeasureHost& host);
bool IsSpkrMeasureWizOpen();
// Ends the open wizard with Cancel; false when none is open.
bool CancelSpkrMeasureWiz();
