/*
 * Runs the level-setting page of a measurement wizard and finds a place for a window beside the
 * meters. Activate lays out six output choices, prepares the bar, starts a pass and then the
 * timer; Tick follows the pass from upload to playing and offers Next once the signal plays.
 * Clicking another output starts the pass afresh. The position, the configuration and the
 * measurement itself belong to the shared sheet.
 */
#include "measure/SpkrMeasureWizLevModel.h"

#include "device/IOManagerBar.h"
#include "shell/BoxMode.h"
#include "shell/MessageSink.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char kMeasureErrorText[] = "An error occured while processing the measurement.";
constexpr int kRows = 3;

} // namespace

CSpkrMeasureWizLevModel::CSpkrMeasureWizLevModel(CSpkrMeasureWizModel& sheet)
    : CProgress(2), m_sheet(sheet)
{
}

void CSpkrMeasureWizLevModel::SetTimer(bool run)
{
    m_bTimer = run;
    if (m_onTimer)
        m_onTimer(run);
}

void CSpkrMeasureWizLevModel::Activate()
{
    const com::ComPtr<IConfig> config = m_sheet.m_pConfig;
    SetError(false);
    m_bPlaying = false;
    for (Radio& radio : m_radios) {
        radio.checked = false;
        radio.enabled = false;
        radio.shown = false;
    }
    // 0 left, 1 right; -1 none.
    int side = -1;
    // The side is the parity of the output number: even outputs belong to side 0, odd ones to side
    // 1.
    if (m_sheet.m_nPosition == kPositionLeft || m_sheet.m_nPosition == kPositionMono)
        side = 0;
    else if (m_sheet.m_nPosition == kPositionRightSub || m_sheet.m_nPosition == kPositionRight)
        side = 1;
    else
        SetError(true);
    SetStepText(0, "Initialising Tavo");
    SetStepText(1, "Playing test signal");
    m_strInstruction = kLevelUploading;
    try {
        const LONG id = m_sheet.ConfigID();
        // Which rows the side shows and enables, the checked row, the labels' box mode.
        struct Layout
        {
            bool rows[kRows];
            bool labelled[kRows];
            bool enabled;
            int checked;
            int mode;
        };
        Layout layout{};
        bool known = true;
        switch (id) {
        case PQ_SINGLEAMP:
            layout = {{false, true, false}, {false, true, false}, false, 1, 3};
            break;
        case PQ_BIAMP:
            layout = {{false, true, true}, {true, true, true}, true, 1, 1};
            break;
        case PQ_TRIAMP:
            layout = {{true, true, true}, {true, true, true}, true, 0, 0};
            break;
        case PQ_SUBWOOFER:
            layout = {{true, false, false}, {true, false, false}, false, 0, 3};
            break;
        default:
            known = false;
            break;
        }
        if (known) {
            // An output is twice its row plus the side. For PQ_BIAMP on side 1, rows 1 and 2 show
            // outputs 3 and 5, and 3 is checked because the checked row is 1.
            for (int output = 0; output < 6; ++output) {
                const int row = output / 2;
                Radio& radio = m_radios[static_cast<std::size_t>(output)];
                // Labels are set before the side is tested, so both sides get them, and so does a
                // labelled row that is not shown, such as row 0 of PQ_BIAMP.
                radio.label = layout.labelled[row] ? GetDriverTypeName(layout.mode, output) : "";
                if (side < 0 || output % 2 != side || !layout.rows[row])
                    continue;
                radio.shown = true;
                radio.enabled = layout.enabled;
                radio.checked = row == layout.checked;
            }
        }
    } catch (...) {
        m_nButtons = PSWIZB_BACK;
        m_sheet.m_nPosition = -1;
    }
    PrepareBar();
    StartLevelPass();
    SetTimer(true);
    m_nButtons = PSWIZB_BACK;
}

