/*
 * Keeps the boxes of a configuration diagram in a grid of rows and positions, and turns mouse, key
 * and drag input into selection, editing and drops. Rebuild reads the mode of the document's
 * current bank and fills the grid from a table of percent rectangles; row 0 is the EQ column, row
 * 1 holds the speaker boxes. Pointer input goes through HitTest and then GetFilter, where an index
 * of -1 stands for no box. The selected row and index are shared by the key, property and drawing
 * code. Redraws, selection changes and the output dialog leave through optional callbacks, tested
 * before use.
 */
#include "device/BoxCfgCtrlModel.h"

#include "shell/ComError.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"

#include "com/Bstr.h"

namespace {

// {1, 0, 30, 64, 5, 59} is row 1, index 0, from 30 to 64 percent across and from 5 to 59 percent
// down.
struct BoxPlace
{
    int row, index, left, right, top, bottom;
};

// Per mode: the EQ column's boxes, then the speaker boxes, in percent of the client area.
std::vector<BoxPlace> PlacesOf(int mode)
{
    // In each mode the row 0 boxes share one rectangle. HitTest keeps the first of equal
    // distances, so a click in that column finds index 0.
    switch (mode) {
    case PQ_BM_TRIAMP:
        return {{0, 0, 1, 29, 5, 99},
                {0, 3, 1, 29, 5, 99},
                {1, 0, 30, 64, 5, 59},
                {1, 3, 65, 99, 5, 59}};
    case PQ_BM_BIAMPSTEREO:
    case PQ_BM_FULLRANGESTEREO:
        return {{0, 0, 1, 29, 5, 99},   {0, 1, 1, 29, 5, 99},  {0, 2, 1, 29, 5, 99},
                {0, 3, 1, 29, 5, 99},   {1, 0, 30, 64, 5, 49}, {1, 1, 30, 64, 50, 99},
                {1, 2, 65, 99, 50, 99}, {1, 3, 65, 99, 5, 49}};
    case PQ_BM_BIAMPMONO:
    case PQ_BM_FULLRANGEMONO:
        return {{0, 0, 1, 29, 5, 99},  {0, 1, 1, 29, 5, 99},   {0, 3, 1, 29, 5, 99},
                {1, 0, 30, 64, 5, 49}, {1, 1, 40, 90, 50, 99}, {1, 3, 65, 99, 5, 49}};
    default:
        // Any other mode, including the -1 that Rebuild uses when there is no bank, has no boxes.
        return {};
    }
}

// These modes have lower speaker boxes at 1 and 2, the mono ones a single box at 1. OnKeyDown
// needs the difference to decide where Down and Right lead.
bool IsStereoSub(int mode)
{
    return mode == PQ_BM_BIAMPSTEREO || mode == PQ_BM_FULLRANGESTEREO;
}

bool IsMonoSub(int mode)
{
    return mode == PQ_BM_BIAMPMONO || mode == PQ_BM_FULLRANGEMONO;
}

std::string NameOf(_Collectable* item)
{
    com::ComBstr name;
    if (item)
        ThrowIfFailed(item->get_Name(name.Put()));
    return com::Utf8FromBstr(name.Get());
}

} // namespace

CBoxCfgCtrlModel::CBoxCfgCtrlModel(IBoxCfgDiagramDoc* doc) : m_pDoc(doc) {}

CBoxCfgCtrlModel::~CBoxCfgCtrlModel() = default;

void CBoxCfgCtrlModel::SetDocument(IBoxCfgDiagramDoc* doc)
{
    m_pDoc = doc;
    // The boxes were built for the former document, so they are dropped. With a null document the
    // grid then stays empty.
    Rebuild(TRUE);
}

com::ComPtr<IBoxCfgBank> CBoxCfgCtrlModel::GetBank() const
{
    IBoxCfg* config = GetBoxCfg();
    if (!config)
        return {};
    com::ComPtr<IBoxCfgBank> bank;
    // m_pDoc needs no test of its own, since a configuration from GetBoxCfg means it is set. A
    // failed call gives an empty pointer instead of an exception, so callers test the result.
    if (FAILED(config->get_Bank(m_pDoc->GetCurrentProfile(), bank.Put())))
        return {};
    return bank;
}

IBoxCfg* CBoxCfgCtrlModel::GetBoxCfg() const
{
    return m_pDoc ? m_pDoc->GetBoxCfg() : nullptr;
}

void CBoxCfgCtrlModel::DeleteFilters()
{
    for (auto& row : m_filters)
        for (auto& filter : row)
            filter.reset();
}

