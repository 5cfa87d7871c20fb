/*
 * Runs the correction wizard for one speaker design, from entering the delay parameters to the
 * closing page. The launch function allows one wizard at a time, builds the sheet around an
 * adapter that stands between the design document and the wizard's rules, then creates the pages
 * and shows the sheet modeless. The parameter page hands its input to its model, which is built on
 * that adapter, and the progress page polls the sheet's model by timer. The sheet asks the same
 * model which page comes next. When the design's window is destroyed, the adapter drops the
 * document and the wizard is cancelled.
 */
#include "design/ui/CorrectionWiz.h"
#include "widgets/ui/WaitCursor.h"

#include "design/DesignRules.h"
#include "design/DesignSpkr.h"
#include "design/SpkrProcessLock.h"
#include "design/ui/DesignFrame.h"

#include "widgets/ui/ProgressDialog.h"
#include "link/BoxInfo.h"
#include "shell/MessageSink.h"
#include "shell/WorkerNotify.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor, so a sheet counts as open from its
// construction, before it has pages or is shown.
CCorrectionWiz* CCorrectionWiz::s_pOpen = nullptr;

namespace {

constexpr char kParamText[] =
    "To correct the group delay (GD) or phase response of the speakers, delay is added to "
    "certain frequencies.  The parameters for this process need to be entered below.";
constexpr char kPostErrorText[] =
    "One of the drivers was out of phase, and the filter has been designed to correct for it.  "
    "Please be aware that this has occured and check the calibrated results to verify correct "
    "operation.";
constexpr char kCrossoverErrorText[] =
    "The crossover parameters you have selected can not be realised. Please either increase the "
    "frequency or reduce the slope of the relevant point.  This is done in the Crossover tab.";

QLabel* WrappedLabel(const char* text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Uses the parameter model's own number format, so the edits show values in the form the model
// defines.
QString Shown(float value)
{
    return QString::fromStdString(CCorrectionWizParamModel::Shown(value));
}

} // namespace

// The speaker design document and its worker as the wizard's rules see them. The document may
// close while the wizard is open: from then on it reads as a design without a worker.
class CSpkrCorrectionWizDesign final : public ICorrectionWizDesign
{
public:
    // The target id is read while the document is surely alive. Later it tells whether the
    // document still exists without touching the pointer.
    CSpkrCorrectionWizDesign(CDesignSpkr& doc, CorrectionWizServices services)
        : m_pDoc(&doc), m_nTarget(doc.GetTargetId()), m_services(std::move(services))
    {
    }

    // The one way to the document: the pointer is given out only while its id is still registered,
    // so a destroyed document is not dereferenced. The answer can change between events, so
    // callers ask again each time and must accept null.
    CDesignSpkr* Doc() const
    {
        return m_pDoc && GetCommandTargetMap().IsRegistered(m_nTarget) ? m_pDoc : nullptr;
    }
    void Forget() { m_pDoc = nullptr; }

    // Without a document the mode reads as -1, while the other numeric getters fall back to 0.
    int GetMode() const override { return Doc() ? static_cast<int>(Doc()->GetMode()) : -1; }
    int GetSampleRate() const override
    {
        return Doc() ? static_cast<int>(Doc()->Params().GetSampleRate()) : 0;
    }
    float GetMaxCrossoverDelay(int k) const override
    {
        return Doc() ? Doc()->GetMaxCrossoverDelay(k) : 0.0f;
    }
    float GetCrossoverPointDelay(int k) const override
    {
        return Doc() ? Doc()->GetCrossoverPointDelay(k) : 0.0f;
    }
    // This limit comes from the cached device description and not from the design, so it still
    // answers after the document has gone. With no callback set, or no cached device, it is 0.
    int GetMaxFilterDelay(int sampleRate) const override
    {
        const CBoxInfo* box = m_services.cachedBoxInfo ? m_services.cachedBoxInfo() : nullptr;
        return box ? box->MaxFilterDelay(sampleRate, 0) : 0;
    }