void CSpkrMeasureWizLevModel::PrepareBar()
{
    IIOManagerBar& bar = m_sheet.Host().Bar();
    // The flag lives in the sheet, so once it is set, returning to this page leaves the fader
    // where it was.
    if (!m_sheet.m_bFaderReset)
        bar.SetFaderValue(0.0f);
    m_sheet.m_bFaderReset = 1;
    // The controls stay off during the upload; Tick turns them on when the signal starts.
    bar.EnableControls(0);
    // Next sets this flag, so coming back to the page does not begin the level setup again.
    if (!m_bNextPressed)
        bar.BeginLevelSetup();
}

void CSpkrMeasureWizLevModel::StartLevelPass()
{
    try {
        int row = -1;
        // Recovers the row from the checked output, 5 giving row 2. With nothing checked it stays
        // -1, and the switch then selects no driver where the choice depends on the row.
        for (int output = 0; output < 6; ++output)
            if (m_radios[static_cast<std::size_t>(output)].checked)
                row = output / 2;
        // The same row stands for different drivers: row 0 is the woofer for PQ_TRIAMP but the sub
        // in the default case.
        switch (m_sheet.ConfigID()) {
        case PQ_SINGLEAMP:
            m_sheet.SelectFullRange();
            break;
        case PQ_TRIAMP:
            if (row == 0)
                m_sheet.SelectWoofer();
            else if (row == 1)
                m_sheet.SelectMidrange();
            else if (row == 2)
                m_sheet.SelectTweeter();
            break;
        case PQ_SUBWOOFER:
            m_sheet.SelectSub();
            break;
        default:
            if (row == 0)
                m_sheet.SelectSub();
            else if (row == 1)
                m_sheet.SelectWoofer();
            else if (row == 2)
                m_sheet.SelectTweeter();
            break;
        }
    } catch (...) {
        SetError(true);
    }
    m_sheet.StartMeasurement(TRUE);
    SetCurrentStep(0);
    // Lets Tick repeat its start-of-signal work when the new pass reaches stage 1.
    m_bPlaying = false;
}

void CSpkrMeasureWizLevModel::DriverClicked(int output)
{
    if (output < 0 || output >= 6)
        return;
    // Clears the other outputs as well, because StartLevelPass reads the choice back from these
    // flags.
    for (int o = 0; o < 6; ++o)
        m_radios[static_cast<std::size_t>(o)].checked = o == output;
    StartLevelPass();
}

CSpkrMeasureWizLevModel::Outcome CSpkrMeasureWizLevModel::Tick()
{
    try {
        // Read before anything changes it, so a failed pass is shown at the step it had reached.
        const int previous = CurrentStep();
        const int stage = m_sheet.GetStage();
        IIOManagerBar& bar = m_sheet.Host().Bar();
        if (stage == CMeasurePrcss::kStageFailed) {
            // The timer stops before the message, so later ticks do not report the same failure
            // again.
            SetTimer(false);
            SetError(true);
            SetCurrentStep(previous);
            m_nButtons = PSWIZB_BACK;
            m_sheet.MuteAll();
            m_nProgress = 100;
            m_sheet.SayPassFailed(IDS_MEASURE_ERROR_LEVEL, kMeasureErrorText);
            return Outcome::Failed;
        }
        SetCurrentStep(stage);
        if (stage == 0) {
            m_nButtons = PSWIZB_BACK;
            m_nProgress = m_sheet.GetProgress(0);
            m_strInstruction = kLevelUploading;
        } else if (stage == 1) {
            // Runs once per pass, so the control panel is not brought up and the interruption flag
            // is not cleared on every tick.
            if (!m_bPlaying) {
                bar.EnableControls(-1);
                m_strInstruction = kLevelPlaying;
                m_nButtons = PSWIZB_BACK | PSWIZB_NEXT;
                m_sheet.m_bSignalInterrupted = 0;
                m_sheet.Host().ShowControlPanel();
                m_bPlaying = true;
            }
            // The bar runs round while the signal plays.
            m_nProgress = m_nProgress >= 100 ? 0 : m_nProgress + 10;
        }
        for (int kind = 0; kind < 3; ++kind)
            m_ioTexts[static_cast<std::size_t>(kind)] = bar.GetSettingText(kind);
        return Outcome::Running;
    } catch (...) {
        // Unlike a failed stage, which leaves the page with Back, an exception asks for the wizard
        // to end.
        SetTimer(false);
        m_sheet.Host().Message(IDS_MEASURE_ERROR_LEVEL, kMeasureErrorText, MB_OK);
        return Outcome::EndWizard;
    }
}

