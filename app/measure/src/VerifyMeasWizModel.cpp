/*
 * Checks a correction by measuring the speaker again with the correction filter applied. The
 * selection page finds the chosen correction in a tree, stores it in the wizard model and copies
 * signal, averages and configuration into the shared sheet. For each driver, Select then sets the
 * output and loads the matching filter column, and after the run TruncateResults and
 * StoreVerification shorten and save the result. Those later steps need m_pCorrection, which the
 * page sets or clears as items are checked. Work on the sheet's matrices is mostly done inside a
 * CContextScope, which is left before a message box opens.
 */
#include "measure/VerifyMeasWizModel.h"

#include "link/BoxInfo.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/DebugDump.h"
#include "shell/ErrorReport.h"
#include "shell/MatrixConvert.h"
#include "shell/SmallHelpers.h"
#include "shell/TestSignals.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "widgets/WizardModel.h"
#include "pelmo/classes/ClassIids.h"
#include "tesk/OleSafeArray.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

// Refers to the wizard constructed last and does not own it.
CVerifyMeasWizModel* CVerifyMeasWizModel::s_pOpen = nullptr;

namespace {

constexpr LONG kDoubleArrays = 5; // PQ_R8

template <class I> bool Answers(IUnknown* object)
{
    return static_cast<bool>(com::QueryAs<I>(object));
}

// The correction a tree item's link leads to; null for any other item.
com::ComPtr<ICorrection> CorrectionOfItem(const CPelmTreeItems::Item* item)
{
    if (item == nullptr)
        return nullptr;
    const auto link = com::QueryAs<ISpkrCorrectionLink>(item->object.Get());
    if (!link)
        return nullptr;
    com::ComPtr<ICorrection> correction;
    ThrowIfFailed(link->get_Correction(correction.Put()));
    return correction;
}

// The first item, depth first, whose link leads to `correction`.
CPelmTreeItems::Item* FindLinkItem(const std::vector<std::unique_ptr<CPelmTreeItems::Item>>& items,
                                   ICorrection* correction)
{
    // An item is tested before its children. The comparison is by object identity, and a failing
    // link throws out of the whole search.
    for (const auto& item : items) {
        if (const auto linked = CorrectionOfItem(item.get()))
            if (com::IsSameObject(linked.Get(), correction))
                return item.get();
        if (CPelmTreeItems::Item* found = FindLinkItem(item->children, correction))
            return found;
    }
    return nullptr;
}

} // namespace

VerifyPageSet VerifyPagesFor(bool connected, const CBoxInfo& device, float sampleRate)
{
    if (!connected)
        return VerifyPageSet::NoDevice;
    // A 96000 Hz run needs both abilities, while other rates need only the first. The exact
    // comparison works because 96000 has an exact float representation.
    if (!device.SupportsMeasThroughBox() ||
        (sampleRate == 96000.0f && !device.Supports96kMeasThroughBox()))
        return VerifyPageSet::OldFirmware;
    return VerifyPageSet::Full;
}

// Converts the window from milliseconds to samples and adds one, so that the sample at the end is
// included. With a 2.5 ms delay, a 10 ms end and 44100 Hz, 551.25 is cut to 551 and the result is
// 552.
int VerifiedRows(float actDelayMs, float measureEndMs, LONG sampleRate)
{
    const double samples = (static_cast<double>(actDelayMs) + static_cast<double>(measureEndMs)) *
                           static_cast<double>(sampleRate) * 0.001;
    return static_cast<int>(std::trunc(samples)) + 1;
}

CVerifyMeasWizModel::CVerifyMeasWizModel(CSpkrMeasureWizModel& sheet, ISpkrEQDesign* design,
                                         float designRate, ICorrection* startCorrection)
    : m_pStartCorrection(startCorrection), m_pDesign(design), m_sheet(sheet)
{
    // Overwrites the rate in the shared sheet, which Initialise later reads to preset the 96 kHz
    // choice.
    m_sheet.m_fSampleRate = designRate;
    s_pOpen = this;
}