    float GetMaxDelay() const override { return Doc() ? Doc()->Params().GetMaxDelay() : 0.0f; }
    float GetGDTol() const override { return Doc() ? Doc()->Params().GetGDTol() : 0.0f; }
    float GetMagTol() const override { return Doc() ? Doc()->Params().GetMagTol() : 0.0f; }
    long GetStepResponseCorr() const override
    {
        return Doc() ? Doc()->Params().GetStepResponseCorr() : 0;
    }
    float GetGDRangeMin() const override { return Doc() ? Doc()->Params().GetGDRangeMin() : 0.0f; }
    void SetGDTol(float value) override
    {
        Params([&](auto& p) { p.SetGDTol(value); });
    }
    void SetMagTol(float value) override
    {
        Params([&](auto& p) { p.SetMagTol(value); });
    }
    void SetMaxDelay(float value) override
    {
        Params([&](auto& p) { p.SetMaxDelay(value); });
    }
    void SetOptMethod(long method) override
    {
        Params([&](auto& p) { p.SetOptMethod(static_cast<LONG>(method)); });
    }
    void SetStepResponseCorr(long value) override
    {
        Params([&](auto& p) { p.SetStepResponseCorr(static_cast<LONG>(value)); });
    }
    void SetGDRangeMin(float value) override
    {
        Params([&](auto& p) { p.SetGDRangeMin(value); });
    }

    int GetCorrectionSetCount() const override
    {
        return Doc() ? Doc()->GetCorrectionList().GetCount() : 0;
    }
    bool GetReuseLastSet() const override { return Doc() && Doc()->GetReuseLastSet(); }
    void SetReuseLastSet(bool reuse) override
    {
        if (CDesignSpkr* doc = Doc())
            doc->SetReuseLastSet(reuse);
    }
    // An empty result has two causes: the document is gone, or finding a name threw. The clear
    // matters because the name may have been partly written before the exception.
    std::string GetNewSetName() override
    {
        std::string name;
        try {
            if (CDesignSpkr* doc = Doc())
                doc->GetNewSetName(name);
        } catch (...) {
            // An empty pending name makes the stored set take the next free name itself.
            name.clear();
        }
        return name;
    }
    void SetPendingSetName(const std::string& name) override
    {
        if (CDesignSpkr* doc = Doc())
            doc->SetPendingSetName(name);
    }

    void StartCalculation() override
    {
        if (CDesignSpkr* doc = Doc())
            doc->StartCalculation();
    }
    void ShowCrossoverTab() override
    {
        if (CDesignSpkr* doc = Doc())
            if (CDesignFrame* frame = DesignFrameOf(*doc))
                frame->ActivateTabOfKind(design_rules::kCrossovers);
    }

    // The document's worker as it is now: a reload may have given it a new one.
    bool IsWorkerRunning() const override { return Worker() && Worker()->IsRunning(); }
    bool IsWorkerBusy() const override { return Worker() && Worker()->IsBusy(); }
    int GetWorkerStatus() const override { return Worker() ? Worker()->GetStatus() : 0; }
    // The process lock is held over both the lookup of the worker and the read of its flag. The
    // limit warning below follows the same pattern.
    int GetPartialFlag() const override
    {
        CSpkrProcessLockScope lock;
        return Worker() ? Worker()->GetPartialFlag() : 0;
    }
    int GetLimitWarning() const override
    {
        CSpkrProcessLockScope lock;
        return Worker() ? Worker()->GetLimitWarning() : 0;
    }
    void CancelWorker() override
    {
        if (CDesignSpkrProcess* worker = Worker())
            worker->Cancel();
    }

private:
    // Looked up afresh on each call and not stored, since a kept pointer would outlive a worker
    // that the document has replaced.
    CDesignSpkrProcess* Worker() const { return Doc() ? Doc()->GetWorker() : nullptr; }
    // Runs a setter on the document's parameters, or drops the value silently when the document
    // has gone. The setters above pass a generic lambda, so the parameter type need not be named.
    template <class F> void Params(F set)
    {
        if (CDesignSpkr* doc = Doc())
            set(doc->Params());
    }

