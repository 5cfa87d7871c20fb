/*
 * Runs a wizard that measures loudspeakers in a room, as a Qt sheet derived both from a wizard
 * sheet class and from a model holding the measurement state. LaunchRoomWiz returns a sheet that
 * is already open, or runs the launch checks, builds one, adds its pages and shows it modeless.
 * Pages reach shared state such as the project, room, channels and profile through a reference to
 * the sheet: they fill their widgets from it in OnSetActive and hand entries back in validatePage.
 * The model chooses the next and previous page, while Back clicks go through GoBack so that a page
 * can clean up or refuse first. From the last page the user can return to the position page and
 * measure again.
 */
#include "measure/ui/RoomWiz.h"

#include "measure/RoomWizOldNewModel.h"
#include "measure/ui/StepLamps.h"

#include "device/BoxCfgDocModel.h"
#include "device/IOManagerBar.h"
#include "link/BoxInfo.h"
#include "shell/MessageSink.h"
#include "shell/SmallHelpers.h"
#include "workspace/ProjectDoc.h"
#include "workspace/ui/ViewerWiz.h"
#include "workspace/ui/WizardPrj.h"

#include "com/Bstr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each row holds two digits and the terminator, so a three-digit entry needs a wider array. The
// position in this list, not the number shown, is what travels as averagesIndex, and the clamp to
// 0..5 in CRoomWizParams must follow any change in length.
constexpr char kAveragesTexts[][3] = {"1", "3", "9", "18", "36", "60"};

QLabel* Paragraph(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Returns an empty string for a null item or a failed get_Name, so callers can put the result
// straight into a list or tree.
std::string NameOf(_Collectable* item)
{
    com::ComBstr name;
    if (item == nullptr || FAILED(item->get_Name(name.Put())))
        return {};
    return com::Utf8FromBstr(name.Get());
}

} // namespace

// A null concurrent pointer counts as on, as does any nonzero value. The pointer itself is kept
// and written through when the parameters page is validated, so the integer must outlive the
// sheet.
CRoomWiz::CRoomWiz(ISpkrMeasureHost& host, CBoxCfgDocModel* cfgDoc, int* concurrent,
                   CPoint* position, QWidget* parent)
    : CViewerWizShtBase(kRoomWizCaption, position, parent),
      CRoomWizModel(host, cfgDoc, concurrent == nullptr || *concurrent != 0),
      m_pConcurrentSetting(concurrent)
{
    setMinimumSize(620, 500);
    if (QAbstractButton* back = button(QWizard::BackButton)) {
        // QWizard connects this button to its own back slot. That link has to go first, or one
        // click would both step back through the page history and run GoBack.
        disconnect(back, &QAbstractButton::clicked, this, nullptr);
        connect(back, &QAbstractButton::clicked, this, [this] { GoBack(); });
    }
    // The project is replaced only when GetProject returns one, so a page change that yields null
    // keeps the project already held.
    connect(this, &QWizard::currentIdChanged, this, [this](int) {
        if (const com::ComPtr<IProject> project = GetProject())
            m_pProject = project;
    });
}

CRoomWiz::~CRoomWiz()
{
    // A running measurement is cancelled before the input source is restored and the controls are
    // enabled again. Exceptions are swallowed because one that leaves a destructor ends the
    // program.
    try {
        if (m_pProcess && m_pProcess->IsRunning())
            m_pProcess->Cancel();
        IIOManagerBar& bar = Host().Bar();
        bar.RestoreInputSource();
        bar.EnableControls(1);
    } catch (...) {
    }
}

// The cast gives null both when no wizard is open and when the registered model is not a CRoomWiz.
CRoomWiz* CRoomWiz::OpenSheet()
{
    return dynamic_cast<CRoomWiz*>(CRoomWizModel::OpenRoomWiz());
}

