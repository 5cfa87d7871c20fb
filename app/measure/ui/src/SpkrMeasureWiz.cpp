/*
 * Builds the wizard sheet that leads through a loudspeaker measurement and decides how it opens,
 * moves between pages and closes. Page order and measurement state come from CSpkrMeasureWizModel;
 * the sheet turns the model's targets into page changes. AddPages must run before the sheet is
 * shown, and it takes a registered factory's page ahead of the built-in one. A 500 ms timer polls
 * the link and passes changes on to the pages. The destructor saves settings, stops a running
 * process and removes what was never measured.
 */
#include "measure/ui/SpkrMeasureWiz.h"

#include "measure/ui/ImportWiz.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizMeas.h"
#include "measure/ui/SpkrMeasureWizRes.h"

#include "device/IOManagerBar.h"
#include "link/BoxInfo.h"
#include "shell/SubDocument.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/ViewerWiz.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr char kSpkrMeasureFinishText[] =
    "The measurement of the current loudspeaker has completed.  To continue measuring speakers "
    "with the same measurement setup press [More]. To exit the wizard press [Finish].";

std::map<SpkrMeasurePage, CSpkrMeasureWiz::PageFactory>& Factories()
{
    // Built on first call, so a factory can be registered during static initialisation of another
    // source file, whatever order those files start in.
    static std::map<SpkrMeasurePage, CSpkrMeasureWiz::PageFactory> factories;
    return factories;
}

// A page whose own window another part of the program gives; until then it only says what
// it is for.
CWizardPage* PlainPage(const char* title)
{
    auto* page = new CSpkrMeasurePage;
    page->setTitle(title);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    return page;
}

} // namespace

CSpkrMeasureWiz* CSpkrMeasurePage::MeasureSheet() const
{
    // Null when the page has no sheet yet or sits in a sheet of another type.
    return dynamic_cast<CSpkrMeasureWiz*>(Sheet());
}

// Adds no pages: AddPages has to follow, once the object is complete, because page factories and
// page constructors are handed the sheet itself.
CSpkrMeasureWiz::CSpkrMeasureWiz(ISpkrMeasureHost& host, ISubDocument* cfgDoc, CPoint* position,
                                 QWidget* parent)
    : CViewerWizShtBase(kSpkrMeasureWizCaption, position, parent),
      CSpkrMeasureWizModel(host, cfgDoc)
{
    setMinimumSize(620, 500);
    m_bSignalInterrupted = 0;
    m_bLinkUp = 0;
    m_linkTimer.setInterval(500);
    connect(&m_linkTimer, &QTimer::timeout, this, [this] { OnLinkTimer(); });
    m_linkTimer.start();
    // Back follows the sheet's flow rather than the pages visited.
    if (QAbstractButton* back = button(QWizard::BackButton)) {
        // Drops QWizard's own handling of the click. Left connected, it would step back through
        // the visited pages in addition to GoBack.
        disconnect(back, &QAbstractButton::clicked, this, nullptr);
        connect(back, &QAbstractButton::clicked, this, [this] { GoBack(); });
    }
    // Takes up the current project at each page change, but keeps the last one when GetProject
    // gives null.
    connect(this, &QWizard::currentIdChanged, this, [this](int) {
        if (const com::ComPtr<IProject> project = GetProject())
            m_pProject = project;
    });
}

// The order matters: polling stops first, and a running process is cancelled before its unmeasured
// results are removed. Saving settings has its own try block, so a failure there still lets the
// process be cancelled and the input source restored.
CSpkrMeasureWiz::~CSpkrMeasureWiz()
{
    m_linkTimer.stop();
    try {
        RememberSettings();
    } catch (...) {
    }
    try {
        if (m_pProcess && m_pProcess->IsRunning())
            m_pProcess->Cancel();
        IIOManagerBar& bar = Host().Bar();
        bar.RestoreInputSource();
        bar.EnableControls(1);
    } catch (...) {
    }
    // What a failed or cancelled run added leaves the project and its views.
    for (const com::ComPtr<IUnknown>& collection : RemoveUnmeasured())
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get()) {
            // Wraps the collection as the hint object and has to live until UpdateAllViews
            // returns, since the views get its address.
            const CInterface named{collection.Get()};
            workspace->UpdateAllViews(nullptr, HINT_COLLECTION_CHANGED, &named);
        }
    if (m_bOwnsCfgDoc)
        delete m_pCfgDoc;
}

void CSpkrMeasureWiz::SetPageFactory(SpkrMeasurePage page, PageFactory factory)
{
    // An empty factory removes the entry, which brings back the built-in page. Only sheets whose
    // AddPages runs later notice the change.
    if (factory)
        Factories()[page] = std::move(factory);
    else
        Factories().erase(page);
}