CVerifyMeasWizModel::~CVerifyMeasWizModel()
{
    // A wizard opened later may have taken the pointer over, and then it must stay.
    if (s_pOpen == this)
        s_pOpen = nullptr;
}

com::ComPtr<IBoxCfg> CVerifyMeasWizModel::AddBoxCfg(IProject* controlPanelProject)
{
    // ThrowIfFailed turns the missing project into an exception for the caller, so the returned
    // pointer is never the result of a null project.
    if (!controlPanelProject)
        ThrowIfFailed(E_POINTER);
    com::ComPtr<IBoxCfgs> configs;
    ThrowIfFailed(controlPanelProject->get_BoxCfgs(configs.Put()));
    com::ComPtr<IBoxCfg> config;
    ThrowIfFailed(
        configs->Add(com::ComBstr(com::Utf16FromUtf8(kVerifyBoxCfgName)).Get(), config.Put()));
    return config;
}

// Sets the output mask from driver and position, then loads the driver's filter column: 1 for
// woofer, sub and full range, 2 for tweeter, 3 for midrange. Apart from Sub, which clears the
// mask, a position that a driver does not list leaves the previous mask in place.
void CVerifyMeasWizModel::Select(Driver driver)
{
    CSpkrMeasureWizModel& s = m_sheet;
    const CBoxInfo* info = &s.Host().CachedBoxInfo();
    const auto bit = [info](int output) { return static_cast<int>(GetChannelBit(output, info)); };
    s.m_bHighPass = 0;
    s.m_bApplyFilter = 1;
    const int position = s.m_nPosition;
    int column = 1;
    switch (driver) {
    case Driver::Tweeter:
        if (position == kPositionLeft)
            s.m_nOutputMask = bit(4);
        else if (position == kPositionRight)
            s.m_nOutputMask = bit(5);
        column = 2;
        break;
    case Driver::Woofer: {
        // A bi-amp speaker's woofer is on the second pair of outputs.
        const bool biAmp = s.ConfigID() == PQ_BIAMP;
        if (position == kPositionLeft)
            s.m_nOutputMask = bit(biAmp ? 2 : 0);
        else if (position == kPositionRight)
            s.m_nOutputMask = bit(biAmp ? 3 : 1);
        break;
    }
    case Driver::Midrange:
        if (position == kPositionLeft)
            s.m_nOutputMask = bit(2);
        else if (position == kPositionRight)
            s.m_nOutputMask = bit(3);
        column = 3;
        break;
    case Driver::Sub:
        if (position == kPositionMono)
            s.m_nOutputMask = bit(0);
        else if (position == kPositionRightSub)
            s.m_nOutputMask = bit(1);
        else
            s.m_nOutputMask = 0;
        break;
    case Driver::FullRange:
        if (position == kPositionLeft || position == kPositionMono)
            s.m_nOutputMask = bit(2);
        else if (position == kPositionRightSub || position == kPositionRight)
            s.m_nOutputMask = bit(3);
        break;
    }
    LoadCorrectionFilter(column);
}

// Puts one column of the correction's data into the sheet's filter and does not pass on errors
// from reading it. When the data cannot be read, the filter becomes the single coefficient 1.0,
// which leaves a signal unchanged, and the user is told afterwards.
void CVerifyMeasWizModel::LoadCorrectionFilter(int column)
{
    bool unreadable = false;
    {
        CContextScope lock(m_sheet);
        try {
            if (!m_pCorrection)
                ThrowIfFailed(E_POINTER);
            com::ComPtr<IProject> root;
            ThrowIfFailed(m_pCorrection->get_Root(root.Put()));
            if (!root)
                ThrowIfFailed(E_POINTER);
            // Set on the root project before get_Data, because it concerns the type of the arrays
            // that are handed out.
            ThrowIfFailed(root->put_SafeArrayType(kDoubleArrays));
            com::ComVariant data;
            ThrowIfFailed(m_pCorrection->get_Data(&data));
            numrt::Array filters;
            // Data that is not an array leaves filters empty, and that counts as no correction:
            // the filter becomes 1.0 without a message.
            if ((data.vt & VT_ARRAY) != 0)
                SafeArrayToMatlab(data, filters);
            if (filters.isEmpty()) {
                m_sheet.m_Filter = numrt::Array(1.0);
            } else if (column < 1 || column > filters.cols()) {
                // A column the correction lacks is unreadable data, not a silent wrong filter.
                unreadable = true;
            } else {
                m_sheet.m_Filter = filters(numrt::all, column);
            }
        } catch (...) {
            unreadable = true;
        }
        // Replaces whatever filter an earlier driver left behind, while the scope is still held.
        if (unreadable)
            m_sheet.m_Filter = numrt::Array(1.0);
    }
    // The box waits with the numerical lock free.
    if (unreadable)
        m_sheet.Host().Message(0, kCorrectionDataError, MB_OK);
}