// Needs a fully built sheet, because page constructors already read from it: CRoomWizParams, for
// example, takes its starting values from ParamsStart and m_Settings.
void CRoomWiz::AddPages()
{
    AddPage(new CWizardPrj(kRoomWizWelcome, kRoomWizProjectPrompt));
    AddPage(new CRoomWizOldNew(*this));
    // Loaded room measurements go to the control panel's equaliser unless the user says not.
    AddPage(new CViewerWizFnsh(false));
    AddPage(new CWizardWarning(kNoLinkWarning, kNoLinkAdvice, QString()));
    AddPage(new CRoomWizParams(*this));
    AddPage(new CRoomWizSelect(*this));
    AddPage(new CRoomWizMap(*this));
    AddPage(new CRoomWizManualLev(*this));
    AddPage(new CRoomWizMeasure(*this));
    AddPage(new CRoomWizAccept(*this));
    AddPage(new CRoomWizPostHint(*this));
}

// Translates the model's answer for the sheet: a negative target becomes nullopt, meaning there is
// no next page.
std::optional<int> CRoomWiz::NextTarget(int active) const
{
    // Loading earlier measurements ends on the viewer choice: it offers Finish, never Next.
    if (active == kRoomPageViewerFinish)
        return std::nullopt;
    const int target = CRoomWizModel::NextTarget(active);
    if (target < 0)
        return std::nullopt;
    return target;
}

// Replaces QWizard's own back step. The current id is read once at the top, so the clean-up and
// PrevTarget both work from the page being left.
void CRoomWiz::GoBack()
{
    const int active = currentId();
    // Here the Back button carries the More caption, so the click starts another position instead
    // of asking the model for a previous page.
    if (active == kRoomPagePostHint) {
        if (auto* last = dynamic_cast<CRoomWizPostHint*>(currentPage()))
            last->More();
        return;
    }
    if (active == kRoomPageMap)
        LeavePositionBack();
    if (active == kRoomPageMeasure)
        ResetProcess();
    // A page of this type can veto the move by returning false from OnWizardBack; the sheet then
    // stays where it is. Other page types are not asked.
    if (auto* page = dynamic_cast<CSpkrMeasurePage*>(currentPage()))
        if (!page->OnWizardBack())
            return;
    GoTo(PrevTarget(active));
}

void CRoomWiz::GoTo(int target)
{
    BackTo(target);
}

// Both base classes have a CancelWizard and both must run. An exception from the model is
// swallowed so that it cannot keep the sheet from closing.
void CRoomWiz::CancelWizard()
{
    try {
        CRoomWizModel::CancelWizard();
    } catch (...) {
    }
    CViewerWizShtBase::CancelWizard();
}

// Ends the model before the dialog. Only IDOK becomes Accepted; every other code, such as the
// IDCANCEL sent by the measuring page, becomes Rejected.
void CRoomWiz::EndRoomWizard(int code)
{
    CRoomWizModel::EndWizard(code);
    CViewerWizShtBase::EndWizard(code == IDOK ? QDialog::Accepted : QDialog::Rejected);
}

// The new-or-existing page.

CRoomWizOldNew::CRoomWizOldNew(CRoomWiz& sheet)
    : CWizardOldNew({kRoomOldNewQuestion, kRoomNewChoice, kRoomExistingChoice, kRoomTreeLabel},
                    &CRoomWizOldNewModel::FilterItem, false, false, CWizardOldNew::New),
      m_sheet(sheet)
{
    // While the tree is hidden the question and choices stay together at the top.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->addStretch();
}

// The project title is set before the base class activates the page, and is left alone if the
// document is not a CProjectDoc.
void CRoomWizOldNew::OnSetActive()
{
    if (const auto* document = dynamic_cast<const CProjectDoc*>(m_sheet.GetProjectDoc()))
        SetProjectTitle(QString::fromStdString(document->GetTitle()));
    CWizardOldNew::OnSetActive();
}

// The parameters page.