void CSpkrMeasureWiz::AddPages()
{
    // Indexed by SpkrMeasurePage, so a new page value needs its title at the same position. Only
    // pages that reach PlainPage use these.
    static const char* const kTitles[] = {"Project",
                                          "Speaker",
                                          "Viewer",
                                          "Connection",
                                          "Measurement Parameters",
                                          "Frequency Limits",
                                          "Serial Number",
                                          "Configuration",
                                          "Level",
                                          "Measure",
                                          "Results",
                                          "Finish"};
    for (int index = 0; index < kSpkrMeasurePageCount; ++index) {
        const auto page = static_cast<SpkrMeasurePage>(index);
        const auto found = Factories().find(page);
        // A factory may decline by returning null; the switch then makes the page as if none were
        // registered.
        CWizardPage* made = found != Factories().end() ? found->second(*this) : nullptr;
        if (made == nullptr) {
            switch (page) {
            case kPageViewerFinish:
                made = new CViewerWizFnsh(true);
                break;
            case kPageWarning:
                made = new CWizardWarning(kNoLinkWarning, kNoLinkAdvice, QString());
                break;
            case kPageLevel:
                made = new CSpkrMeasureWizLev(*this);
                break;
            case kPageMeasure:
                made = new CSpkrMeasureWizMeas(*this);
                break;
            case kPageResults:
                made = new CSpkrMeasureWizRes(*this);
                break;
            case kPageFinish:
                // The page is built before anything has been measured, so it gets the addresses of
                // the sheet's fields and not their present values.
                made = new CSpkrMeasureWizFnsh(&m_strLastName, &m_Stored, kSpkrMeasureFinishText);
                break;
            default:
                made = PlainPage(kTitles[index]);
                break;
            }
        }
        // Pages go in by enum order, because the navigation compares the active page with
        // SpkrMeasurePage values.
        AddPage(made);
    }
}

std::optional<int> CSpkrMeasureWiz::NextTarget(int active) const
{
    // Loading earlier measurements ends on the viewer choice: it offers Finish, never Next.
    if (active == kPageViewerFinish)
        return std::nullopt;
    // The model marks "no next page" with a negative number, which becomes an empty optional here.
    const int target = CSpkrMeasureWizModel::NextTarget(active);
    if (target < 0)
        return std::nullopt;
    return target;
}

void CSpkrMeasureWiz::GoBack()
{
    // A CSpkrMeasurePage may refuse by returning false and the sheet then stays put. Pages of
    // other types are not asked.
    if (auto* page = dynamic_cast<CSpkrMeasurePage*>(ActivePage()))
        if (!page->OnWizardBack())
            return;
    BackTo(PrevTarget(currentId()));
}

// A failure while resetting the process is swallowed so that the sheet still closes. For a
// modeless sheet the timer keeps running until the destructor stops it.
void CSpkrMeasureWiz::CancelWizard()
{
    try {
        ResetProcess();
    } catch (...) {
    }
    if (!IsModeless())
        m_linkTimer.stop();
    CViewerWizShtBase::CancelWizard();
}

void CSpkrMeasureWiz::QuietMeasurementPrompt()
{
    // Keeps OnLinkTimer from running while the prompt is handled; polling then resumes with a full
    // interval.
    m_linkTimer.stop();
    CSpkrMeasureWizModel::QuietMeasurementPrompt();
    m_linkTimer.start();
}

void CSpkrMeasureWiz::OnLinkTimer()
{
    if (!PollLink())
        return;
    // Tells inactive pages too, so that a page visited later already reflects the link. Nothing is
    // sent unless PollLink returns true.
    for (int index = 0; index < PageCount(); ++index)
        if (auto* page = dynamic_cast<CSpkrMeasurePage*>(QWizard::page(index)))
            page->OnLinkChange();
}

CSpkrMeasureWiz* CSpkrMeasureWiz::OpenSheet()
{
    return dynamic_cast<CSpkrMeasureWiz*>(CSpkrMeasureWizModel::Open());
}

// At most one sheet is opened this way: a second call returns the open one and ignores its
// arguments. Returns null when the box has no measuring hardware or the microphone check fails, so
// callers must test the result.
CSpkrMeasureWiz* LaunchSpkrMeasureWiz(ISpkrMeasureHost& host, ISubDocument* cfgDoc,
                                      CPoint* position, QWidget* parent)
{
    if (CSpkrMeasureWiz* open = CSpkrMeasureWiz::OpenSheet())
        return open;
    if (host.CachedBoxInfo().GetHardwareVersion() == kNoMeasureHardware ||
        !host.CheckMicrophoneInstalled())
        return nullptr;
    // Override cursors stack, so this call needs exactly one matching restore, made before the
    // sheet is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* sheet = new CSpkrMeasureWiz(host, cfgDoc, position, parent);
    sheet->AddPages();
    QApplication::restoreOverrideCursor();
    sheet->RunModeless(true);
    return sheet;
}

bool CanLaunchSpkrMeasureWiz(ISpkrMeasureHost& host)
{
    return CSpkrMeasureWizModel::CanLaunch(host);
}

bool IsSpkrMeasureWizOpen()
{
    return CSpkrMeasureWiz::OpenSheet() != nullptr;
}

// Returns false when no sheet was open, and otherwise ends it as rejected.
bool CancelSpkrMeasureWiz()
{
    CSpkrMeasureWiz* sheet = CSpkrMeasureWiz::OpenSheet();
    if (sheet == nullptr)
        return false;
    sheet->EndWizard(QDialog::Rejected);
    return true;
}
