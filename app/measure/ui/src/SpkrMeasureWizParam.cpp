/*
 * Collects the speaker, signal, name and geometry of a measurement. The controller owns the values
 * and lists: event handlers pass it the user's change, and ShowValues then rewrites the fields
 * from it. Fields without a handler of their own reach the controller through ReadValues, which
 * must therefore run before anything that depends on them. The link note follows the sheet's
 * polling, apart from this cycle.
 */
#include "measure/ui/SpkrMeasureWizParam.h"
#include "widgets/ui/WaitCursor.h"

#include "FocusLeft.h"

#include "workspace/ComboLists.h"

#include "shell/ComError.h"
#include "shell/MessageSink.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The wait cursor for the length of a scope.
QDoubleSpinBox* LengthEdit(QWidget* parent)
{
    auto* edit = new QDoubleSpinBox(parent);
    // A spin box rounds its value to the decimals it shows. With Qt's default of two, 0.3048 would
    // become 0.30, and ReadValues would hand on the rounded number.
    edit->setDecimals(5);
    edit->setRange(0.0, 1000.0);
    edit->setSingleStep(0.1);
    return edit;
}

} // namespace

CSpkrMeasureWizParam::CSpkrMeasureWizParam(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CSpkrMeasurePage(parent),
      m_pController(std::make_unique<CSpkrMeasureWizParamModel>(
          sheet, CSpkrMeasureWizParamModel::Reporters{
                     [&sheet](const _com_error& error) {
                         // ReportError takes an exception pointer, so the COM error is wrapped
                         // without being thrown.
                         sheet.Host().ReportError(std::make_exception_ptr(error));
                     },
                     [&sheet] {
                         sheet.Host().Warning(IDS_DATABASE_QUERY_FAILED, kDatabaseQueryFailed,
                                              MB_OK | MB_ICONWARNING);
                     }})),
      m_sheet(sheet), m_pManufacturer(new QComboBox(this)), m_pModelList(new QComboBox(this)),
      m_pConfig(new QComboBox(this)), m_p96k(new QCheckBox("96k Measurement", this)),
      m_pSource(new QComboBox(this)), m_pAverages(new QComboBox(this)),
      m_pImprovement(new QLabel(this)), m_pName(new QLineEdit(this)), m_pDistance(LengthEdit(this)),
      m_pAngle(new QSpinBox(this)), m_pHeight(LengthEdit(this)), m_pDistanceUnit(new QLabel(this)),
      m_pHeightUnit(new QLabel(this)), m_pSkipLevel(new QCheckBox("Skip level setting page", this)),
      m_pPause(new QCheckBox("Display prompt in between drivers", this)),
      m_pLinkNote(new QLabel("NOTE: A connection to a Tavo unit was not detected.", this))
{
    setSubTitle("Please enter the measurement parameters.");
    m_pManufacturer->setEditable(true);
    m_pModelList->setEditable(true);
    // Otherwise pressing Enter would add the typed text to the list, and the combo's indexes would
    // no longer match the controller's entries.
    m_pManufacturer->setInsertPolicy(QComboBox::NoInsert);
    m_pModelList->setInsertPolicy(QComboBox::NoInsert);
    m_pAngle->setRange(0, 180);
    m_pAngle->setSingleStep(10);
    m_pLinkNote->setWordWrap(true);

    auto* speakerGroup = new QGroupBox("Speaker Configuration", this);
    auto* speakerGrid = new QGridLayout(speakerGroup);
    const auto addRow = [](QGridLayout* grid, int row, const char* label, QWidget* field) {
        auto* text = new QLabel(label);
        // The buddy makes the label's & shortcut move the focus to the field.
        text->setBuddy(field);
        grid->addWidget(text, row, 0);
        grid->addWidget(field, row, 1);
    };
    addRow(speakerGrid, 0, "&Manufacturer", m_pManufacturer);
    addRow(speakerGrid, 1, "M&odel", m_pModelList);
    addRow(speakerGrid, 2, "&Configuration", m_pConfig);

    auto* signalGroup = new QGroupBox("Measurement Signal", this);
    auto* signalGrid = new QGridLayout(signalGroup);
    signalGrid->addWidget(m_p96k, 0, 0, 1, 2);
    addRow(signalGrid, 1, "&Source", m_pSource);
    addRow(signalGrid, 2, "Average o&ver", m_pAverages);
    // Label and value across both columns: in the label column the text would be cut.
    auto* improvement = new QHBoxLayout;
    improvement->addWidget(new QLabel("Expected SNR Improvement:"));
    improvement->addWidget(m_pImprovement);
    improvement->addStretch();
    signalGrid->addLayout(improvement, 3, 0, 1, 2);

    auto* nameGroup = new QGroupBox("Measurement Name", this);
    auto* nameGrid = new QGridLayout(nameGroup);
    addRow(nameGrid, 0, "Nam&e", m_pName);

    auto* detailGroup = new QGroupBox("Measurement Details", this);
    auto* detailGrid = new QGridLayout(detailGroup);
    addRow(detailGrid, 0, "&Distance", m_pDistance);
    detailGrid->addWidget(m_pDistanceUnit, 0, 2);
    addRow(detailGrid, 1, "&Angle", m_pAngle);
    detailGrid->addWidget(new QLabel("deg"), 1, 2);
    addRow(detailGrid, 2, "&Height", m_pHeight);
    detailGrid->addWidget(m_pHeightUnit, 2, 2);

    auto* advancedGroup = new QGroupBox("Advanced", this);
    auto* advanced = new QVBoxLayout(advancedGroup);
    advanced->addWidget(m_pSkipLevel);
    advanced->addWidget(m_pPause);

    auto* grid = new QGridLayout(this);
    grid->addWidget(speakerGroup, 0, 0);
    grid->addWidget(signalGroup, 0, 1);
    grid->addWidget(nameGroup, 1, 0);
    // Spans two rows, beside both the name group and the advanced group.
    grid->addWidget(detailGroup, 1, 1, 2, 1);
    grid->addWidget(advancedGroup, 2, 0);
    grid->addWidget(m_pLinkNote, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);

    // activated fires only when the user picks an entry, so the index changes made in ShowValues
    // do not start this handler again.
    connect(m_pManufacturer, &QComboBox::activated, this, [this](int index) {
        m_pController->OnManufacturerSelChange(index);
        ShowValues();
    });
    OnFocusLeft(m_pManufacturer->lineEdit(), [this] {
        // Rewriting the fields can itself move the focus. Text seen at that point is not the
        // user's entry and must not be committed.
        if (m_bShowing)
            return;
        m_pController->OnManufacturerKillFocus(m_pManufacturer->currentText().toStdString());
        ShowValues();
    });
    connect(m_pModelList, &QComboBox::activated, this, [this](int index) {
        m_pController->OnModelSelChange(index);
        ShowValues();
    });
    OnFocusLeft(m_pModelList->lineEdit(), [this] {
        if (m_bShowing)
            return;
        m_pController->OnModelKillFocus(m_pModelList->currentText().toStdString());
        ShowValues();
    });
    connect(m_pConfig, &QComboBox::activated, this, [this](int index) {
        // ShowValues will overwrite every field from the controller, so a distance or angle just
        // typed has to be read in first or it would be lost.
        ReadValues();
        m_pController->OnConfigSelChange(index);
        ShowValues();
    });
    connect(m_pAverages, &QComboBox::activated, this, [this](int index) {
        m_pController->OnAveragesSelChange(index);
        ShowValues();
    });
    connect(m_p96k, &QCheckBox::clicked, this, [this](bool checked) {
        // Read first for the same reason: the refresh below replaces whatever the controller has
        // not yet been told.
        ReadValues();
        m_pController->On96kClicked(checked);
        ShowValues();
    });
    // Only the buttons are refreshed at each keystroke, which leaves the other fields and the text
    // cursor alone.
    connect(m_pName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_pController->OnNameChange(text.toStdString());
        SetWizardButtons(m_pController->Buttons());
    });
}