// TRUE drops the boxes and the selection first. FALSE only fills slots that are still empty, so
// use TRUE when a new mode or profile must give new boxes.
void CBoxCfgCtrlModel::Rebuild(BOOL deleteBoxes)
{
    if (deleteBoxes) {
        DeleteFilters();
        m_nSelIndex = -1;
        m_nMode = -1;
    }
    try {
        if (GetBoxCfg()) {
            const com::ComPtr<IBoxCfgBank> bank = GetBank();
            LONG mode = -1;
            if (bank)
                ThrowIfFailed(bank->get_Config(&mode));
            m_nMode = mode;
            const int profile = m_pDoc->GetCurrentProfile();
            for (const BoxPlace& p : PlacesOf(m_nMode)) {
                auto& slot =
                    m_filters[static_cast<std::size_t>(p.row)][static_cast<std::size_t>(p.index)];
                if (!slot)
                    slot = std::make_unique<CBoxCfgCtrlFilter>(this, profile, p.row, p.index,
                                                               p.left, p.right, p.top, p.bottom);
            }
        }
    } catch (...) {
        // A failure is reported here and not passed on. Boxes made before it stay, and the redraw
        // below is still requested.
        ReportCurrentException();
    }
    if (m_onInvalidate)
        m_onInvalidate();
}

CBoxCfgCtrlFilter* CBoxCfgCtrlModel::GetFilter(int row, int index) const
{
    // Out-of-range values are allowed, so the row 1, index -1 that HitTest returns for a miss can
    // be passed straight in.
    if (row < 0 || row >= kRows || index < 0 || index >= kPositions)
        return nullptr;
    return m_filters[static_cast<std::size_t>(row)][static_cast<std::size_t>(index)].get();
}

void CBoxCfgCtrlModel::SelectFilter(int row, int index)
{
    if (!m_bSelectable) {
        if (m_bReadOnlyMessage)
            AfxMessageBox(kBoxCfgReadOnlyMessage, MB_OK, kBoxCfgReadOnlyMessageId);
        return;
    }
    // Choosing the selected box again ends here, so neither callback runs without a change.
    if (row == m_nSelRow && index == m_nSelIndex)
        return;
    // The old box is looked up before the members are overwritten, because its place is lost
    // afterwards. An index of -1 clears the selection: no new box is marked, but the old one is
    // still released.
    CBoxCfgCtrlFilter* previous = m_nSelIndex != -1 ? GetFilter(m_nSelRow, m_nSelIndex) : nullptr;
    m_nSelRow = row;
    m_nSelIndex = index;
    if (CBoxCfgCtrlFilter* selected = index != -1 ? GetFilter(row, index) : nullptr)
        selected->Select(TRUE);
    if (previous)
        previous->Select(FALSE);
    if (m_onInvalidate)
        m_onInvalidate();
    // Runs last, when the members and both boxes already hold the new state, so a listener can
    // read the model.
    if (m_onSelChange)
        m_onSelChange(m_nSelRow, m_nSelIndex);
}

void CBoxCfgCtrlModel::EnableFilter(int row, int index, BOOL enable)
{
    if (CBoxCfgCtrlFilter* filter = index != -1 ? GetFilter(row, index) : nullptr)
        filter->Enable(enable);
}

void CBoxCfgCtrlModel::ShowFilter(int row, int index, BOOL show)
{
    if (CBoxCfgCtrlFilter* filter = index != -1 ? GetFilter(row, index) : nullptr)
        filter->Show(show);
}

std::pair<int, int> CBoxCfgCtrlModel::HitTest(CPoint point, DWORD tolerance,
                                              const CRect& client) const
{
    std::pair<int, int> result{1, -1};
    // The comparison below is strict, so a box at exactly the tolerance is missed: with 10,
    // distance 9 hits and 10 does not. With 1, as the drop methods pass, only distance 0 counts.
    DWORD best = tolerance;
    for (int row = 0; row < kRows; ++row) {
        for (int index = 0; index < kPositions; ++index) {
            const CBoxCfgCtrlFilter* filter = GetFilter(row, index);
            if (!filter)
                continue;
            const DWORD distance = filter->HitTest(point, client);
            if (distance < best) {
                best = distance;
                result = {row, index};
            }
            if (distance == 0)
                return result;
        }
    }
    return result;
}

com::ComPtr<IBoxCfgSpkr> CBoxCfgCtrlModel::OnLButtonDown(CPoint point, const CRect& client)
{
    const auto [row, index] = HitTest(point, 10, client);
    // A miss clears the selection, since HitTest then gives index -1.
    SelectFilter(row, index);
    const CBoxCfgCtrlFilter* selected = GetSelectedFilter();
    if (selected && selected->GetRow() == 1 && selected->GetProfileSpeaker())
        return com::ComPtr<IBoxCfgSpkr>(selected->GetProfileSpeaker());
    return {};
}