void CSpkrMeasureWizLevModel::Back()
{
    m_sheet.ResetProcess();
    m_sheet.Host().Bar().EnableControls(1);
}

void CSpkrMeasureWizLevModel::Next()
{
    m_bNextPressed = true;
    m_sheet.ResetProcess();
}

void CSpkrMeasureWizLevModel::Leave()
{
    m_nButtons = PSWIZB_BACK | PSWIZB_NEXT;
    SetTimer(false);
}

CRect PlaceClearOfMeters(const CRect& screen, const CRect& window, const CRect& meters)
{
    return PlaceClearOfMeters(screen, window, std::vector<CRect>{meters});
}

CRect PlaceClearOfMeters(const CRect& screen, const CRect& window, const std::vector<CRect>& parts)
{
    constexpr LONG kGap = 8;
    const LONG w = window.Width(), h = window.Height();
    const auto onScreen = [&](LONG x, LONG y) {
        // The left and top edges win when the window is larger than the screen: with a screen from
        // 0 to 1000 and a width of 1200, x becomes 0.
        x = std::max(screen.left, std::min(x, screen.right - w));
        y = std::max(screen.top, std::min(y, screen.bottom - h));
        return CRect(x, y, x + w, y + h);
    };
    CRect all;
    for (const CRect& part : parts)
        all.UnionRect(all, part);
    std::vector<CRect> candidates{onScreen(window.left, window.top)};
    const auto around = [&](const CRect& meters) {
        // Keeping a place on the screen can push it back over the meters, so candidates are only
        // proposals and their overlap is measured later.
        candidates.push_back(onScreen(meters.right + kGap, window.top));
        candidates.push_back(onScreen(meters.left - kGap - w, window.top));
        candidates.push_back(onScreen(window.left, meters.bottom + kGap));
        candidates.push_back(onScreen(window.left, meters.top - kGap - h));
        candidates.push_back(onScreen(meters.right + kGap, meters.bottom + kGap));
        candidates.push_back(onScreen(meters.left - kGap - w, meters.bottom + kGap));
    };
    around(all);
    // Tries the sides of each part too, since the screen may have no room beside the whole group.
    if (parts.size() > 1)
        for (const CRect& part : parts)
            around(part);
    const auto area = [](const CRect& place, const CRect& part) {
        CRect common;
        // Widened before multiplying, so a large overlap does not overflow a LONG.
        return common.IntersectRect(place, part)
                   ? static_cast<long long>(common.Width()) * common.Height()
                   : 0LL;
    };
    // Clear of the whole area of the meters comes first; then how much of each part a place
    // covers, the first part first.
    const auto covered = [&](const CRect& place) {
        // The leading 1 marks a place that touches the bounding area of several parts. With a
        // single part that area is the part itself, so the mark stays 0.
        std::vector<long long> areas{parts.size() > 1 ? (area(place, all) > 0 ? 1LL : 0LL) : 0LL};
        for (const CRect& part : parts)
            areas.push_back(area(place, part));
        return areas;
    };
    const auto moved = [&](const CRect& place) {
        return std::abs(place.left - window.left) + std::abs(place.top - window.top);
    };
    CRect best = candidates[0];
    for (const CRect& place : candidates) {
        const auto a = covered(place), b = covered(best);
        // Vectors compare element by element: {0, 0, 0} beats {1, 0, 0}, and {1, 0, 500} beats {1,
        // 20, 0}. Distance moved decides only between equal coverage, and on a full tie the
        // earlier candidate stays, the present place being first.
        if (a < b || (a == b && moved(place) < moved(best)))
            best = place;
    }
    return best;
}