void CSpkrMeasureWizParam::initializePage()
{
    if (!m_bInitialised)
        OnInitDialog();
}

void CSpkrMeasureWizParam::OnInitDialog()
{
    // Both initializePage and OnSetActive can lead here; whichever comes first sets the flag, and
    // the lists are loaded once.
    m_bInitialised = true;
    const CWaitCursor wait;
    // ShowValues only sets this combo's index and does not refill it, so its entries have to be
    // added here.
    for (const std::string& entry : AveragesList())
        m_pAverages->addItem(Text(entry));
    // The controller needs its lists before the link state is applied, and both before ShowValues
    // reads the result.
    m_pController->Initialise(m_sheet.m_pSpecifications.Get(), m_sheet.Host().CachedBoxInfo());
    OnLinkChange();
    ShowValues();
}

void CSpkrMeasureWizParam::OnSetActive()
{
    CWizardPage::OnSetActive();
    if (!m_bInitialised)
        OnInitDialog();
    SetWizardButtons(m_pController->Buttons());
}

// The sheet's timer calls this for inactive pages as well, possibly before OnInitDialog has run,
// so the controller has to accept a link change that early.
void CSpkrMeasureWizParam::OnLinkChange()
{
    m_pController->OnLinkChange(m_sheet.Host().IsLinkConnected(), m_sheet.Host().CachedBoxInfo());
    m_pLinkNote->setText(Text(m_pController->LinkNote()));
}

