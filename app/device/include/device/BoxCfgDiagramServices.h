#pragma once

// What the configuration diagram needs from outside: the document that shows a configuration
// (the configuration sub-document implements it), and a surface to draw on (the control's
// painter on screen, a recorder in tests).
#include "tesk/ChartTypes.h"
#include "win/Gdi.h"

#include <numrt/Array.h>

#include <string>
#include <vector>

struct IBoxCfg;
struct ISpeakerEQ;
struct ICorrection;

class IBoxCfgDiagramDoc
{
public:
    virtual ~IBoxCfgDiagramDoc() = default;
    // Not a counted reference; null when there is no configuration.
    virtual IBoxCfg* GetBoxCfg() = 0;
    // The profile shown, 0 to 3.
    virtual int GetCurrentProfile() = 0;
    // The profile's points as columns of frequency (Hz), gain (dB) and width; FALSE when it has
    // none.
    virtual BOOL GetEqualiserData(int profile, numrt::Array& frequency, numrt::Array& gain,
                                  numrt::Array& width) = 0;
    // Output `position` (0 to 3) of the profile takes the speaker or the correction.
    virtual void AssignSpeaker(int profile, int position, ISpeakerEQ* speaker) = 0;
    virtual void AssignCorrection(int profile, int position, ICorrection* correction) = 0;
    // The control panel's document shows the configuration's timestamp too.
    virtual bool IsControlPanelDoc() { return false; }
    // The profile's equaliser points were replaced in the data model (pasted or dropped on its
    // EQ box): the equaliser chart shows them, and the control panel sends them to the device.
    virtual void OnEqualiserStored(int profile) { (void)profile; }
};

// The drawing calls of the diagram, in client coordinates (right and bottom exclusive).
class IBoxCfgPainter
{
public:
    virtual ~IBoxCfgPainter() = default;
    virtual void FillBackground(const CRect& rect) = 0;
    // The title band: centred text in the scheme's font at the band's height.
    virtual void DrawTitle(const std::string& text, const CRect& band) = 0;
    // The pen, brush, font and text colours of a selected or an ordinary box.
    virtual void SelectBoxStyle(bool selected) = 0;
    // A one-pixel line through the points in the colour.
    virtual void DrawPolyline(const std::vector<CPoint>& points, COLORREF color) = 0;
    // In the box style's pen (and brush).
    virtual void DrawLine(CPoint from, CPoint to) = 0;
    virtual void DrawRectangle(const CRect& rect) = 0;
    virtual void DrawEllipse(const CRect& rect) = 0;
    virtual int TextHeight(const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual void DrawText(CPoint at, const std::string& text, const CRect& clip) = 0;
    // A 16 x 16 image of the diagram's image list at its top left corner.
    virtual void DrawIcon(CPoint at, int index) = 0;
    // The width of a window frame, which a selected box's border takes.
    virtual int FrameWidth() = 0;
};
