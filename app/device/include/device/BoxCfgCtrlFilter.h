#pragma once

// One box of the configuration diagram: the parametric-EQ column of a profile (row 0) or one
// speaker position (row 1). It knows its place in percent of the diagram's client area and the
// profile output it stands for, lays out its lines, tells how far a point lies from it, and
// decides what a pasted or dropped data-model object does to it.
#include "device/BoxCfgDiagramServices.h"

#include "com/Unknown.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "tesk/ChartTypes.h"
#include "win/WinTypes.h"

#include <array>
#include <string>
#include <vector>

struct ICorrection;
class CBoxCfgCtrlModel;

// The configuration type (PQConfig) of the speaker configuration a correction was made for.
// Data-model failures throw _com_error, as they do in the next one.
LONG CorrectionConfigID(ICorrection* correction);
// Whether both objects are items of the same root; an object without a root never is.
bool IsSameRoot(IUnknown* a, IUnknown* b);
// Whether the object is a room whose equaliser a profile can take (three rows, a point or
// more). Data-model failures throw _com_error.
bool IsRoomWithEqualiser(IUnknown* object);

// One line of a box: its text and its image (0 or -1 for none).
struct BoxCfgLine
{
    std::string text;
    int icon = 0;
    friend bool operator==(const BoxCfgLine&, const BoxCfgLine&) = default;
};

// A part of a speaker drawing: a rectangle, or the ellipse inside one.
struct BoxCfgShape
{
    CRect rect;
    bool ellipse = false;
};

// A line as placed in its box: where its text starts, its icon's corner (when it shows one) and
// the room the icon and text take, clipped to the box.
struct BoxCfgPlacedLine
{
    BoxCfgLine line;
    CPoint text;
    CPoint icon;
    bool showsIcon = false;
    CRect extent;
};

// Where everything of a box goes: its outline, the lines drawn, the separator under the title
// and the speaker drawing, which keeps clear of every line.
struct BoxCfgBoxLayout
{
    CRect box;
    std::vector<BoxCfgPlacedLine> lines;
    bool separator = false;
    CPoint separatorFrom, separatorTo;
    std::vector<BoxCfgShape> drawing;
};

class CBoxCfgCtrlFilter
{
public:
    // The speaker objects come from profile `profile` of the diagram's configuration; the
    // data model's errors reach the caller as _com_error.
    CBoxCfgCtrlFilter(CBoxCfgCtrlModel* diagram, int profile, int row, int position, int left,
                      int right, int top, int bottom);

    CRect GetRect(const CRect& client) const;
    // 0 inside, else the horizontal plus the vertical excess; a disabled box is never nearest.
    DWORD HitTest(CPoint point, const CRect& client) const;
    void Enable(BOOL enable) { m_bDisabled = !enable; }
    BOOL IsEnabled() const { return !m_bDisabled; }
    void Show(BOOL show) { m_bVisible = show; }
    BOOL IsVisible() const { return m_bVisible; }
    void Select(BOOL selected) { m_bSelected = selected; }
    BOOL IsSelected() const { return m_bSelected; }
    int GetRow() const { return m_nRow; }
    int GetPosition() const { return m_nPosition; }

    // The configuration type (PQConfig) a speaker or correction needs to fit this position.
    LONG GetConfigID() const;
    com::ComPtr<_Collectable> GetSpeaker() const;
    IBoxCfgSpkr* GetProfileSpeaker() const { return m_spSpeaker.Get(); }
    const std::array<com::ComPtr<IBoxCfgSpkr>, 3>& GetFurtherSpeakers() const
    {
        return m_spFurther;
    }

    // The object is what the clipboard names (null when it names nothing). Errors are reported;
    // the check then answers FALSE.
    BOOL CanPaste(IUnknown* object) const;
    void Paste(IUnknown* object);
    void Drop(IUnknown* object);

    // The lines the box shows, in order.
    std::vector<BoxCfgLine> GetLines() const;
    // The painter answers the text sizes and the frame width.
    BoxCfgBoxLayout Layout(IBoxCfgPainter& painter, const CRect& client) const;
    void Draw(IBoxCfgPainter& painter, const CRect& client) const;

    std::string FilterDescription(short filter) const;
    static int GetFilterIcon(LONG filterMode);

private:
    void AddSpeakerLines(std::vector<BoxCfgLine>& lines) const;
    void AddEqLines(std::vector<BoxCfgLine>& lines) const;
    void AddFilterLines(std::vector<BoxCfgLine>& lines, short filter,
                        const std::string& label) const;
    void DrawUnchecked(IBoxCfgPainter& painter, const CRect& client) const;
    bool ShowsProperties() const;

    int m_nLeft;
    int m_nTop;
    int m_nRight;
    int m_nBottom;
    BOOL m_bSelected = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bVisible = TRUE;
    CBoxCfgCtrlModel* m_pDiagram;
    int m_nRow;
    int m_nPosition;
    int m_nProfile;
    com::ComPtr<IBoxCfgSpkr> m_spSpeaker;
    std::array<com::ComPtr<IBoxCfgSpkr>, 3> m_spFurther;
};