CRoomWizParams::CRoomWizParams(CRoomWiz& sheet) : m_sheet(sheet)
{
    setTitle("Measurement Parameters");
    setSubTitle("Please enter the following room measurements parameters.");
    auto* layout = new QVBoxLayout(this);
    auto* roomGroup = new QGroupBox("Room", this);
    auto* roomForm = new QFormLayout(roomGroup);
    m_pRoom = new QComboBox(roomGroup);
    m_pRoom->setEditable(true);
    // Not "&Name": Alt+N is the sheet's Next.
    roomForm->addRow("N&ame", m_pRoom);
    layout->addWidget(roomGroup);
    auto* details = new QGroupBox("Measurement Details", this);
    auto* form = new QFormLayout(details);
    m_pSource = new QComboBox(details);
    form->addRow("&Source", m_pSource);
    m_pAverages = new QComboBox(details);
    for (const char* text : kAveragesTexts)
        m_pAverages->addItem(text);
    form->addRow("Average o&ver", m_pAverages);
    m_p96k = new QCheckBox("96k Measurement", details);
    m_pPara = new QCheckBox("Include parametric filters", details);
    m_pConcurrent = new QCheckBox("&Measure drivers concurrently", details);
    m_pSkip = new QCheckBox("Skip level setting page", details);
    for (QCheckBox* box : {m_p96k, m_pPara, m_pConcurrent, m_pSkip})
        form->addRow(box);
    layout->addWidget(details);
    auto* profiles = new QGroupBox("Profile selection", this);
    auto* grid = new QGridLayout(profiles);
    auto* hint = Paragraph("Please select the profile that you wish to measure.  You can use the "
                           "IO Manager to see the specific profile settings.",
                           profiles);
    grid->addWidget(hint, 0, 0, 1, 4);
    for (int n = 0; n < 4; ++n) {
        m_pProfiles[static_cast<std::size_t>(n)] =
            new QRadioButton(QString("Profile %1").arg(n), profiles);
        grid->addWidget(m_pProfiles[static_cast<std::size_t>(n)], 1, n);
    }
    layout->addWidget(profiles);
    layout->addStretch();
    connect(m_pRoom, &QComboBox::currentTextChanged, this, [this] { emit completeChanged(); });
    const RoomWizParamsStart start = m_sheet.ParamsStart();
    m_p96k->setChecked(start.b96k != 0);
    m_p96k->setEnabled(start.enable96k);
    m_pPara->setChecked(start.bParaMeasure != 0);
    m_pPara->setEnabled(start.enablePara);
    m_pConcurrent->setChecked(m_sheet.m_bConcurrent != 0);
    // Forces a stored index into the list: -1 selects entry 0, which reads 1, and 9 selects entry
    // 5, which reads 60.
    m_pAverages->setCurrentIndex(std::clamp(m_sheet.m_Settings.nLastAveNumSel, 0, 5));
    // Must come after the 96k box is set, because the list is built for the state of that box. The
    // toggled signal is connected only further down, so setting the box above does not trigger an
    // extra fill.
    FillSignals();
    const int remembered = m_sheet.m_Settings.nLastSourceSel;
    if (remembered >= 0 && remembered < m_pSource->count())
        m_pSource->setCurrentIndex(remembered);
    connect(m_p96k, &QCheckBox::toggled, this, [this] { FillSignals(); });
}

// Rebuilds the source list for the current 96k state and tries to keep the selected position. The
// index is read before clear(), which would reset it to -1.
void CRoomWizParams::FillSignals()
{
    const int previous = m_pSource->currentIndex();
    m_pSource->clear();
    // If the box information cannot be read, the list ends up empty. validatePage then finds no
    // selected source and keeps the signal the sheet already has.
    try {
        m_signals.FillSignals(m_sheet.Host().CachedBoxInfo().MaximumMeasurementLength(0),
                              m_p96k->isChecked());
    } catch (...) {
        m_signals.Clear();
    }
    for (int n = 0; n < m_signals.GetCount(); ++n)
        m_pSource->addItem(QString::fromStdString(std::string(m_signals.GetLBText(n))));
    const int count = m_pSource->count();
    // An index that no longer fits falls back to the last entry. With four signals, a previous
    // index of 2 stays 2, while 5 or the initial -1 becomes 3. With no signals the result is -1,
    // meaning no selection.
    m_pSource->setCurrentIndex(previous >= 0 && previous < count ? previous : count - 1);
}

