/*
 * Runs a modal, tabbed property dialog whose pages are filled only when first shown. A tab change
 * asks the page being left for permission, then initialises and activates the new one. OK and
 * Apply both go through ApplyPages, which stops at the first page that refuses. Tab changes made
 * by the code itself are masked by m_bSwitching, so that they do not come back as user clicks.
 */
#include "device/ui/BoxCfgPropSht.h"

#include "device/ui/BoxCfgPropAlign.h"
#include "device/ui/BoxCfgPropFilter.h"
#include "device/ui/BoxCfgPropLmtFilters.h"
#include "device/ui/BoxCfgPropTweaks.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CBoxCfgPropPage::CBoxCfgPropPage(const QString& title, QWidget* parent)
    : QWidget(parent), m_strTitle(title)
{
}

// Valid only once AddPage has set m_pSheet; SetModified, by contrast, tolerates a page without a
// sheet.
CBoxCfgPropShtModel& CBoxCfgPropPage::SheetModel() const
{
    return m_pSheet->Model();
}

void CBoxCfgPropPage::SetModified(bool changed)
{
    if (m_pSheet)
        m_pSheet->SetModified(changed);
}

void CBoxCfgPropPage::Initialise()
{
    if (m_bInitialised)
        return;
    // Set before the call, so a nested Initialise() from within OnInitDialog() does not build the
    // page twice.
    m_bInitialised = true;
    OnInitDialog();
}

CBoxCfgPropSht::CBoxCfgPropSht(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    m_tabs = new QTabWidget(this);
    m_buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    ApplyButton()->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CBoxCfgPropSht::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ApplyButton(), &QPushButton::clicked, this, [this] {
        // The button stays enabled when a page refuses, so the user can correct the input and
        // apply again.
        if (ApplyPages())
            SetModified(false);
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

CBoxCfgPropSht::~CBoxCfgPropSht() = default;

void CBoxCfgPropSht::AddPages()
{
    if (m_model.m_nPageSet != 1)
        return;
    AddPage(new CBoxCfgPropFilter);
    // A box with only the main filter gets the filter page alone; otherwise there are four tabs.
    if (!m_model.HasOnlyMainFilter()) {
        AddPage(new CBoxCfgPropLmtFilters);
        AddPage(new CBoxCfgPropAlign);
        AddPage(new CBoxCfgPropTweaks);
    }
}

int CBoxCfgPropSht::AddPage(CBoxCfgPropPage* page)
{
    page->m_pSheet = this;
    m_pages.push_back(page);
    // QTabWidget makes the first added tab current and emits currentChanged; the flag keeps that
    // from initialising a page before the dialog is shown.
    m_bSwitching = true;
    m_tabs->addTab(page, page->Title());
    m_bSwitching = false;
    return static_cast<int>(m_pages.size()) - 1;
}

CBoxCfgPropPage* CBoxCfgPropSht::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)]
                                                : nullptr;
}

int CBoxCfgPropSht::GetActiveIndex() const
{
    // Before the first activation m_nActive is negative, so the first page is reported, or -1 when
    // there are no pages.
    return m_nActive >= 0 ? m_nActive : (m_pages.empty() ? -1 : 0);
}

void CBoxCfgPropSht::Activate(int index)
{
    CBoxCfgPropPage* page = GetPage(index);
    if (!page)
        return;
    m_nActive = index;
    page->Initialise();
    page->OnSetActive();
}

void CBoxCfgPropSht::SetActivePage(int index)
{
    if (!GetPage(index))
        return;
    m_bSwitching = true;
    m_tabs->setCurrentIndex(index);
    m_bSwitching = false;
    // The masked signal did not activate the page, so it is done here. OnKillActive is not asked
    // on this path.
    if (index != m_nActive)
        Activate(index);
}

void CBoxCfgPropSht::SetActivePage(CBoxCfgPropPage* page)
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)] == page)
            SetActivePage(i);
}

void CBoxCfgPropSht::OnTabChanged(int index)
{
    if (m_bSwitching || index == m_nActive)
        return;
    CBoxCfgPropPage* leaving = GetPage(m_nActive);
    // The tab widget has already switched when the signal arrives, so a refusal is answered by
    // switching it back with the signal masked.
    if (leaving && !leaving->OnKillActive()) {
        m_bSwitching = true;
        m_tabs->setCurrentIndex(m_nActive);
        m_bSwitching = false;
        return;
    }
    Activate(index);
}

void CBoxCfgPropSht::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first showing activates a page; later ones find m_nActive set.
    if (m_nActive < 0 && !m_pages.empty())
        Activate(m_tabs->currentIndex() >= 0 ? m_tabs->currentIndex() : 0);
}

bool CBoxCfgPropSht::ApplyPages()
{
    for (CBoxCfgPropPage* page : m_pages) {
        // A page that was never opened has no controls to read, so it is skipped. Pages ahead of a
        // refusing one have already been applied by then.
        if (!page->IsInitialised())
            continue;
        if (!page->OnApply()) {
            SetActivePage(page);
            return false;
        }
    }
    return true;
}

void CBoxCfgPropSht::accept()
{
    if (ApplyPages())
        QDialog::accept();
}

QPushButton* CBoxCfgPropSht::ApplyButton() const
{
    return m_buttons->button(QDialogButtonBox::Apply);
}

void CBoxCfgPropSht::SetModified(bool changed)
{
    ApplyButton()->setEnabled(changed);
}

bool CBoxCfgPropSht::IsApplyEnabled() const
{
    return ApplyButton()->isEnabled();
}

std::unique_ptr<CBoxCfgPropSht> MakeBoxCfgPropSht(const BoxCfgPropShtInputs& inputs,
                                                  QWidget* parent)
{
    auto sheet = std::make_unique<CBoxCfgPropSht>(
        QString::fromStdString(BoxCfgPropShtTitle(inputs.output)), parent);
    CBoxCfgPropShtModel& model = sheet->Model();
    model.m_nPageSet = 1;
    model.SetConfigKind(inputs.configKind);
    model.SetOutput(inputs.output);
    model.SetRoot(inputs.root);
    model.SetSampleRate(inputs.sampleRate);
    model.SetFirmwareTarget(inputs.firmwareTarget);
    model.SetCachedBoxInfo(inputs.cachedInfo);
    model.SetTargetBoxInfo(inputs.targetInfo);
    model.SetXoverMinFreq(inputs.xoverMinFreq);
    model.SetFurtherOutputs(inputs.further[0], inputs.further[1], inputs.further[2]);
    // The model is filled first, because AddPages reads the page set and HasOnlyMainFilter() from
    // it.
    sheet->AddPages();
    return sheet;
}