    CDesignSpkr* m_pDoc;
    CommandTargetId m_nTarget;
    CorrectionWizServices m_services;
};

// The adapter is made here but the model only in CreatePages, so until then the methods that use
// the model must cope with a null one. The frame's signal is tied to this sheet as its context
// object, so Qt drops the connection if the wizard is destroyed first.
CCorrectionWiz::CCorrectionWiz(CDesignSpkr& design, CorrectionWizServices services, QWidget* parent)
    : CWizardSheet(kCorrectionWizCaption, nullptr, parent),
      m_pDesign(std::make_unique<CSpkrCorrectionWizDesign>(design, std::move(services)))
{
    s_pOpen = this;
    // The design's window going takes the wizard with it.
    if (CDesignFrame* frame = DesignFrameOf(design))
        connect(frame, &QObject::destroyed, this, [this] { OnDesignGone(); });
}

CCorrectionWiz::~CCorrectionWiz()
{
    // Clears the entry only if it is this sheet's own, so the end of one sheet cannot unregister
    // another.
    if (s_pOpen == this)
        s_pOpen = nullptr;
}

// The model decides between two shapes of wizard: a single page saying that the crossover cannot
// be realised, or the run of parameters, progress and phase notice. Page numbers follow the order
// of the AddPage calls and NextTarget hands such a number to the model, so a page added or moved
// here has to agree with the model's numbering.
void CCorrectionWiz::CreatePages()
{
    m_pModel = std::make_unique<CCorrectionWizModel>(*m_pDesign);
    if (m_pModel->IsCrossoverErrorOnly()) {
        AddPage(new CCorrectionWizError);
    } else {
        AddPage(new CCorrectionWizParam(*m_pDesign));
        AddPage(new CCorrectionWizProgress(*m_pModel));
        AddPage(new CCorrectionWizPostError);
    }
    // The sheet is made with a plain new and the launcher keeps no owner for it, so the sheet has
    // to delete itself and its pages.
    SetDeletePagesAndSelf(true);
}

std::optional<int> CCorrectionWiz::NextTarget(int active) const
{
    return m_pModel ? m_pModel->NextTarget(active) : std::nullopt;
}

// The model belongs to the sheet, so it is told first, while the sheet is surely whole. The base
// call that ends the sheet comes last.
void CCorrectionWiz::CancelWizard()
{
    if (m_pModel)
        m_pModel->Cancel();
    CWizardSheet::CancelWizard();
}

CDesignSpkr* CCorrectionWiz::GetDesign() const
{
    return m_pDesign->Doc();
}

// The order matters. Forgetting the document first makes whatever follows see a design without a
// worker, so the cancel has no worker to reach. The progress page is then made to stop its timer
// before the sheet is ended, so that no tick arrives in between.
void CCorrectionWiz::OnDesignGone()
{
    m_pDesign->Forget();
    if (auto* progress = dynamic_cast<CCorrectionWizProgress*>(ActivePage()))
        progress->OnKillActive();
    CancelWizard();
}

// The page has a model of its own on the design adapter, separate from the sheet's model. Nothing
// is read from the design yet; the edits stay empty until the page is first activated.
CCorrectionWizParam::CCorrectionWizParam(ICorrectionWizDesign& design, QWidget* parent)
    : CCorrectionWizPage(parent), m_model(design), m_pMaxDelay(new QLineEdit(this)),
      m_pGDTol(new QLineEdit(this)), m_pMagTol(new QLineEdit(this)),
      m_pStepResponse(new QCheckBox("Step response correction", this)),
      m_pOverwrite(new QRadioButton("Overwrite previous correction set", this)),
      m_pNewSet(new QRadioButton("Create a new correction set:", this)),
      m_pChoice(new QButtonGroup(this)), m_pSetName(new QLineEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(kParamText, this));