void CRoomWizParams::OnSetActive()
{
    CWizardPage::OnSetActive();
    m_pSkip->setChecked(m_sheet.m_bSkipLevel != 0);
    for (int n = 0; n < 4; ++n) {
        QRadioButton* radio = m_pProfiles[static_cast<std::size_t>(n)];
        // Each profile has its own try block, so a bank that fails leaves that button's text as it
        // was and the remaining profiles are still handled. An empty name is ignored for the same
        // result.
        try {
            com::ComBstr name;
            const com::ComPtr<IBoxCfgBank> bank =
                m_sheet.m_pBoxCfgDoc != nullptr ? m_sheet.m_pBoxCfgDoc->GetBank(n) : nullptr;
            if (bank && SUCCEEDED(bank->get_Name(name.Put())) && name.Get() != nullptr &&
                !com::Utf8FromBstr(name.Get()).empty())
                radio->setText(QString::fromStdString(com::Utf8FromBstr(name.Get())));
        } catch (...) {
        }
        // Radio buttons under one parent exclude each other, so the call that passes true also
        // clears the previous choice.
        radio->setChecked(n == m_sheet.m_nProfile);
    }
    // Saved first because clear() also empties the edit field.
    const QString typed = m_pRoom->currentText();
    m_pRoom->clear();
    m_rooms.clear();
    try {
        com::ComPtr<IRoomEQs> rooms;
        if (m_sheet.m_pProject && SUCCEEDED(m_sheet.m_pProject->get_Rooms(rooms.Put()))) {
            LONG count = 0;
            rooms->get_Count(&count);
            std::vector<std::pair<std::string, com::ComPtr<IRoomEQ>>> sorted;
            // The collection counts from 1, so the last item is count itself. A room that cannot
            // be fetched is left out.
            for (LONG item = 1; item <= count; ++item) {
                com::ComPtr<IRoomEQ> room;
                if (SUCCEEDED(rooms->get_Item(item, room.Put())))
                    sorted.emplace_back(NameOf(room.Get()), room);
            }
            // Compares names only, as raw UTF-8 bytes, so upper-case ASCII letters sort before
            // lower-case ones and rooms with equal names come in no fixed order.
            std::sort(sorted.begin(), sorted.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            // The combo box and m_rooms are filled in the same step, because validatePage uses the
            // combo index to look up the room object. Sorting or filtering just one of them would
            // pair a name with the wrong room.
            for (const auto& [name, room] : sorted) {
                m_pRoom->addItem(QString::fromStdString(name));
                m_rooms.push_back(room);
            }
        }
    } catch (...) {
    }
    // Matches the start of an entry without regard to case, so "ha" finds "Hall". An empty text
    // matches the first entry.
    const int found = m_pRoom->findText(typed, Qt::MatchStartsWith);
    if (m_pRoom->count() > 0)
        m_pRoom->setCurrentIndex(found >= 0 ? found : 0);
    else
        m_pRoom->setEditText(typed);
}

// The sheet asks again whenever the room text changes, because the constructor ties
// currentTextChanged to completeChanged.
bool CRoomWizParams::isComplete() const
{
    return !m_pRoom->currentText().isEmpty();
}

// Gathers the widgets into one RoomWizParams and lets AcceptParams decide: a false result keeps
// the user on this page.
bool CRoomWizParams::validatePage()
{
    RoomWizParams params;
    const int index = m_pRoom->currentIndex();
    // Typing in an editable combo box does not move its current index, so the index alone does not
    // show that a listed room is meant. With "Hall" selected and "Hall 2" typed, the index still
    // points to "Hall" but the texts differ, so params.room stays empty and only the name is
    // passed on.
    const bool listed = index >= 0 && m_pRoom->itemText(index) == m_pRoom->currentText();
    if (listed)
        params.room = m_rooms[static_cast<std::size_t>(index)];
    params.roomName = m_pRoom->currentText().toStdString();
    params.concurrent = m_pConcurrent->isChecked();
    params.averagesIndex = m_pAverages->currentIndex();
    // The signal fields start from the sheet's present values and are replaced together below, and
    // only if a source is selected and yields samples. That keeps id, pointer and length
    // describing the same signal.
    params.signalId = m_sheet.m_nSignalId;
    params.signal = m_sheet.m_pSignal;
    params.signalLength = m_sheet.m_nSignalLength;
    if (const int source = m_pSource->currentIndex(); source >= 0) {
        // GetSelectedSignal works on the selection inside m_signals, so the combo box choice has
        // to be copied there first.
        m_signals.SetCurSel(source);
        int length = 0;
        if (const float* samples = m_signals.GetSelectedSignal(&length)) {
            params.signalId = static_cast<int>(m_signals.GetItemData(source));
            params.signal = samples;
            params.signalLength = length;
        }
    }
    params.profile = m_sheet.m_nProfile;
    for (int n = 0; n < 4; ++n)
        if (m_pProfiles[static_cast<std::size_t>(n)]->isChecked())
            params.profile = n;
    params.b96k = m_p96k->isChecked() ? 1 : 0;
    params.bParaMeasure = m_pPara->isChecked() ? 1 : 0;
    // This flag and the caller's concurrent setting are stored before AcceptParams runs, so they
    // keep the new values even if the parameters are refused.
    m_sheet.m_bSkipLevel = m_pSkip->isChecked() ? 1 : 0;
    if (m_sheet.m_pConcurrentSetting != nullptr)
        *m_sheet.m_pConcurrentSetting = params.concurrent ? 1 : 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool accepted = m_sheet.AcceptParams(params);
    QApplication::restoreOverrideCursor();
    return accepted;
}

// The channel page.

CRoomWizSelect::CRoomWizSelect(CRoomWiz& sheet) : m_sheet(sheet)
{
    setTitle("Channels");
    setSubTitle("The following channels will be measured.  If you wish, you can change these "
                "settings before performing the measurement.");
    auto* layout = new QVBoxLayout(this);
    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(false);
    layout->addWidget(m_pTree);
}

void CRoomWizSelect::OnSetActive()
{
    CWizardPage::OnSetActive();
    m_pTree->clear();
    for (const auto& [index, text] : m_sheet.ChannelLabels()) {
        auto* item = new QTreeWidgetItem(m_pTree, {QString::fromStdString(text)});
        // The channel index is stored with the row because labels carry their own index, which
        // need not equal the row number. If row 2 holds channel 5, Ticks reports 5, not 2.
        item->setData(0, Qt::UserRole, index);
        item->setCheckState(0, m_sheet.m_Channels[static_cast<std::size_t>(index)].bSelected
                                   ? Qt::Checked
                                   : Qt::Unchecked);
    }
}

// Returns a pair for every row, ticked or not, so the model can clear channels as well as select
// them.
std::vector<std::pair<int, bool>> CRoomWizSelect::Ticks() const
{
    std::vector<std::pair<int, bool>> ticks;
    for (int row = 0; row < m_pTree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pTree->topLevelItem(row);
        ticks.emplace_back(item->data(0, Qt::UserRole).toInt(), item->checkState(0) == Qt::Checked);
    }
    return ticks;
}

// When TakeChannelTicks refuses the selection, the user gets a message and the page stays open.
bool CRoomWizSelect::validatePage()
{
    if (m_sheet.TakeChannelTicks(Ticks()))
        return true;
    m_sheet.Host().Message(0, kSelectOneChannel, MB_OK);
    return false;
}

// The position page.

CRoomWizMap::CRoomWizMap(CRoomWiz& sheet) : m_sheet(sheet)
{
    setTitle("Room Position");
    setSubTitle("You need to take a number of measurements in different positions within the "
                "room.  Select Run to measure a new position, and Finish when you are done.");
    auto* layout = new QVBoxLayout(this);
    auto* previous = new QGroupBox("Previous measurement positions and measurements", this);
    auto* inner = new QVBoxLayout(previous);
    m_pTree = new QTreeWidget(previous);
    m_pTree->setHeaderHidden(true);
    inner->addWidget(m_pTree);
    layout->addWidget(previous);
    auto* fresh = new QGroupBox("New measurement position", this);
    auto* form = new QFormLayout(fresh);
    form->addRow(Paragraph("Please give the position a descriptive name, for example \"Sofa "
                           "left\" or \"Centre, 1 m back\".",
                           fresh));
    m_pName = new QLineEdit(fresh);
    form->addRow("Room Position:", m_pName);
    layout->addWidget(fresh);
}

void CRoomWizMap::OnSetActive()
{
    CWizardPage::OnSetActive();
    wizard()->setButtonText(QWizard::NextButton, kRunCaption);
    // Supplies the name to propose and tells whether the Cancel button should read as a finish, so
    // it has to run before either widget is set.
    const RoomPositionPage page = m_sheet.ActivatePosition();
    m_pName->setText(QString::fromStdString(page.positionName));
    if (page.cancelReadsFinish)
        wizard()->setButtonText(QWizard::CancelButton, kCancelReadsFinish);
    // The tree is rebuilt on each visit, so a position measured in an earlier round can show up
    // when the user returns through More.
    m_pTree->clear();
    try {
        com::ComPtr<IRoomPositions> positions;
        // Stays zero when there is no room or its positions cannot be fetched, so the loop below
        // never touches a null collection.
        LONG count = 0;
        if (m_sheet.m_pRoom && SUCCEEDED(m_sheet.m_pRoom->get_Positions(positions.Put())))
            positions->get_Count(&count);
        for (LONG p = 1; p <= count; ++p) {
            com::ComPtr<IRoomPosition> position;
            if (FAILED(positions->get_Item(p, position.Put())))
                continue;
            auto* item =
                new QTreeWidgetItem(m_pTree, {QString::fromStdString(NameOf(position.Get()))});
            com::ComPtr<IRoomMeasurements> measurements;
            LONG n = 0;
            if (SUCCEEDED(position->get_Measurements(measurements.Put())))
                measurements->get_Count(&n);
            for (LONG m = 1; m <= n; ++m) {
                com::ComPtr<IRoomMeasurement> measurement;
                // The new item belongs to its parent item, which deletes it when the tree is
                // cleared, so the pointer is not kept.
                if (SUCCEEDED(measurements->get_Item(m, measurement.Put())))
                    new QTreeWidgetItem(item, {QString::fromStdString(NameOf(measurement.Get()))});
            }
            item->setExpanded(true);
        }
    } catch (...) {
    }
    // Also reached after an exception above. Rows added before the failure stay, and the
    // placeholder appears only if there are none.
    if (m_pTree->topLevelItemCount() == 0)
        new QTreeWidgetItem(m_pTree, {kNoRoomMeasurements});
}

bool CRoomWizMap::validatePage()
{
    // The name goes to the model as typed; this page does not reject an empty one.
    m_sheet.LeavePositionForward(m_pName->text().toStdString());
    return true;
}

// The measuring page.

CRoomWizMeasure::CRoomWizMeasure(CRoomWiz& sheet) : m_sheet(sheet), m_model(sheet)
{
    setTitle("Measuring");
    setSubTitle("Each chosen channel is measured in turn.");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Measurement Progress", this);
    auto* inner = new QVBoxLayout(group);
    m_pLamps = new CStepLamps(m_model, group);
    inner->addWidget(m_pLamps);
    m_pProgress = new QProgressBar(group);
    m_pProgress->setRange(0, 100);
    m_pProgress->setTextVisible(false);
    inner->addWidget(m_pProgress);
    layout->addWidget(group);
    layout->addStretch();
    // Sets a tick every half second. The timer is only started in OnSetActive, so nothing polls
    // the model while the page is merely constructed.
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

// The model is activated before the lamps are laid out and painted, because they draw from it and
// their size may have changed. The closing completeChanged makes the wizard check its Next button
// again.
void CRoomWizMeasure::OnSetActive()
{
    CWizardPage::OnSetActive();
    m_model.Activate();
    m_pLamps->updateGeometry();
    m_pLamps->update();
    m_pProgress->setValue(0);
    m_timer.start();
    emit completeChanged();
}

// Moves the measurement on by one step and then shows the new state. The timer is stopped as soon
// as the model no longer wants it, before the outcome is looked at.
void CRoomWizMeasure::Tick()
{
    const auto outcome = m_model.Tick();
    if (!m_model.TimerRunning())
        m_timer.stop();
    // Returns at once after closing the sheet, so the progress bar, lamps and buttons are not
    // updated for a wizard that has ended.
    if (outcome == CRoomWizMeasModel::Outcome::EndWizard) {
        m_sheet.EndRoomWizard(IDCANCEL);
        return;
    }
    m_pProgress->setValue(m_model.Progress());
    m_pLamps->update();
    emit completeChanged();
}

void CRoomWizMeasure::OnKillActive()
{
    // Stopped before the model leaves, so that no later tick reaches a model that is no longer
    // active.
    m_timer.stop();
    m_model.Leave();
    CWizardPage::OnKillActive();
}

// The level page.

CRoomWizManualLev::CRoomWizManualLev(CRoomWiz& sheet)
    : CSpkrMeasureWizLev(
          sheet, std::make_unique<CRoomWizLevModel>(sheet),
          [&sheet] { sheet.EndRoomWizard(IDCANCEL); }, "Channel Selection for level testing")
{
}

// The acceptance page.

CRoomWizAccept::CRoomWizAccept(CRoomWiz& sheet)
    : CSpkrMeasureWizRes(sheet, std::make_unique<CRoomWizAcceptModel>(sheet))
{
}

// The last page.

CRoomWizPostHint::CRoomWizPostHint(CRoomWiz& sheet) : m_sheet(sheet)
{
    setTitle("Finished");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Paragraph("The room measurement data can be viewed in the IO Manager, "
                                "underneath the parametric EQ plot.  This can help with some "
                                "room equalization tasks.",
                                this));
    m_pView = new QCheckBox("&View room measurement in IO Manager / parametric EQ", this);
    m_pView->setChecked(true);
    layout->addWidget(m_pView);
    layout->addWidget(Paragraph("You can view the measurement data later by right-clicking on "
                                "it in the project explorer, and choosing View.  You can also "
                                "drag and drop it onto the parametric EQ plot.",
                                this));
    layout->addWidget(Paragraph("If you wish to take more positional measurements, select More.  "
                                "If you wish to end this wizard, select Finish.",
                                this));
    layout->addStretch();
    connect(&sheet, &QWizard::accepted, this, [this] {
        // The signal belongs to the whole sheet, which can also be finished from another page such
        // as the viewer choice. The id check limits this work to a finish on the last page.
        if (m_sheet.currentId() == kRoomPagePostHint) {
            ShowPosition();
            // Calls the model's EndWizard directly because the dialog has already been accepted;
            // EndRoomWizard would try to close it a second time.
            m_sheet.CRoomWizModel::EndWizard(IDOK);
        }
    });
}

// Turns Back into More. The click still arrives in CRoomWiz::GoBack, which recognises this page
// and calls More().
void CRoomWizPostHint::OnSetActive()
{
    CWizardPage::OnSetActive();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    wizard()->setButtonText(QWizard::BackButton, kMoreCaption);
}

// Does nothing unless the box is ticked and a last position exists. Both More and Finish come
// through here, so the choice applies either way.
void CRoomWizPostHint::ShowPosition()
{
    if (m_pView->isChecked() && m_sheet.m_pLastPosition)
        m_sheet.Host().ShowControlPanel();
}

// Shows the finished position first, then returns to the position page for another round with the
// same sheet.
void CRoomWizPostHint::More()
{
    ShowPosition();
    m_sheet.GoTo(kRoomPageMap);
}

// The entry points.

CRoomWiz* LaunchRoomWiz(ISpkrMeasureHost& host, CBoxCfgDocModel* cfgDoc, int* concurrent,
                        std::function<bool()> checkRoomSupport, CPoint* position, QWidget* parent)
{
    // Only one sheet exists at a time. An open one is returned before any check runs, and its own
    // host, settings and parent stay in use instead of the arguments given here.
    if (CRoomWiz* open = CRoomWiz::OpenSheet())
        return open;
    if (!CRoomWizModel::RoomWizCanLaunch())
        return nullptr;
    // A null result tells the caller that the wizard was refused, either here or by the test
    // above; no sheet has been created at that point.
    if (!CRoomWizModel::LaunchChecks(host, checkRoomSupport))
        return nullptr;
    // The pages are added after construction and before the sheet is shown, since they read the
    // sheet's state while being built.
    auto* sheet = new CRoomWiz(host, cfgDoc, concurrent, position, parent);
    sheet->AddPages();
    sheet->RunModeless(true);
    return sheet;
}

bool RoomWizCanLaunch()
{
    return CRoomWizModel::RoomWizCanLaunch();
}

bool IsRoomWizOpen()
{
    return CRoomWizModel::OpenRoomWiz() != nullptr;
}

// Returns whether there was a sheet to cancel, so calling it with none open is harmless and gives
// false.
bool CancelRoomWiz()
{
    CRoomWiz* sheet = CRoomWiz::OpenSheet();
    if (sheet == nullptr)
        return false;
    sheet->CancelWizard();
    return true;
}
