#pragma once

// The frame of every wizard: the sheet moves between pages, pages may rename its buttons while
// they are active, it runs modal or modeless with the same endings, and it remembers where it
// was on screen per wizard kind.
#include "com/Unknown.h"
#include "widgets/WizardModel.h"
#include "widgets/ui/ScreenPosition.h"
#include "pelmo/classes/RootInterfaces.h"
#include "tesk/ChartTypes.h"
#include "win/WinTypes.h"

#include <QLabel>
#include <QWizard>
#include <QWizardPage>

#include <optional>

class CWizardSheet;
class CDocument;

class CWizardPage : public QWizardPage
{

public:
    explicit CWizardPage(QWidget* parent = nullptr);

    CWizardSheet* Sheet() const;
    // The page became active: captions saved first, so a page may rename buttons here.
    virtual void OnSetActive();
    // The page is left: the captions it found come back.
    virtual void OnKillActive();
    // PSWIZB_BACK, PSWIZB_NEXT and PSWIZB_FINISH.
    void SetWizardButtons(unsigned buttons);
    unsigned WizardButtons() const { return m_nButtons; }

    int nextId() const override;
    bool isComplete() const override;

private:
    CButtonCaptions m_captions;
    unsigned m_nButtons = PSWIZB_BACK | PSWIZB_NEXT;
};

class CWizardSheet : public QWizard
{

public:
    // `position` (left, top) is kept by the caller, usually per wizard kind; null keeps none.
    CWizardSheet(const QString& caption, CPoint* position, QWidget* parent = nullptr);
    ~CWizardSheet() override;

    int AddPage(CWizardPage* page);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int ActiveIndex() const;
    CWizardPage* ActivePage() const;
    // -1 is the active page; moves to the page after (before) it, nothing past the ends.
    int NextPage(int index);
    int PrevPage(int index);
    // The page Next goes to from `active`; a derived wizard may pass pages over.
    virtual std::optional<int> NextTarget(int active) const;
    void EndWizard(int result);
    // Modeless: hidden and closed; modal: the dialog ends with Rejected.
    virtual void CancelWizard();
    // The Cancel button (and Escape): a derived wizard may stop its work first.
    virtual void OnCancelWizard() { CancelWizard(); }
    // Back to a page visited before, without activating the pages passed over on the way; one
    // page back when the page was not visited.
    void BackTo(int id);
    // Modeless: shown and left running; with `deleteSelf`, or the delete-pages-and-self flag,
    // the sheet goes when it closes.
    void RunModeless(bool deleteSelf);
    bool IsModeless() const { return m_bModeless; }
    // The pages always go with the sheet; the flag makes a modeless sheet delete itself too.
    void SetDeletePagesAndSelf(bool on) { m_bDeletePagesAndSelf = on; }
    bool DeletesPagesAndSelf() const { return m_bDeletePagesAndSelf; }

    // The project the wizard works on: setting the same root again changes nothing; the sheet
    // holds a reference until it goes or another root is set.
    void SetProject(IProject* project);
    com::ComPtr<IProject> GetProject() const { return m_spProject; }
    // The project's document (not owned), set by a derived wizard or the project page.
    void SetProjectDoc(CDocument* document) { m_pProjectDoc = document; }
    CDocument* GetProjectDoc() const { return m_pProjectDoc; }

    // Where a remembered position off the primary screen, or Shift held, leaves the sheet.
    bool PlacedAtRemembered() const { return m_bPlacedAtRemembered; }

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnPageChanged(int id);

    std::vector<CWizardPage*> m_pages;
    CRememberedPlace m_place;
    CWizardPage* m_pActive = nullptr;
    com::ComPtr<IProject> m_spProject;
    CDocument* m_pProjectDoc = nullptr;
    bool m_bDeletePagesAndSelf = false;
    bool m_bModeless = false;
    bool m_bPlacedAtRemembered = false;
};

// A page of three texts; the first page offers Next alone, the last Finish alone.
class CWizardWarning : public CWizardPage
{

public:
    CWizardWarning(const QString& text1, const QString& text2, const QString& text3,
                   QWidget* parent = nullptr);
    void OnSetActive() override;

    bool m_bFirstPage = false;
    bool m_bLastPage = false;
};