// A selected index of -1 means nothing in the list matches. An editable combo then shows the given
// text, so a manufacturer typed by hand stays visible. An index of 0 or more must lie within
// entries, whose name is shown instead of the text.
void CSpkrMeasureWizParam::Fill(QComboBox* combo,
                                const std::vector<CSpkrMeasureWizParamModel::Entry>& entries,
                                int selected, const std::string& text)
{
    // clear and setCurrentIndex would otherwise announce index changes for a list that is only
    // half filled.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& entry : entries)
        combo->addItem(Text(entry.name));
    combo->setCurrentIndex(selected);
    if (combo->isEditable())
        combo->setEditText(Text(selected >= 0 ? entries[selected].name : text));
}

void CSpkrMeasureWizParam::ShowValues()
{
    // Tells the focus handlers that the changes until the end of this method come from the
    // program.
    m_bShowing = true;
    const CSpkrMeasureWizParamModel& m = *m_pController;
    Fill(m_pManufacturer, m.Manufacturers(), m.ManufacturerIndex(), m.ManufacturerText());
    Fill(m_pModelList, m.Models(), m.ModelIndex(), m.ModelText());
    Fill(m_pConfig, m.Configs(), m.ConfigIndex(), {});
    {
        const QSignalBlocker blocker(m_pSource);
        m_pSource->clear();
        // Each item carries its signal's resource as item data beside the visible name.
        for (const TestSignalEntry& signal : m.Signals())
            m_pSource->addItem(Text(signal.name), signal.resource);
        m_pSource->setCurrentIndex(m.SignalIndex());
    }
    m_pAverages->setCurrentIndex(m.AveragesIndex());
    m_pImprovement->setText(QString("%1 dB").arg(m.ExpectedImprovementDb()));
    m_p96k->setChecked(m.Is96k());
    m_p96k->setEnabled(m.Is96kEnabled());
    m_pPause->setChecked(m.Pause());
    m_pPause->setEnabled(m.IsPauseEnabled());
    m_pSkipLevel->setChecked(m.SkipLevel());
    // setText moves the cursor to the end, so the field is left alone when its text already
    // matches.
    if (m_pName->text().toStdString() != m.Name())
        m_pName->setText(Text(m.Name()));
    m_pDistance->setValue(m.Distance());
    m_pHeight->setValue(m.Height());
    m_pAngle->setValue(m.Angle());
    m_pDistanceUnit->setText(m.UnitLabel());
    m_pHeightUnit->setText(m.UnitLabel());
    SetWizardButtons(m.Buttons());
    m_bShowing = false;
}

// Leaves out manufacturer, model, configuration, averages and 96k, because their own handlers pass
// those to the controller as soon as they change.
void CSpkrMeasureWizParam::ReadValues()
{
    m_pController->SetSignalIndex(m_pSource->currentIndex());
    m_pController->SetDistance(static_cast<float>(m_pDistance->value()));
    m_pController->SetHeight(static_cast<float>(m_pHeight->value()));
    m_pController->SetAngle(m_pAngle->value());
    m_pController->SetPause(m_pPause->isChecked());
    m_pController->SetSkipLevel(m_pSkipLevel->isChecked());
    m_pController->OnNameChange(m_pName->text().toStdString());
}

bool CSpkrMeasureWizParam::OnWizardNext()
{
    const CWaitCursor wait;
    // Spin boxes, source and the advanced check boxes have no handlers, so the controller checks
    // stale values unless they are read here.
    ReadValues();
    if (!m_pController->OnWizardNext())
        return false;
    // The sheet remembers the rest when it closes; these two the page keeps at once.
    SpkrMeasureSettings remembered = m_sheet.Host().ReadSettings();
    // Starts from the stored settings and replaces two fields, so writing the whole structure back
    // leaves the others as they were stored.
    remembered.nLastSourceSel = m_sheet.m_Settings.nLastSourceSel;
    remembered.bPausMeas = m_sheet.m_Settings.bPausMeas;
    m_sheet.Host().WriteSettings(remembered);
    return true;
}
