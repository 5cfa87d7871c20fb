/*
 * Implements the pages and the sheet of a modeless wizard that loads measurement files, takes
 * gain, time and sample-rate options and the speaker's names, and imports the result into a
 * project. The configuration, file, options and parameter pages find their sheet with
 * ImportSheet() and pass their answers to it on Next. The configuration comes first because it
 * decides which file slots the later pages show. The finish page can start the calibration wizard
 * or fill a viewer with the stored measurements, and its Back button starts another round of
 * files. Settings and the file dialog come through replaceable hooks.
 */
#include "measure/ui/ImportWiz.h"
#include "widgets/ui/WaitCursor.h"

#include "shell/ComError.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "shell/RindleCalls.h"
#include "shell/WizardEntryPoints.h"
#include "workspace/ProjectDoc.h"
#include "workspace/TavoViewerSubDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/WizardPrj.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// A function-local static is built on first use, so the hook can be set from start-up code without
// depending on the order in which globals are built. It stays empty until SetSettings fills it.
std::function<ImportWizSettings()>& SettingsHook()
{
    static std::function<ImportWizSettings()> hook;
    return hook;
}

std::function<void(int)>& AutoRunHook()
{
    static std::function<void(int)> hook;
    return hook;
}

using FileChooser =
    std::function<std::string(const std::string&, const std::string&, const std::string&)>;
// While this is empty, ChooseFile opens the Qt file dialog instead.
FileChooser& ChooserHook()
{
    static FileChooser hook;
    return hook;
}

// Names and patterns alternate between the bars, and ChooseFile relies on that pairing when it
// splits the text. The closing bars give empty parts, which the split drops.
constexpr const char* kFileFilter =
    "MLSSA TIM Files (*.tim)|*.tim|Text Files (*.frd,*.fmp,*.gdt,*.txt)|*.txt;*.frd;*.fmp;*.gdt|"
    "All Files (*.*)|*.*||";

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The framework's range check of a number box: its message, and false.
bool ReadNumber(QLineEdit* box, double low, double high, bool integer, double& value)
{
    // The value is written even when the check fails, so callers may use it only after a true
    // result.
    bool ok = false;
    const QString text = box->text().trimmed();
    // In integer mode a text such as "12.5" does not convert and is refused. A NaN fails both
    // comparisons below and an infinity fails one of them, so neither gets through.
    value = integer ? text.toInt(&ok) : text.toDouble(&ok);
    if (ok && value >= low && value <= high)
        return true;
    char message[128];
    // The limits are doubles in both modes, hence %.0f for the integer text: -360 and 360 print
    // without decimals. The size argument keeps the message inside the buffer.
    std::snprintf(message, sizeof message,
                  integer ? "Please enter an integer between %.0f and %.0f."
                          : "Please enter a number between %g and %g.",
                  low, high);
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    // The rejected text is selected so that the user can type straight over it.
    box->setFocus();
    box->selectAll();
    return false;
}