// Cuts the results to the correction's own time window and returns the number of rows kept. It
// uses the rate stored with the correction, not the sheet's. With 4096 rows and a window of 552
// samples, 552 rows remain; a window longer than the results changes nothing.
int CVerifyMeasWizModel::TruncateResults()
{
    if (!m_pCorrection)
        ThrowIfFailed(E_POINTER);
    LONG rate = 0;
    float end = 0.0f, delay = 0.0f;
    ThrowIfFailed(m_pCorrection->get_SampleRate(&rate));
    ThrowIfFailed(m_pCorrection->get_MeasureEnd(&end));
    ThrowIfFailed(m_pCorrection->get_ActDelay(&delay));
    // With no rows both limits of the clamp below are 0, which keeps its lower limit from
    // exceeding the upper one, as std::clamp requires.
    const int rows = m_sheet.m_Results.rows();
    // A window that is no window keeps one sample rather than none.
    const int n = std::clamp(VerifiedRows(delay, end, rate), std::min(1, rows), rows);
    if (n < rows) {
        CContextScope lock(m_sheet);
        m_sheet.m_Results = m_sheet.m_Results(numrt::colon(1, n), numrt::all);
    }
    return n;
}

// Saves the same values twice, in the correction itself and as a new datum in the control panel
// project. The correction is written first, so an error while adding the datum throws after the
// correction has already changed. The caller gets the datum and the correction's smoothing value.
CVerifyMeasWizModel::Stored CVerifyMeasWizModel::StoreVerification(IProject* controlPanelProject)
{
    if (!m_pCorrection || !controlPanelProject)
        ThrowIfFailed(E_POINTER);
    COleSafeArray values;
    MatlabToSafeArray(m_sheet.m_Results, values);
    {
        // The block ends the scope before the calls into the project begin.
        CContextScope lock(m_sheet);
        const numrt::Array& h = m_sheet.m_Results;
        SaveMatlabDebugFile("corrmeas.mat", {{"H", &h}});
    }
    ThrowIfFailed(m_pCorrection->put_VerifyMeas(values));

    Stored stored;
    com::ComPtr<IData> data;
    ThrowIfFailed(controlPanelProject->get_Data(data.Put()));
    ThrowIfFailed(data->Add(com::ComBstr(com::Utf16FromUtf8(kVerificationDatumName)).Get(),
                            stored.datum.Put()));
    ThrowIfFailed(stored.datum->put_Data(values));
    ThrowIfFailed(stored.datum->put_SampleRate(static_cast<LONG>(m_sheet.m_fSampleRate)));
    ThrowIfFailed(m_pCorrection->get_MeasSmooth(&stored.smoothing));
    return stored;
}

// The selection page.

CVerifyCorrMeasSelectModel::CVerifyCorrMeasSelectModel(CVerifyMeasWizModel& wizard,
                                                       CPelmTreeModel& tree)
    : m_wizard(wizard), m_tree(tree)
{
    m_bPause = m_wizard.Sheet().m_Settings.bPausMeas != 0;
}