    auto* params = new QGroupBox("Group delay calibration parameters", this);
    auto* grid = new QGridLayout(params);
    const struct
    {
        const char* label;
        QLineEdit* edit;
        const char* unit;
    } rows[] = {{"Max Delay", m_pMaxDelay, "ms"},
                {"Group delay tolerance", m_pGDTol, "ms"},
                {"Magnitude tolerance", m_pMagTol, "dB"}};
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(r.label, params), row, 0);
        r.edit->setMaximumWidth(90);
        grid->addWidget(r.edit, row, 1);
        grid->addWidget(new QLabel(r.unit, params), row, 2);
        ++row;
    }
    // The loop leaves row at 3 after filling rows 0 to 2, so the check box goes below the edits
    // and spans their three columns. Column 3 holds nothing and takes the spare width, which keeps
    // the units next to their edits.
    grid->addWidget(m_pStepResponse, row, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    layout->addWidget(params);

    auto* set = new QGroupBox("Name of the new correction set", this);
    auto* setLayout = new QGridLayout(set);
    // The button ids are the model's own choice values, so checkedId can be passed to Choose
    // without translation.
    m_pChoice->addButton(m_pOverwrite, CCorrectionWizParamModel::kOverwrite);
    m_pChoice->addButton(m_pNewSet, CCorrectionWizParamModel::kNewSet);
    setLayout->addWidget(m_pOverwrite, 0, 0, 1, 2);
    setLayout->addWidget(m_pNewSet, 1, 0);
    setLayout->addWidget(m_pSetName, 1, 1);
    setLayout->setColumnStretch(1, 1);
    layout->addWidget(set);
    layout->addStretch(1);
    // idClicked is sent for clicks and not for setChecked, so selecting the initial button in
    // OnSetActive does not run OnChoice.
    connect(m_pChoice, &QButtonGroup::idClicked, this, [this] { OnChoice(); });
}

// The parameter fields are filled from the model on the first activation only, so coming back to
// the page keeps what was typed. The set name and its enabled state are taken from the model each
// time, after Activate has run.
void CCorrectionWizParam::OnSetActive()
{
    CCorrectionWizPage::OnSetActive();
    if (!m_bInitialised) {
        m_bInitialised = true;
        m_model.Init();
        m_pMaxDelay->setText(Shown(m_model.MaxDelay()));
        m_pGDTol->setText(Shown(m_model.GDTol()));
        m_pMagTol->setText(Shown(m_model.MagTol()));
        m_pStepResponse->setChecked(m_model.StepResponseCorr() != 0);
        m_pOverwrite->setEnabled(m_model.CanOverwrite());
        (m_model.Choice() == CCorrectionWizParamModel::kOverwrite ? m_pOverwrite : m_pNewSet)
            ->setChecked(true);
    }
    m_model.Activate();
    m_pSetName->setText(QString::fromStdString(m_model.SetName()));
    m_pSetName->setEnabled(m_model.IsSetNameEnabled());
    SetWizardButtons(PSWIZB_NEXT);
}

void CCorrectionWizParam::OnChoice()
{
    m_model.Choose(m_pChoice->checkedId());
    m_pSetName->setEnabled(m_model.IsSetNameEnabled());
}

// Nothing is stored until all three numbers pass, and a failure keeps the wizard on this page with
// the faulty text selected for retyping.
bool CCorrectionWizParam::validatePage()
{
    const auto failure =
        m_model.Validate(m_pMaxDelay->text().toStdString(), m_pGDTol->text().toStdString(),
                         m_pMagTol->text().toStdString());
    if (failure) {
        AfxMessageBox(failure->message, MB_OK | MB_ICONWARNING);
        // The failure's field is an index into this array, so its order must match the order in
        // which the texts go to Validate. Field 1, for example, puts the focus in the group delay
        // tolerance.
        QLineEdit* edits[] = {m_pMaxDelay, m_pGDTol, m_pMagTol};
        QLineEdit* bad = edits[failure->field];
        bad->setFocus();
        bad->selectAll();
        return false;
    }
    // Store works from what the model holds, so the choice, the step response flag and the name
    // are handed over before it.
    m_model.Choose(m_pChoice->checkedId());
    m_model.SetStepResponseCorr(m_pStepResponse->isChecked() ? 1 : 0);
    m_model.SetSetName(m_pSetName->text().toStdString());
    m_model.Store();
    return true;
}