// The entry whose whole text is the typed text, ignoring case; -1 when none is.
int FindIgnoringCase(const CPelmCombo& combo, const QString& text)
{
    // The scan stops at the first match, so of two entries that differ in case alone the earlier
    // one is taken.
    for (int i = 0; i < combo.GetCount(); ++i)
        if (QString::fromStdString(combo.GetLBText(i).GetString())
                .compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Slots count from one while the row and option arrays count from zero, so the code below indexes
// with slot - 1. A slot added here also needs a place in those arrays, among them the
// three-element gains and times.
const int kSlots[] = {CImportWizModel::kMain, CImportWizModel::kTweeter,
                      CImportWizModel::kMidrange};

} // namespace

CImportWiz* CImportWizPage::ImportSheet() const
{
    // The cast gives null when the page sits in another kind of sheet. The finish page works
    // through pointers given to its constructor and does not need this sheet.
    return dynamic_cast<CImportWiz*>(Sheet());
}

// The configuration page.

CImportWizCfg::CImportWizCfg(QWidget* parent)
    : CImportWizPage(parent), m_pConfigs(new CPelmComboBox(CPelmCombo::Style::DropDownList, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel("Please select the configuration of the loudspeaker "
                                   "measurements that you wish to import",
                                   this));
    auto* form = new QFormLayout;
    auto* label = new QLabel("Speaker &Config", this);
    // The buddy makes the label's "&" shortcut move the focus to the combo box.
    label->setBuddy(m_pConfigs);
    form->addRow(label, m_pConfigs);
    layout->addLayout(form);
    layout->addStretch();
}

void CImportWizCfg::initializePage()
{
    // Without a project there is no list to offer, so the box is left as it is.
    CImportWiz* sheet = ImportSheet();
    if (sheet == nullptr || !sheet->GetProject())
        return;
    com::ComPtr<IConfigs> configs;
    if (SUCCEEDED(sheet->GetProject()->get_Configs(configs.Put())))
        m_pConfigs->Combo().SetConfigs(configs.Get());
    // The setting counts from one and the list from zero: 3 selects row 2, while 0, 1 and negative
    // values select row 0.
    const int active = CImportWiz::Settings().activeConfig;
    m_pConfigs->Combo().SetCurSel(active < 2 ? 0 : active - 1);
    m_pConfigs->Sync();
}

void CImportWizCfg::OnSetActive()
{
    CImportWizPage::OnSetActive();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

bool CImportWizCfg::validatePage()
{
    // Without a selection, or when its ID cannot be read, false keeps the user here and m_nConfig
    // keeps its earlier value.
    com::ComPtr<IConfig> config;
    if (!m_pConfigs->Combo().GetSelectedConfig(&config) || !config)
        return false;
    LONG id = 0;
    if (FAILED(config->get_ConfigID(&id)))
        return false;
    // The file and options pages read this number to choose their visible slots and titles, so it
    // has to be set before they become active.
    ImportSheet()->m_nConfig = static_cast<int>(id);
    return true;
}

// The file page.

CImportWizFile::CImportWizFile(QWidget* parent) : CImportWizPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please select the files containing the measurements", this));
    for (int slot : kSlots) {
        Row& row = m_rows[slot - 1];
        row.group = new QGroupBox(this);
        auto* grid = new QGridLayout(row.group);
        row.path = new QLineEdit(row.group);
        // The path changes through browsing alone, so the text shown stays tied to what the sheet
        // reports for the slot.
        row.path->setReadOnly(true);
        auto* browse = new QPushButton("...", row.group);
        browse->setFixedWidth(32);
        row.description = new QLabel(row.group);
        row.rate = new QLabel(row.group);
        row.length = new QLabel(row.group);
        grid->addWidget(new QLabel("File:", row.group), 0, 0);
        grid->addWidget(row.path, 0, 1, 1, 3);
        grid->addWidget(browse, 0, 4);
        grid->addWidget(row.description, 1, 1);
        grid->addWidget(row.rate, 1, 2);
        grid->addWidget(row.length, 1, 3);
        grid->setColumnStretch(1, 3);
        grid->setColumnStretch(2, 1);
        grid->setColumnStretch(3, 1);
        // The slot is captured by value because the loop variable is gone by the time the button
        // is clicked.
        connect(browse, &QPushButton::clicked, this, [this, slot] { BrowseFile(slot); });
        layout->addWidget(row.group);
    }
    layout->addStretch();
}

void CImportWizFile::OnSetActive()
{
    CImportWizPage::OnSetActive();
    CImportWiz* sheet = ImportSheet();
    // Visibility and titles are set again on each visit, since the user may have gone back and
    // picked another configuration.
    for (int slot : kSlots) {
        m_rows[slot - 1].group->setVisible(CImportWizModel::UsesSlot(slot, sheet->m_nConfig));
        m_rows[slot - 1].group->setTitle(
            Text(CImportWizModel::GetDriverName(slot, sheet->m_nConfig) + " measurement"));
    }
    ShowSlots();
}

void CImportWizFile::ShowSlots()
{
    // The rows are filled from the sheet's readouts and not from the last file chosen. That lets
    // the sheet's GoBack call this after ClearFiles to bring the rows up to date.
    CImportWiz* sheet = ImportSheet();
    for (int slot : kSlots) {
        const ImportReadout& readout = sheet->Readout(slot);
        m_rows[slot - 1].path->setText(Text(readout.path));
        m_rows[slot - 1].description->setText(Text(readout.description));
        m_rows[slot - 1].rate->setText(Text(readout.rate));
        m_rows[slot - 1].length->setText(Text(readout.length));
    }
    UpdateButtons();
}

void CImportWizFile::UpdateButtons()
{
    // Next is offered when the sheet reports its files complete; until then Back is the one way
    // on.
    SetWizardButtons(ImportSheet()->FilesComplete() ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

void CImportWizFile::BrowseFile(int slot)
{
    CImportWiz* sheet = ImportSheet();
    // The dialog starts from the slot's present file. With none loaded it gets "*.tim", which
    // ChooseFile turns into an empty start for the Qt dialog.
    const std::string last = sheet->Readout(slot).path;
    const std::string path = CImportWiz::ChooseFile(
        "Load " + CImportWizModel::GetDriverName(slot, sheet->m_nConfig) + " measurement",
        last.empty() ? "*.tim" : last, kFileFilter);
    // An empty path means that the user cancelled, and the slot keeps its present file.
    if (!path.empty())
        LoadImportFile(slot, path);
}

void CImportWizFile::LoadImportFile(int slot, const std::string& path)
{
    CWaitCursor wait;
    ImportSheet()->LoadFile(slot, path);
    // The rows are read back whatever came of the load, so the page shows the sheet's state after
    // it.
    ShowSlots();
}

bool CImportWizFile::validatePage()
{
    return ImportSheet()->FileNext();
}

// The options page.

CImportWizOptions::CImportWizOptions(QWidget* parent)
    : CImportWizPage(parent), m_pRates(new QComboBox(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please select any additional options:", this));
    for (int slot : kSlots) {
        Row& row = m_rows[slot - 1];
        row.group = new QGroupBox(this);
        auto* grid = new QGridLayout(row.group);
        row.ignorePhase =
            new QCheckBox("Ignore supplied phase and assume signal is minimum phase", row.group);
        row.gain = new QLineEdit("0", row.group);
        row.time = new QLineEdit("0", row.group);
        grid->addWidget(row.ignorePhase, 0, 0, 1, 4);
        grid->addWidget(new QLabel("Gain adjust", row.group), 1, 0);
        grid->addWidget(row.gain, 1, 1);
        grid->addWidget(new QLabel("dB", row.group), 1, 2);
        grid->addWidget(new QLabel("Time adjust", row.group), 2, 0);
        grid->addWidget(row.time, 2, 1);
        grid->addWidget(new QLabel("ms", row.group), 2, 2);
        grid->setColumnStretch(3, 1);
        layout->addWidget(row.group);
    }
    auto* rates = new QHBoxLayout;
    rates->addWidget(new QLabel("Resample measurements to:", this));
    rates->addWidget(m_pRates);
    rates->addStretch();
    layout->addLayout(rates);
    layout->addStretch();
    // The rate travels as the item's data, which validatePage reads, so the label text is free to
    // change. The order matters too: OnSetActive selects 96000 by index 1.
    for (int rate : {48000, 96000})
        m_pRates->addItem(QString("%1Hz").arg(rate), rate);
}

void CImportWizOptions::OnSetActive()
{
    CImportWizPage::OnSetActive();
    CImportWiz* sheet = ImportSheet();
    for (int slot : kSlots) {
        Row& row = m_rows[slot - 1];
        // The state is taken from the loaded files at each visit, because going back to the file
        // page can change them.
        const CDataImportFile& file = sheet->File(slot);
        const bool loaded = file.m_bLoaded != 0;
        row.group->setVisible(CImportWizModel::UsesSlot(slot, sheet->m_nConfig));
        for (QWidget* w : std::initializer_list<QWidget*>{row.group, row.gain, row.time})
            w->setEnabled(loaded);
        // Ignoring the phase is a real choice just for a loaded text file that has phase data;
        // otherwise the box is greyed.
        row.ignorePhase->setEnabled(loaded && file.m_nKind == CDataImportFile::kTextFile &&
                                    !file.m_bNoPhase);
        if (loaded) {
            row.group->setTitle(
                Text(CImportWizModel::GetDriverName(slot, sheet->m_nConfig) + " measurement"));
            // A file without phase gets the box ticked, and as the box is disabled above, the user
            // cannot clear it.
            if (file.m_bNoPhase)
                row.ignorePhase->setChecked(true);
        }
    }
    // With these two configurations the main slot takes no time adjustment. This must follow the
    // loop, which would otherwise enable the box again for a loaded file.
    if (sheet->m_nConfig == PQ_SINGLEAMP || sheet->m_nConfig == PQ_SUBWOOFER)
        m_rows[CImportWizModel::kMain - 1].time->setEnabled(false);
    // A suggestion of 96000 selects the second entry; whatever else is suggested selects 48000.
    m_pRates->setCurrentIndex(sheet->SuggestedRate() == 96000 ? 1 : 0);
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

bool CImportWizOptions::validatePage()
{
    CImportWiz* sheet = ImportSheet();
    // The numbers are gathered here first and stored after the last check, so a refused entry
    // leaves the sheet's options unchanged. Hidden rows are checked as well; their initial "0"
    // lies within both ranges.
    double gains[3] = {0, 0, 0}, times[3] = {0, 0, 0};
    for (int slot : kSlots) {
        if (!ReadNumber(m_rows[slot - 1].gain, -100, 100, false, gains[slot - 1]) ||
            !ReadNumber(m_rows[slot - 1].time, 0, 50, false, times[slot - 1]))
            return false;
    }
    // The per-slot fields are written after this call, so while OptionsNext runs they still hold
    // the values from before this Next.
    sheet->OptionsNext(m_pRates->currentData().toInt(), CImportWiz::Settings().measureLen);
    for (int slot : kSlots) {
        sheet->m_bIgnorePhase[slot - 1] = m_rows[slot - 1].ignorePhase->isChecked() ? 1 : 0;
        sheet->m_fGainAdjust[slot - 1] = static_cast<float>(gains[slot - 1]);
        sheet->m_fTimeAdjust[slot - 1] = static_cast<float>(times[slot - 1]);
    }
    return true;
}

// The parameter page.

CImportWizParam::CImportWizParam(QWidget* parent)
    : CImportWizPage(parent), m_pMaker(new CPelmComboBox(CPelmCombo::Style::DropDown, this)),
      m_pModel(new CPelmComboBox(CPelmCombo::Style::DropDown, this)),
      m_pSerial(new CPelmComboBox(CPelmCombo::Style::DropDown, this)), m_pName(new QLineEdit(this)),
      m_pDistance(new QLineEdit("0", this)), m_pHeight(new QLineEdit("0", this)),
      m_pAngle(new QLineEdit("0", this)), m_pDistanceUnit(new QLabel("m", this)),
      m_pHeightUnit(new QLabel("m", this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel("Please enter the measurement parameters.  These will be stored "
                                   "with the imported data.",
                                   this));
    // Adds one labelled line to a form. With a unit label, the field and the unit share a nested
    // line; without one, the field goes in directly. The "&" in the text is the shortcut to the
    // field.
    const auto row = [this](QFormLayout* form, const char* text, QWidget* field,
                            QLabel* unit = nullptr) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        if (unit == nullptr) {
            form->addRow(label, field);
            return;
        }
        auto* line = new QHBoxLayout;
        line->addWidget(field);
        line->addWidget(unit);
        unit->setMinimumWidth(30);
        form->addRow(label, line);
    };
    auto* speaker = new QGroupBox("Speaker Details", this);
    auto* speakerForm = new QFormLayout(speaker);
    row(speakerForm, "&Manufacturer", m_pMaker);
    row(speakerForm, "M&odel", m_pModel);
    row(speakerForm, "Serial Num", m_pSerial);
    auto* name = new QGroupBox("Measurement Name", this);
    auto* nameForm = new QFormLayout(name);
    row(nameForm, "Nam&e", m_pName);
    auto* details = new QGroupBox("Measurement Details", this);
    auto* detailForm = new QFormLayout(details);
    row(detailForm, "&Distance", m_pDistance, m_pDistanceUnit);
    row(detailForm, "&Height", m_pHeight, m_pHeightUnit);
    row(detailForm, "&Angle", m_pAngle, new QLabel("deg", this));
    layout->addWidget(speaker);
    layout->addWidget(name);
    layout->addWidget(details);
    layout->addStretch();

    // The steps run from signal and notification handlers, where an exception must not escape into
    // Qt's event loop. COM errors are reported with their details, and other exceptions give the
    // general database message.
    const auto guarded = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const _com_error& error) {
            ReportComError(error, 0);
        } catch (...) {
            AfxMessageBox(kImportDatabaseError, MB_OK | MB_ICONWARNING);
        }
    };
    // The handler outlives this constructor, so it holds its own copy of guarded and does not
    // refer to the local.
    m_pMaker->Combo().SetParentHandler([this, guarded](const CPelmCombo::Notification& n) {
        if (n.kind == CPelmCombo::Notification::Command)
            guarded([this] { OnManufacturerChosen(); });
    });
    m_pModel->Combo().SetParentHandler([this, guarded](const CPelmCombo::Notification& n) {
        if (n.kind == CPelmCombo::Notification::Command)
            guarded([this] { RefreshSerials(); });
    });
    // textEdited reports the user's typing but not text set by code, so the SetCurSel and Sync
    // calls inside OnManufacturerTyped do not start it again.
    if (QLineEdit* edit = m_pMaker->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this, guarded](const QString& text) {
            guarded([this, text] { OnManufacturerTyped(text); });
        });
    if (QLineEdit* edit = m_pModel->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this, guarded](const QString& text) {
            guarded([this, text] { OnModelTyped(text); });
        });
    // textChanged also reports text set by code, so Next follows a serial number that was filled
    // in by RefreshSerials.
    if (QLineEdit* edit = m_pSerial->lineEdit())
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(m_pName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
}

bool CImportWizParam::Feet() const
{
    return CImportWiz::Settings().units != 0;
}

void CImportWizParam::initializePage()
{
    // Without a workspace or its catalogue the list is left alone and names can still be typed,
    // but validatePage then refuses to go on.
    if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
        if (ISpecifications* catalogue = workspace->Host().NameLibrary()) {
            com::ComPtr<IManufacturers> makers;
            if (SUCCEEDED(catalogue->get_Manufacturers(makers.Put())))
                m_pMaker->Combo().SetCollection(makers.Get());
            m_pMaker->Sync();
        }
    const QString unit = Feet() ? "ft" : "m";
    m_pDistanceUnit->setText(unit);
    m_pHeightUnit->setText(unit);
    UpdateButtons();
}

void CImportWizParam::OnSetActive()
{
    CImportWizPage::OnSetActive();
    UpdateButtons();
}

void CImportWizParam::FillModels(IManufacturer* maker)
{
    com::ComPtr<IModels> models;
    // Failures are thrown here and end up in the guarded wrapper of the handler that started the
    // step.
    ThrowIfFailed(maker->get_Models(models.Put()));
    LONG count = 0;
    ThrowIfFailed(models->get_Count(&count));
    // The list is replaced unless both the old and the new one are empty. An empty new collection
    // must still be set when old models are listed, or they would stay under the wrong
    // manufacturer.
    if (m_pModel->Combo().GetCount() != 0 || count != 0)
        m_pModel->Combo().SetCollection(models.Get());
    // A single model is selected at once; with none or several the selection is cleared, so that
    // the user decides.
    m_pModel->Combo().SetCurSel(m_pModel->Combo().GetCount() == 1 ? 0 : -1);
    m_pModel->Sync();
}

void CImportWizParam::OnManufacturerChosen()
{
    com::ComPtr<IManufacturer> maker;
    if (m_pMaker->Combo().GetSelectedManufacturer(&maker) && maker)
        FillModels(maker.Get());
    RefreshSerials();
}

void CImportWizParam::OnManufacturerTyped(const QString& text)
{
    // The listed models belong to the former manufacturer, so they go before the search. For a
    // name that is not in the list, the model list stays empty.
    m_pModel->Combo().Clear();
    m_pModel->Sync();
    const int found = FindIgnoringCase(m_pMaker->Combo(), text);
    if (found >= 0) {
        // Selecting the entry takes over its own spelling, so a name typed in other case ends up
        // as the list writes it.
        m_pMaker->Combo().SetCurSel(found);
        m_pMaker->Sync();
        com::ComPtr<IManufacturer> maker;
        if (m_pMaker->Combo().GetSelectedManufacturer(&maker) && maker)
            FillModels(maker.Get());
    }
    RefreshSerials();
}

void CImportWizParam::RefreshSerials()
{
    com::ComPtr<IModel> model;
    // Without a selected model the serial list is left as it is and just the buttons are
    // refreshed. A caller that wants the old serials gone must clear them first, as OnModelTyped
    // does.
    if (m_pModel->Combo().GetCount() != 0 && m_pModel->Combo().GetSelectedModel(&model) && model) {
        com::ComPtr<ISpeakerEQs> speakers;
        ThrowIfFailed(ImportSheet()->GetProject()->get_SpeakerEQs(speakers.Put()));
        // The project's speakers are narrowed to the chosen model. As with the models, a sole
        // entry is selected at once.
        m_pSerial->Combo().SetCollectionFiltered(speakers.Get(), model.Get());
        m_pSerial->Combo().SetCurSel(m_pSerial->Combo().GetCount() == 1 ? 0 : -1);
        m_pSerial->Sync();
    }
    UpdateButtons();
}

void CImportWizParam::OnModelTyped(const QString& text)
{
    // Serial numbers belong to a model, so they are dropped before the new text is looked up;
    // RefreshSerials refills them when a model is selected.
    m_pSerial->Combo().Clear();
    m_pSerial->Sync();
    const int found = FindIgnoringCase(m_pModel->Combo(), text);
    if (found >= 0) {
        m_pModel->Combo().SetCurSel(found);
        m_pModel->Sync();
    }
    RefreshSerials();
}

void CImportWizParam::UpdateButtons()
{
    // The test looks at the visible text, so a newly typed name counts as much as one chosen from
    // the list. The numbers are checked later, on Next.
    const bool filled = !m_pMaker->currentText().isEmpty() && !m_pModel->currentText().isEmpty() &&
                        !m_pSerial->currentText().isEmpty() && !m_pName->text().isEmpty();
    SetWizardButtons(filled ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

bool CImportWizParam::validatePage()
{
    double angle = 0, distance = 0, height = 0;
    // The checks stop at the first refused box, so the user sees one message at a time with the
    // focus on the box it concerns.
    if (!ReadNumber(m_pAngle, -360, 360, true, angle) ||
        !ReadNumber(m_pDistance, 0, 100, false, distance) ||
        !ReadNumber(m_pHeight, 0, 100, false, height))
        return false;
    CImportWiz* sheet = ImportSheet();
    ImportParams params;
    // Both the selected object and the visible text are passed on for the manufacturer, model and
    // serial number, since a typed name need not match a list entry.
    m_pMaker->Combo().GetSelectedManufacturer(&params.manufacturer);
    params.manufacturerText = m_pMaker->currentText().toStdString();
    m_pModel->Combo().GetSelectedModel(&params.model);
    params.modelText = m_pModel->currentText().toStdString();
    m_pSerial->Combo().GetSelectedSpeakerEQ(&params.speaker);
    params.serialText = m_pSerial->currentText().toStdString();
    params.name = m_pName->text().toStdString();
    params.distance = static_cast<float>(distance);
    params.height = static_cast<float>(height);
    // The integer mode of ReadNumber has already refused fractions, so this cast loses nothing.
    params.angle = static_cast<int>(angle);
    params.feet = Feet();
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    ISpecifications* catalogue = workspace != nullptr ? workspace->Host().NameLibrary() : nullptr;
    // The import needs the catalogue, so its absence is reported and the page stays.
    if (catalogue == nullptr) {
        AfxMessageBox(kImportDatabaseError, MB_OK | MB_ICONWARNING);
        return false;
    }
    CWaitCursor wait;
    // A false result from the import keeps the user on this page with the entries in place.
    return sheet->ImportNext(sheet->GetProject().Get(), catalogue, params, GetRindleCalls());
}

// The finish page.

CSpkrMeasureWizFnsh::CSpkrMeasureWizFnsh(const std::string* lastName,
                                         const std::vector<com::ComPtr<IMeasurement>>* stored,
                                         const QString& text, QWidget* parent)
    : CImportWizPage(parent), m_pStrLastName(lastName), m_pStored(stored),
      m_pLastName(new QLabel(this)), m_pChoices(new QButtonGroup(this)),
      m_pCalibrate(new QRadioButton("Calibrate Measurement", this)), m_pViewers(new QComboBox(this))
{
    // The name and the list of measurements are borrowed through pointers and read anew on each
    // visit, so their owner must keep them alive while the page is in use.
    auto* layout = new QVBoxLayout(this);
    auto* recent = new QHBoxLayout;
    recent->addWidget(new QLabel("Recent Measurement Name:", this));
    recent->addWidget(m_pLastName, 1);
    layout->addLayout(recent);
    layout->addSpacing(8);
    layout->addWidget(WrappedLabel(text, this));
    layout->addSpacing(8);
    auto* close = new QRadioButton("Close the wizard normally", this);
    auto* display = new QRadioButton("Display the results in:", this);
    // These ids are the values that Choice() returns and validatePage tests: 0 closes, 1
    // calibrates, 2 displays. Changing one means changing those tests too.
    m_pChoices->addButton(close, 0);
    m_pChoices->addButton(m_pCalibrate, 1);
    m_pChoices->addButton(display, 2);
    layout->addWidget(close);
    layout->addWidget(m_pCalibrate);
    auto* viewers = new QHBoxLayout;
    viewers->addWidget(display);
    viewers->addWidget(m_pViewers, 1);
    layout->addLayout(viewers);
    layout->addStretch();
    // idClicked reports clicks by the user alone, so SetChoice has to enable or disable the viewer
    // list itself.
    connect(m_pChoices, &QButtonGroup::idClicked, this,
            [this](int id) { m_pViewers->setEnabled(id == 2); });
    // Whether calibration can start may change while the page is open, so it is asked again every
    // half second.
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { CalibrationCheck(); });
}

int CSpkrMeasureWizFnsh::Choice() const
{
    return m_pChoices->checkedId();
}

void CSpkrMeasureWizFnsh::SetChoice(int choice)
{
    if (QAbstractButton* button = m_pChoices->button(choice))
        button->setChecked(true);
    m_pViewers->setEnabled(choice == 2);
}

void CSpkrMeasureWizFnsh::OnSetActive()
{
    CImportWizPage::OnSetActive();
    if (QWizard* owner = wizard()) {
        // Back restarts the import in CImportWiz::GoBack, hence "More". Next and Finish get the
        // same caption, so it reads the same whichever of them is shown.
        owner->setButtonText(QWizard::BackButton, "More");
        owner->setButtonText(QWizard::NextButton, kFinishCaption);
        owner->setButtonText(QWizard::FinishButton, kFinishCaption);
    }
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    m_pLastName->setText(m_pStrLastName ? Text(*m_pStrLastName) : QString());
    // The remembered setting selects calibration or plain closing; displaying is not preselected.
    SetChoice(CImportWiz::Settings().autoRunCorrectionWizard ? 1 : 0);
    std::vector<int> numbers;
    const CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    // GetViewer returns the viewer's number and gives the viewer itself through the pointer, which
    // is not needed here. Without a workspace the list of numbers stays empty.
    for (int i = 0; workspace != nullptr && i < workspace->GetViewerCount(); ++i) {
        CTavoViewerSubDoc* viewer = nullptr;
        numbers.push_back(workspace->GetViewer(i, &viewer));
    }
    // The page can be reached again after "More", so the old entries go first and the viewers open
    // now are listed.
    m_pViewers->clear();
    const std::vector<std::string> entries = FinishViewerEntries(numbers);
    for (const std::string& entry : entries)
        m_pViewers->addItem(Text(entry));
    m_pViewers->setCurrentIndex(0);
    m_pViewers->setEnabled(Choice() == 2);
    m_timer.start();
    // The first tick comes half a second after the start, so the check is also made at once to
    // keep the button from showing an outdated state.
    CalibrationCheck();
}

void CSpkrMeasureWizFnsh::OnKillActive()
{
    // Stops the polling while another page is showing; OnSetActive starts it again.
    m_timer.stop();
    CImportWizPage::OnKillActive();
}

void CSpkrMeasureWizFnsh::CalibrationCheck()
{
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    CWizardEntryPoints* wizards = workspace ? workspace->Host().Wizards() : nullptr;
    const bool can = wizards != nullptr && wizards->CanLaunch(WizardKind::SpkrAnalysis);
    m_pCalibrate->setEnabled(can);
    // The helper gets the present choice and whether calibration can start, and may answer with
    // another choice. The buttons are touched just when the answer differs.
    const int checked = FinishCheckedChoice(Choice(), can);
    if (checked != Choice())
        SetChoice(checked);
}

bool CSpkrMeasureWizFnsh::validatePage()
{
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    const int choice = Choice();
    // Displaying counts as 0 here, so with the setting stored the next visit begins with plain
    // closing.
    CImportWiz::RememberAutoRun(choice == 1 ? 1 : 0);
    if (choice == 1) {
        CWizardEntryPoints* wizards = workspace ? workspace->Host().Wizards() : nullptr;
        // Asked again because the state may have changed since the timer's last check.
        if (wizards != nullptr && wizards->CanLaunch(WizardKind::SpkrAnalysis)) {
            // The calibration starts from this run's measurements.
            std::vector<IDispatch*> items;
            if (m_pStored != nullptr)
                for (const auto& measurement : *m_pStored)
                    items.push_back(measurement.Get());
            // The items are plain pointers borrowed from the stored list, which keeps its own
            // references during the call.
            wizards->Launch(WizardKind::SpkrAnalysis, items);
        }
    } else if (choice == 2 && workspace != nullptr) {
        CTavoViewerSubDoc* viewer = nullptr;
        const int index = m_pViewers->currentIndex();
        // Entry 0 stands for a new viewer, and so does -1, the index of an empty list.
        if (index > 0) {
            // The entries past the first are the numbered viewers, in the workspace's order.
            int seen = 0;
            for (int i = 0; i < workspace->GetViewerCount() && viewer == nullptr; ++i) {
                CTavoViewerSubDoc* candidate = nullptr;
                // Viewers whose number is 0 are passed over without counting. With numbers 4, 0
                // and 7, entry 2 leads to viewer 7: seen is 1 at the first, still 1 at the second
                // and 2 at the third.
                if (workspace->GetViewer(i, &candidate) != 0 && ++seen == index)
                    viewer = candidate;
            }
        } else {
            viewer = new CTavoViewerSubDoc;
            // When no frame can be made, the viewer is deleted here and the null pointer skips the
            // filling below.
            if (!viewer->CreateFrame(true, nullptr)) {
                delete viewer;
                viewer = nullptr;
            }
        }
        // Items are added once the workspace is known to hold the viewer.
        if (viewer != nullptr && workspace->HasViewer(viewer) && m_pStored != nullptr)
            for (const auto& measurement : *m_pStored)
                viewer->AddItem(measurement.Get(), 0, false);
    }
    // The wizard may finish even when no calibration or viewer could be started.
    return true;
}

// The sheet.

CImportWiz* CImportWiz::s_pOpen = nullptr;

CImportWiz::CImportWiz(QWidget* parent) : CWizardSheet(kImportWizCaption, nullptr, parent)
{
    // Lets CancelImportWiz reach the open wizard; the destructor clears it again.
    s_pOpen = this;
    setMinimumSize(600, 480);
    // The pages are added in the order in which the user meets them. GoBack refers to the file and
    // finish pages by constants, so check those when a page is inserted or moved.
    AddPage(new CWizardPrj("Welcome to the import wizard.  This wizard will guide you through the "
                           "process of importing speaker measurements into your project.",
                           "Please select the target project for the import."));
    AddPage(new CImportWizCfg);
    AddPage(new CImportWizFile);
    AddPage(new CImportWizOptions);
    AddPage(new CImportWizParam);
    AddPage(new CSpkrMeasureWizFnsh(&m_strLastName, &m_imported,
                                    "The import of the loudspeaker has completed succesfully.  To "
                                    "continue importing measurements press [More]. To exit the "
                                    "wizard press [Finish]."));
    // Tells the project document about each measurement reported here; when the document is not a
    // CProjectDoc the cast gives null and nothing is sent.
    onMeasurementAdded = [this](IMeasurement* measurement) {
        if (auto* project = dynamic_cast<CProjectDoc*>(GetProjectDoc()))
            project->NotifyItemChanged(measurement);
    };
    if (QAbstractButton* back = button(QWizard::BackButton)) {
        // Removes the wizard's own handling of Back before GoBack is connected. With both in
        // place, one click would go back twice.
        disconnect(back, &QAbstractButton::clicked, this, nullptr);
        connect(back, &QAbstractButton::clicked, this, [this] { GoBack(); });
    }
}

CImportWiz::~CImportWiz()
{
    // The pointer is cleared just when it still names this wizard, so destroying an older one
    // cannot hide a newer one.
    if (s_pOpen == this)
        s_pOpen = nullptr;
}

void CImportWiz::GoBack()
{
    // Except on the finish page, Back keeps its ordinary meaning of one page back.
    if (currentId() != kPageFinish) {
        back();
        return;
    }
    // The files are cleared before the rows are redrawn, so the page does not show the previous
    // round. The jump passes over the parameter and options pages, and the chosen configuration
    // stays.
    ClearFiles();
    if (auto* files = dynamic_cast<CImportWizFile*>(page(kPageFile)))
        files->ShowSlots();
    BackTo(kPageFile);
}

CImportWiz* CImportWiz::LaunchImportWiz(QWidget* parent)
{
    // Callers must expect null when the wizard may not open now.
    if (!CanLaunchImportWiz())
        return nullptr;
    CWaitCursor wait;
    auto* wizard = new CImportWiz(parent);
    wizard->RunModeless(true);
    return wizard;
}

void CImportWiz::CancelImportWiz()
{
    // Does nothing when no import wizard is open.
    if (s_pOpen != nullptr)
        s_pOpen->EndWizard(IDCANCEL);
}

void CImportWiz::SetSettings(std::function<ImportWizSettings()> settings,
                             std::function<void(int)> rememberAutoRun)
{
    // Replaces both hooks together; passing an empty function brings back the default behaviour of
    // that hook.
    SettingsHook() = std::move(settings);
    AutoRunHook() = std::move(rememberAutoRun);
}

void CImportWiz::RememberAutoRun(int autoRun)
{
    if (AutoRunHook())
        AutoRunHook()(autoRun);
}

ImportWizSettings CImportWiz::Settings()
{
    // The hook is asked on each call, so pages see a changed setting at their next visit. Without
    // a hook the default-constructed settings apply.
    return SettingsHook() ? SettingsHook()() : ImportWizSettings{};
}

void CImportWiz::SetFileChooser(FileChooser chooser)
{
    ChooserHook() = std::move(chooser);
}

std::string CImportWiz::ChooseFile(const std::string& title, const std::string& start,
                                   const std::string& filter)
{
    // A replacement chooser receives the bar-separated filter and the start text unchanged,
    // including "*.tim" for no earlier file.
    if (ChooserHook())
        return ChooserHook()(title, start, filter);
    // The filter's "name|patterns" pairs as the dialog writes them.
    QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
    // Parts i and i + 1 form one entry, with spaces for semicolons because Qt separates patterns
    // that way: "*.txt;*.frd" becomes "(*.txt *.frd)". A last name without patterns is left out by
    // the loop's limit.
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    const QString chosen = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), Text(title), start == "*.tim" ? QString() : Text(start),
        filters.join(";;"), nullptr, QFileDialog::ReadOnly);
    // Cancelling gives an empty string, which BrowseFile takes as no choice.
    return chosen.toStdString();
}
