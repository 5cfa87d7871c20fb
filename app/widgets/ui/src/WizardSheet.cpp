/*
 * Runs a QWizard whose pages are told when they become active or inactive and set the buttons
 * through a bit mask. Page ids double as positions in m_pages, so the current id finds the page
 * object directly. On a page change, OnPageChanged first lets the old page put the button captions
 * back, then activates the new one. CWizardNavigation works out the targets for forward and
 * backward moves, and the sheet carries them out with next() and back().
 */
#include "widgets/ui/WizardSheet.h"

#include "widgets/ui/ScreenPosition.h"
#include "shell/WizardEntryPoints.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Indexed by the CButtonCaptions::Button values 0 to 2, so the order here must match that enum.
constexpr QWizard::WizardButton kSavedButtons[] = {QWizard::BackButton, QWizard::NextButton,
                                                   QWizard::CancelButton};

// Every titled page of every wizard is headed alike: its title in bold in the sheet's header
// band, over its subtitle. A page without a subtitle gets a blank one; else the sheet would set
// its title apart, larger and without the band.
void UseHeaderBand(QWizardPage* page)
{
    if (page != nullptr && !page->title().isEmpty() && page->subTitle().isEmpty())
        page->setSubTitle(QStringLiteral(" "));
}

} // namespace

CWizardPage::CWizardPage(QWidget* parent) : QWizardPage(parent) {}

// Null while the page is in no wizard, or in one that is not a CWizardSheet.
CWizardSheet* CWizardPage::Sheet() const
{
    return dynamic_cast<CWizardSheet*>(wizard());
}

void CWizardPage::OnSetActive()
{
    // Captions are saved before the page changes any, so an override must call this base method
    // first, as CWizardWarning does.
    m_captions.Clear();
    if (QWizard* sheet = wizard())
        for (int i = 0; i < 3; ++i)
            m_captions.Save(static_cast<CButtonCaptions::Button>(i),
                            sheet->buttonText(kSavedButtons[i]).toStdString());
}

void CWizardPage::OnKillActive()
{
    if (QWizard* sheet = wizard())
        for (int i = 0; i < 3; ++i)
            if (const auto& caption = m_captions.Saved(static_cast<CButtonCaptions::Button>(i)))
                sheet->setButtonText(kSavedButtons[i], QString::fromStdString(*caption));
}

void CWizardPage::SetWizardButtons(unsigned buttons)
{
    m_nButtons = buttons;
    setFinalPage((buttons & PSWIZB_FINISH) != 0);
    // The mask is stored before this signal because QWizard answers it by calling isComplete,
    // which reads the mask. Back is set afterwards, since QWizard recomputes its buttons on the
    // signal and would undo an earlier setting. On page 0 Back stays disabled whatever the mask
    // says.
    emit completeChanged();
    if (QWizard* sheet = wizard())
        if (QAbstractButton* back = sheet->button(QWizard::BackButton))
            back->setEnabled((buttons & PSWIZB_BACK) != 0 && sheet->currentId() > 0);
}

int CWizardPage::nextId() const
{
    const CWizardSheet* sheet = Sheet();
    if (sheet == nullptr)
        return -1;
    // To QWizard, -1 means that no page follows.
    return sheet->NextTarget(sheet->ActiveIndex()).value_or(-1);
}

bool CWizardPage::isComplete() const
{
    // QWizard enables both Next and Finish by this answer, so either bit is enough; a mask with
    // only PSWIZB_BACK leaves both disabled.
    return (m_nButtons & (PSWIZB_NEXT | PSWIZB_FINISH)) != 0;
}

CWizardSheet::CWizardSheet(const QString& caption, CPoint* position, QWidget* parent)
    : QWizard(parent), m_place(position)
{
    setWindowTitle(caption);
    // The one look of every wizard's pages and headings.
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    setButtonText(QWizard::NextButton, kNextCaption);
    setButtonText(QWizard::BackButton, kBackCaption);
    setButtonText(QWizard::FinishButton, kFinishCaption);
    setButtonText(QWizard::CancelButton, kCancelCaption);
    connect(this, &QWizard::currentIdChanged, this, &CWizardSheet::OnPageChanged);
    // One more wizard is open while the sheet exists.
    AddWizardRef(false);
}

CWizardSheet::~CWizardSheet()
{
    AddWizardRef(true);
}