void CBoxCfgCtrlModel::OnLButtonDblClk(CPoint point, const CRect& client, bool onPropertyPage)
{
    if (onPropertyPage)
        return;
    // Accepts distances up to 99, where the single click stops at 9. If that still finds no box,
    // the selection is cleared and OpenProperties has nothing to open.
    const auto [row, index] = HitTest(point, 100, client);
    SelectFilter(row, index);
    OpenProperties();
}

void CBoxCfgCtrlModel::OnRButtonDown(CPoint point, const CRect& client)
{
    const auto [row, index] = HitTest(point, 100, client);
    SelectFilter(row, index);
}

// Moves the selection to the next visible box in the key's direction and returns true even if
// nothing moved. Enter returns false, whether or not a box was selected.
bool CBoxCfgCtrlModel::OnKeyDown(BoxCfgKey key)
{
    if (key == BoxCfgKey::Enter) {
        if (m_nSelIndex != -1)
            OpenProperties();
        return false;
    }
    int row = m_nSelRow, index = m_nSelIndex;
    // A place without a visible box is passed by applying the same key again from there. In a
    // stereo mode with box 0 of row 1 hidden, Left from box 3 goes through 0 and ends at the EQ
    // box.
    for (int step = 0; step < 10; ++step) {
        int nextRow = row, next = index;
        // With no selection, the first step leads to speaker box 0 whichever arrow was pressed.
        if (index == -1) {
            nextRow = 1;
            next = 0;
        } else {
            switch (key) {
            case BoxCfgKey::Left:
                if (row == 1) {
                    if (index == 3 || index == 2) {
                        next = index == 3 ? 0 : 1;
                    } else {
                        nextRow = 0;
                        next = 0;
                    }
                }
                break;
            case BoxCfgKey::Up:
                // Up and Down keep the row, so in the EQ column they can reach a box that lies
                // under the first one.
                if (index == 1)
                    next = 0;
                else if (index == 2)
                    next = 3;
                break;
            case BoxCfgKey::Right:
                // From the EQ column, Right enters at box 0 whatever the index was. From box 3, or
                // box 1 in a mono mode, nothing changes and the walk ends.
                if (row == 0) {
                    next = 0;
                } else if (index == 0) {
                    next = 3;
                } else if (index == 1 && IsStereoSub(m_nMode)) {
                    next = 2;
                }
                nextRow = 1;
                break;
            case BoxCfgKey::Down:
                if (IsMonoSub(m_nMode) && (index == 0 || index == 3))
                    next = 1;
                else if (IsStereoSub(m_nMode) && index == 0)
                    next = 1;
                else if (IsStereoSub(m_nMode) && index == 3)
                    next = 2;
                break;
            case BoxCfgKey::Enter:
                break;
            }
        }
        // There is no way on in this direction. The selection stays as it was, even if hidden
        // places were passed.
        if (nextRow == row && next == index)
            break;
        row = nextRow;
        index = next;
        const CBoxCfgCtrlFilter* landing = GetFilter(row, index);
        if (landing && landing->IsVisible()) {
            SelectFilter(row, index);
            break;
        }
    }
    return true;
}

void CBoxCfgCtrlModel::OpenProperties()
{
    if (m_nSelIndex == -1)
        return;
    if (m_nSelRow == 0) {
        AfxMessageBox(kBoxCfgEqTabMessage, MB_OK);
        return;
    }
    CBoxCfgCtrlFilter* filter = GetSelectedFilter();
    if (!filter)
        return;
    try {
        IBoxCfgSpkr* speaker = filter->GetProfileSpeaker();
        if (!speaker)
            ThrowIfFailed(E_POINTER);
        com::ComBstr name;
        ThrowIfFailed(filter->GetSpeaker()->get_DisplayName(name.Put()));
        BoxCfgOutputRequest request;
        request.caption = com::Utf8FromBstr(name.Get()) + ": Filter Properties";
        request.configType = filter->GetConfigID();
        request.position = filter->GetPosition();
        request.speaker = speaker;
        // The request carries plain pointers taken from the filter, which must keep its speakers
        // alive while the callback runs.
        for (std::size_t k = 0; k < 3; ++k)
            request.further[k] = filter->GetFurtherSpeakers()[k].Get();
        if (m_onOpenOutput && m_onOpenOutput(request)) {
            const int position = filter->GetPosition();
            LONG mode = PQ_FM_DISABLE;
            // Read after the callback has returned true, so the check below sees the values as
            // they were edited.
            ThrowIfFailed(speaker->get_Mode(&mode));
            // An output in use at a lower position needs filter 1 switched on and not set to
            // high-pass. Otherwise a warning appears, but the edit is kept.
            if ((position == 1 || position == 2) && mode != PQ_FM_DISABLE) {
                LONG enabled = 0, kind = 0;
                ThrowIfFailed(speaker->get_FilterEnable(1, &enabled));
                ThrowIfFailed(speaker->get_FilterMode(1, &kind));
                if (!enabled || kind == PQ_LFM_HIGHPASS) {
                    if (m_onWarning)
                        m_onWarning(kBoxCfgSubwooferLimitWarning);
                    else
                        AfxMessageBox(kBoxCfgSubwooferLimitWarning, MB_OK | MB_ICONWARNING);
                }
            }
            // The profile's computed filters no longer match its outputs.
            if (const com::ComPtr<IBoxCfgBank> bank = GetBank())
                ThrowIfFailed(bank->put_DataValid(0));
        }
    } catch (...) {
        ReportCurrentException();
    }
    InvalidateFilter(filter);
}

