#pragma once

// The modal property sheet of one output of a profile: tabbed pages over the shared
// CBoxCfgPropShtModel. A page is made when it is first shown; OK and Apply let every page made
// so far apply in order, and the first that refuses keeps the sheet open on it.
#include "device/BoxCfgPropSht.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class CBoxCfgPropSht;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;

class CBoxCfgPropPage : public QWidget
{
public:
    explicit CBoxCfgPropPage(const QString& title, QWidget* parent = nullptr);

    const QString& Title() const { return m_strTitle; }
    CBoxCfgPropSht* Sheet() const { return m_pSheet; }
    CBoxCfgPropShtModel& SheetModel() const;
    bool IsInitialised() const { return m_bInitialised; }

    // Made: the first time the page is shown.
    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    // False keeps the user on the page.
    virtual bool OnKillActive() { return true; }
    // False refuses OK or Apply and keeps the sheet open on this page.
    virtual bool OnApply() { return true; }
    // Enables the sheet's Apply.
    void SetModified(bool changed = true);

private:
    friend class CBoxCfgPropSht;
    void Initialise();

    QString m_strTitle;
    CBoxCfgPropSht* m_pSheet = nullptr;
    bool m_bInitialised = false;
};

class CBoxCfgPropSht : public QDialog
{
public:
    static constexpr UINT IDS_FILTER_PROPERTIES = 389;

    explicit CBoxCfgPropSht(const QString& title, QWidget* parent = nullptr);
    ~CBoxCfgPropSht() override;

    CBoxCfgPropShtModel& Model() { return m_model; }

    // With page set 1: "Main Filter", then on every device but hardware version 14 the others.
    void AddPages();
    // The sheet takes the page; it returns the page's index.
    int AddPage(CBoxCfgPropPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CBoxCfgPropPage* GetPage(int index) const;
    int GetActiveIndex() const;
    CBoxCfgPropPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
    // Switches without asking the page that is left.
    void SetActivePage(CBoxCfgPropPage* page);
    void SetActivePage(int index);

    // What OK and Apply do; false when a page refused.
    bool ApplyPages();
    void SetModified(bool changed);
    bool IsApplyEnabled() const;
    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* ApplyButton() const;

    // OK: closes only when every page applied.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTabChanged(int index);
    void Activate(int index);

    CBoxCfgPropShtModel m_model;
    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::vector<CBoxCfgPropPage*> m_pages;
    int m_nActive = -1;
    bool m_bSwitching = false;
};

// What the configuration diagram hands over when it opens an output.
struct BoxCfgPropShtInputs
{
    int configKind = 0;
    IBoxCfgSpkr* output = nullptr;
    IProject* root = nullptr;
    float sampleRate = 48000.0f;
    float firmwareTarget = 0.0f;
    CBoxInfo cachedInfo;
    CBoxInfo targetInfo;
    float xoverMinFreq = 20.0f;
    IBoxCfgSpkr* further[3] = {nullptr, nullptr, nullptr};
};

// The sheet for one output, titled, with its pages added, ready to run modally.
std::unique_ptr<CBoxCfgPropSht> MakeBoxCfgPropSht(const BoxCfgPropShtInputs& inputs,
                                                  QWidget* parent = nullptr);