CCorrectionWizProgress::CCorrectionWizProgress(CCorrectionWizModel& sheet, QWidget* parent)
    : CCorrectionWizPage(parent), m_model(sheet), m_pBar(new QProgressBar(this))
{
    m_model.Init();
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < CCorrectionWizProgressModel::kStepLines; ++i) {
        m_lines.push_back(new CStepLine(m_model, i, this));
        layout->addWidget(m_lines.back());
    }
    layout->addStretch(1);
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    layout->addWidget(m_pBar);
    connect(&m_timer, &QTimer::timeout, this, &CCorrectionWizProgress::OnTimer);
}

// The model is activated before its buttons and position are read, so the page opens with the
// state of this run. The timer then drives the page until a tick asks for it to stop or the page
// is left.
void CCorrectionWizProgress::OnSetActive()
{
    CCorrectionWizPage::OnSetActive();
    m_model.Activate();
    SetWizardButtons(m_model.Buttons());
    m_pBar->setValue(m_model.Position());
    m_timer.start(CCorrectionWizProgressModel::kTimerMs);
    UpdateLines();
}

// The timer stops before the model is told, so no tick can reach a model that has been left.
// OnDesignGone also calls this directly when the design's window goes.
void CCorrectionWizProgress::OnKillActive()
{
    m_timer.stop();
    m_model.Leave();
    CCorrectionWizPage::OnKillActive();
}

// One poll: the model advances, then the page copies its state. The buttons are compared with
// their value before the tick and set only when they differ.
void CCorrectionWizProgress::OnTimer()
{
    const unsigned before = m_model.Buttons();
    const CCorrectionWizProgressModel::Tick tick = m_model.OnTimer();
    if (tick.stopTimer)
        m_timer.stop();
    m_pBar->setValue(m_model.Position());
    // An error rewrites the first line without a rise, so every line is drawn again.
    UpdateLines();
    if (m_model.Buttons() != before)
        SetWizardButtons(m_model.Buttons());
    // The message comes last because events still run while the box is open: the timer, the bar
    // and the buttons are settled by then.
    if (tick.failed)
        AfxMessageBox(kCorrectionWizError, MB_OK);
}

void CCorrectionWizProgress::UpdateLines()
{
    for (CStepLine* line : m_lines)
        line->update();
}

CCorrectionWizPostError::CCorrectionWizPostError(QWidget* parent) : CCorrectionWizPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(kPostErrorText, this));
    layout->addStretch(1);
}

void CCorrectionWizPostError::OnSetActive()
{
    CCorrectionWizPage::OnSetActive();
    SetWizardButtons(PSWIZB_FINISH);
}

CCorrectionWizError::CCorrectionWizError(QWidget* parent) : CCorrectionWizPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(kCrossoverErrorText, this));
    layout->addStretch(1);
}

void CCorrectionWizError::OnSetActive()
{
    CCorrectionWizPage::OnSetActive();
    SetWizardButtons(PSWIZB_FINISH);
}

// Finish brings the Crossover tab to the front, where the user can mend the setting the text
// complains of. It returns true whether or not a tab could be shown, so the wizard can always be
// closed.
bool CCorrectionWizError::validatePage()
{
    if (CCorrectionWiz* wiz = Wiz())
        wiz->Model().Design().ShowCrossoverTab();
    return true;
}

// Returns null when a wizard is already open. CreatePages has to come before RunModeless, as it
// makes both the model and the pages. The pointer returned is not an owner: the sheet deletes
// itself, so do not keep it beyond the wizard's life. The wait cursor lasts until the function
// returns.
CCorrectionWiz* LaunchCorrectionWiz(CDesignSpkr& design, CorrectionWizServices services,
                                    QWidget* parent)
{
    if (IsCorrectionWizOpen())
        return nullptr;
    CWaitCursor wait;
    auto* wizard = new CCorrectionWiz(design, std::move(services), parent);
    wizard->CreatePages();
    wizard->RunModeless(true);
    return wizard;
}

bool IsCorrectionWizOpen()
{
    return CCorrectionWiz::Open() != nullptr;
}

void CancelCorrectionWiz()
{
    if (CCorrectionWiz* wizard = CCorrectionWiz::Open())
        wizard->CancelWizard();
}