DWORD CBoxCfgCtrlModel::GetDropEffect(CPoint point, const CRect& client, IUnknown* dragged) const
{
    const auto [row, index] = HitTest(point, 1, client);
    const CBoxCfgCtrlFilter* filter = GetFilter(row, index);
    if (!filter || !dragged)
        return kDropEffectNone;
    try {
        // An EQ box takes a room's equaliser as a copy of its points.
        if (row == 0)
            return IsRoomWithEqualiser(dragged) ? kDropEffectCopy : kDropEffectNone;
        if (row != 1)
            return kDropEffectNone;
        IBoxCfg* config = GetBoxCfg();
        auto output = com::QueryAs<IBoxCfgSpkr>(dragged);
        auto correction = com::QueryAs<ICorrection>(dragged);
        // Objects that are neither an output nor a correction skip this test and end with no drop
        // effect further down.
        if ((output || correction) && !IsSameRoot(dragged, config))
            return kDropEffectNone;
        const LONG needed = filter->GetConfigID();
        if (correction) {
            const LONG type = CorrectionConfigID(correction.Get());
            // A subwoofer box also takes a single-amp correction, but not the other way round. An
            // object that offers both interfaces and fails here still gets the output test below.
            if (type == needed || (needed == PQ_SUBWOOFER && type == PQ_SINGLEAMP))
                return kDropEffectLink;
        }
        if (output) {
            LONG type = 0;
            ThrowIfFailed(output->get_ConfigID(&type));
            if (type == needed)
                return kDropEffectCopy;
        }
    } catch (...) {
        // A drag over the window asks again at the next move; nothing is reported meanwhile.
    }
    return kDropEffectNone;
}

void CBoxCfgCtrlModel::Drop(CPoint point, const CRect& client, IUnknown* dragged)
{
    const auto [row, index] = HitTest(point, 1, client);
    CBoxCfgCtrlFilter* filter = GetFilter(row, index);
    // An EQ box needs an object that offers IRoomEQ; a speaker box is handed the object without a
    // type test at this point.
    if (filter && (row == 1 || (row == 0 && com::QueryAs<IRoomEQ>(dragged))))
        filter->Drop(dragged);
}

std::string CBoxCfgCtrlModel::GetTitle() const
{
    IBoxCfg* config = GetBoxCfg();
    const com::ComPtr<IBoxCfgBank> bank = GetBank();
    if (!config || !bank)
        return "";
    // A name that cannot be read throws. Draw catches this and paints the boxes without a title.
    return NameOf(config) + " - " + NameOf(bank.Get());
}

void CBoxCfgCtrlModel::Draw(IBoxCfgPainter& painter, const CRect& client) const
{
    painter.FillBackground(client);
    try {
        // Multiplying before dividing keeps the percentage from becoming zero in whole numbers: a
        // height of 400 with top 0 gives 400 * 5 / 100 - 1 = 19, just above the boxes, which start
        // at 5 percent.
        const CRect band(client.left, client.top, client.right,
                         client.top + client.Height() * 5 / 100 - 1);
        painter.DrawTitle(GetTitle(), band);
    } catch (...) {
        // The title is left out; the boxes still show what they can.
    }
    if (const CBoxCfgCtrlFilter* eq = GetFilter(0, 0))
        eq->Draw(painter, client);
    for (int index = 0; index < kPositions; ++index)
        if (const CBoxCfgCtrlFilter* filter = GetFilter(1, index))
            filter->Draw(painter, client);
    // The other EQ boxes lie under the first; a selected one shows its frame on top.
    const CBoxCfgCtrlFilter* selected = GetSelectedFilter();
    if (selected && selected->GetRow() == 0 && selected->GetPosition() != 0)
        selected->Draw(painter, client);
}

// The argument is not used, because the callback takes none: a change to one box asks for the same
// redraw as a full rebuild.
void CBoxCfgCtrlModel::InvalidateFilter(const CBoxCfgCtrlFilter*) const
{
    if (m_onInvalidate)
        m_onInvalidate();
}