// Gives the tree a code for each object by the interfaces it answers. The tests run in order, so
// an object that answers several gets the code of the first match. Null, unknown objects and
// errors give 0, and exceptions are reported here rather than thrown into the tree.
BYTE CVerifyCorrMeasSelectModel::FilterItem(IUnknown* object)
{
    if (object == nullptr)
        return 0;
    try {
        if (Answers<ISpkrCorrectionGroup>(object) || Answers<ISpkrEQDesign>(object))
            return 5;
        if (Answers<ISpkrCorrectionGroups>(object) || Answers<ISpkrCorrectionLinks>(object))
            return 4;
        if (Answers<ISpkrCorrectionLink>(object))
            return 9;
    } catch (...) {
        ReportCurrentException();
    }
    return 0;
}

void CVerifyCorrMeasSelectModel::Initialise(const CBoxInfo& device)
{
    CSpkrMeasureWizModel& sheet = m_wizard.Sheet();
    // Has to be known before the signal list is built, because the list depends on it.
    m_b96k = sheet.m_fSampleRate == 96000.0f;
    m_tree.EnableCheckBoxes(true);
    m_tree.SetItemCallback(&CVerifyCorrMeasSelectModel::FilterItem);
    m_tree.SetRoot(m_wizard.Design(), QString());
    m_nMaxLength = device.MaximumMeasurementLength(0);
    m_signals = TestSignalList(m_nMaxLength, m_b96k, sheet.m_Settings.bMoreMeasureSignals != 0);
    // The last signal is the default, and a remembered index replaces it only if it fits the list.
    // With 4 signals, a remembered 5 leaves the selection at 3; an empty list gives -1.
    m_nSignal = static_cast<int>(m_signals.size()) - 1;
    m_nAverages =
        std::clamp(sheet.m_Settings.nLastAveNumSel, 0, static_cast<int>(AveragesList().size()) - 1);
    const int remembered = sheet.m_Settings.nLastSourceSel;
    if (remembered >= 0 && remembered < static_cast<int>(m_signals.size()))
        m_nSignal = remembered;
    UpdateImprovement();
}

void CVerifyCorrMeasSelectModel::UpdateImprovement()
{
    char text[16];
    // Padded to two characters, so a gain of 3 reads as a blank and the digit.
    std::snprintf(text, sizeof text, "%2d", AveragesSnrGain(m_nAverages));
    m_strImprovement = text;
}

void CVerifyCorrMeasSelectModel::OnSetActive()
{
    // Paired with Unadvise in OnKillActive.
    m_tree.Advise(false);
    // The tree also counts as empty when its first root item carries no object, as with the
    // placeholder inserted below. A later visit therefore finds it and does not insert a second
    // one.
    m_bEmpty = m_tree.GetRootCount() == 0 ||
               (m_tree.FirstRootItem() != nullptr && !m_tree.FirstRootItem()->object);
    if (m_bEmpty && m_tree.GetRootCount() == 0)
        m_tree.InsertItem(nullptr, nullptr, QString::fromUtf8(kNoCorrectionsYet));
    if (m_wizard.m_pStartCorrection && !m_bEmpty) {
        try {
            if (CPelmTreeItems::Item* item =
                    FindLinkItem(m_tree.RootItems(), m_wizard.m_pStartCorrection.Get())) {
                // The wizard's correction and m_pLastChecked are set here too, so that Next
                // becomes available and a later check of another item clears this box.
                m_tree.SetItemCheck(item, true, true);
                m_tree.EnsureVisible(item);
                m_wizard.m_pCorrection = CorrectionOfItem(item);
                m_pLastChecked = item;
            }
        } catch (...) {
            ReportCurrentException();
        }
    }
}

void CVerifyCorrMeasSelectModel::OnKillActive()
{
    m_tree.Unadvise();
}