void CWizardSheet::SetProject(IProject* project)
{
    if (project == m_spProject.Get())
        return;
    m_spProject = project;
}

int CWizardSheet::AddPage(CWizardPage* page)
{
    // Taken before the page is appended: the first page gets 0, the second 1, matching their
    // places in m_pages.
    const int id = PageCount();
    UseHeaderBand(page);
    setPage(id, page);
    m_pages.push_back(page);
    return id;
}

int CWizardSheet::ActiveIndex() const
{
    return currentId();
}

CWizardPage* CWizardSheet::ActivePage() const
{
    const int index = currentId();
    return index >= 0 && index < PageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

std::optional<int> CWizardSheet::NextTarget(int active) const
{
    return CWizardNavigation::NextPage(-1, active, PageCount());
}

int CWizardSheet::NextPage(int index)
{
    if (const auto target = CWizardNavigation::NextPage(index, ActiveIndex(), PageCount()))
        while (currentId() < *target && currentId() >= 0 && currentPage()->isComplete())
            next();
    // Any move has been made by the loop above; -1 comes back with or without a target.
    return -1;
}

int CWizardSheet::PrevPage(int index)
{
    if (const auto target = CWizardNavigation::PrevPage(index, ActiveIndex(), PageCount()))
        while (currentId() > *target && visitedIds().size() > 1)
            back();
    return -1;
}

void CWizardSheet::EndWizard(int result)
{
    if (m_bModeless) {
        // Hidden first because QDialog turns the closing of a visible dialog into reject(), which
        // would run the cancel path. With WA_DeleteOnClose the deletion waits for the event loop,
        // so the result can still be set after close().
        hide();
        close();
        setResult(result);
        return;
    }
    done(result);
}

void CWizardSheet::CancelWizard()
{
    EndWizard(QDialog::Rejected);
}

void CWizardSheet::RunModeless(bool deleteSelf)
{
    m_bModeless = true;
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, deleteSelf || m_bDeletePagesAndSelf);
    show();
}

void CWizardSheet::reject()
{
    OnCancelWizard();
}

void CWizardSheet::closeEvent(QCloseEvent* event)
{
    QWizard::closeEvent(event);
}

void CWizardSheet::showEvent(QShowEvent* event)
{
    QWizard::showEvent(event);
    if (m_place.OnShow(*this))
        m_bPlacedAtRemembered = true;
}

void CWizardSheet::moveEvent(QMoveEvent* event)
{
    QWizard::moveEvent(event);
    m_place.OnMove(*this);
}

void CWizardSheet::OnPageChanged(int id)
{
    // The old page must restore its captions before the new one saves them; otherwise a caption
    // changed by the old page would be saved as the normal one and stay.
    if (m_pActive != nullptr)
        m_pActive->OnKillActive();
    m_pActive = id >= 0 && id < PageCount() ? m_pages[static_cast<std::size_t>(id)] : nullptr;
    if (m_pActive != nullptr) {
        m_pActive->OnSetActive();
        // The page may have named itself as it became active.
        UseHeaderBand(m_pActive);
    }
}

CWizardWarning::CWizardWarning(const QString& text1, const QString& text2, const QString& text3,
                               QWidget* parent)
    : CWizardPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    for (const QString& text : {text1, text2, text3}) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        // A hidden label takes no room in the layout, so empty texts leave no gap.
        label->setVisible(!text.isEmpty());
        layout->addWidget(label);
    }
    layout->addStretch();
}

void CWizardWarning::OnSetActive()
{
    CWizardPage::OnSetActive();
    SetWizardButtons(WarningPageButtons(m_bFirstPage, m_bLastPage));
}

void CWizardSheet::BackTo(int id)
{
    const QList<int> visited = visitedIds();
    const int at = static_cast<int>(visited.indexOf(id));
    if (id < 0 || at < 0) {
        back();
        return;
    }
    // With 0, 2, 5 and 7 visited and id 2, at is 1 and steps starts at 2: one silent back() to 5,
    // then the last one to 2 with signals on. OnPageChanged thus runs once, from the page left to
    // the target, and the pages between are not activated. An id that was not visited goes back a
    // single page.
    for (int steps = static_cast<int>(visited.size()) - 1 - at; steps > 1; --steps) {
        const QSignalBlocker quiet(this);
        back();
    }
    back();
}