void CVerifyCorrMeasSelectModel::OnItemChecked(CPelmTreeItems::Item* item)
{
    try {
        com::ComPtr<ICorrection> correction;
        // Unchecking an item, or passing none, leaves the correction null, and Buttons then offers
        // only Back.
        if (item != nullptr && CPelmTreeModel::IsItemChecked(item))
            correction = CorrectionOfItem(item);
        m_wizard.m_pCorrection = correction;
    } catch (...) {
        // After a failed lookup no correction is chosen, so the previous one cannot be used by
        // mistake.
        m_wizard.m_pCorrection = nullptr;
        ReportCurrentException();
    }
    // One correction at a time.
    if (m_pLastChecked != nullptr && m_pLastChecked != item)
        m_tree.SetItemCheck(m_pLastChecked, false, true);
    m_pLastChecked = item;
}

void CVerifyCorrMeasSelectModel::OnAveragesSelChange(int index)
{
    m_nAverages = index;
    UpdateImprovement();
}

void CVerifyCorrMeasSelectModel::On96kClicked(bool checked)
{
    m_b96k = checked;
    RefillSignals();
}

void CVerifyCorrMeasSelectModel::RefillSignals()
{
    m_signals =
        TestSignalList(m_nMaxLength, m_b96k, m_wizard.Sheet().m_Settings.bMoreMeasureSignals != 0);
    const int count = static_cast<int>(m_signals.size());
    // The index is kept if it still fits, even though it may now mean another signal. Index 6 in a
    // list that shrank to 5 becomes 4; an empty list gives -1, which OnWizardNext rejects.
    if (m_nSignal < 0 || m_nSignal >= count)
        m_nSignal = count - 1;
}

unsigned CVerifyCorrMeasSelectModel::Buttons() const
{
    return m_wizard.m_pCorrection ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK;
}

// Climbs from the correction through its collection to the speaker configuration that owns it, and
// takes the configuration from there. These lookups and the range check come before the first
// change to the sheet, so a failure in them leaves it untouched. Errors are reported through the
// host and keep the page.
bool CVerifyCorrMeasSelectModel::OnWizardNext()
{
    CSpkrMeasureWizModel& sheet = m_wizard.Sheet();
    try {
        if (!m_wizard.m_pCorrection)
            ThrowIfFailed(E_POINTER);
        com::ComPtr<ICorrections> corrections;
        ThrowIfFailed(m_wizard.m_pCorrection->get_Parent(corrections.Put()));
        if (!corrections)
            ThrowIfFailed(E_POINTER);
        com::ComPtr<ISpkrEQConfig> owner;
        ThrowIfFailed(corrections->get_Parent(owner.Put()));
        if (!owner)
            ThrowIfFailed(E_POINTER);
        com::ComPtr<IConfig> config;
        ThrowIfFailed(owner->get_Config(config.Put()));
        // Protects the index into m_signals below, including the -1 of an empty list.
        if (m_nSignal < 0 || m_nSignal >= static_cast<int>(m_signals.size()))
            ThrowIfFailed(E_INVALIDARG);
        sheet.m_pConfig = config;
        sheet.m_nAverages = IndexToAverages(m_nAverages);
        const UINT resource = m_signals[static_cast<std::size_t>(m_nSignal)].resource;
        sheet.m_nSignalId = static_cast<int>(resource);
        int length = 0;
        sheet.m_pSignal = LoadTestSignal(resource, &length);
        // A signal that did not load gets length 0, and the page still moves on.
        sheet.m_nSignalLength = sheet.m_pSignal ? length : 0;
        sheet.m_bPause = m_bPause ? 1 : 0;
        sheet.m_Settings.bPausMeas = sheet.m_bPause;
        sheet.m_Settings.nLastSourceSel = m_nSignal;
        // The stored settings are read afresh and only two fields are replaced, so other values in
        // the sheet's copy are not written back with them.
        SpkrMeasureSettings remembered = sheet.Host().ReadSettings();
        remembered.bPausMeas = sheet.m_bPause;
        remembered.nLastSourceSel = m_nSignal;
        sheet.Host().WriteSettings(remembered);
        return true;
    } catch (...) {
        sheet.Host().ReportError(std::current_exception());
        return false;
    }
}
