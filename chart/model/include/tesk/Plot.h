/*
 * Defines the base that the chart's curves derive from, along with the hit record, the style bits
 * and the object classes beneath it. A hit test fills a CChartHP, and the same record type is then
 * handed to the cursor and drag operations. The base versions of the point, edit and drag
 * operations do nothing and answer 0 or -1, so a derived plot overrides those it supports. Curve
 * data is not stored here: a cube pointer, a column and a face say where it lies, and GetVector
 * fetches it as X, Y or Z.
 */
#pragma once

// One curve of a chart: a view of one face of a data cube with a title, pens and style bits.
// The chart draws, hit-tests and edits it only through its virtual operations.
#include "common/Instance.h"
#include "common/InstancePtr.h"
#include "mfc/Archive.h"
#include "mfc/String.h"
#include "tesk/ChartPaintTarget.h"
#include "tesk/ChartTypes.h"
#include "tesk/DataCube.h"
#include "tesk/DataVector.h"

class CChartCtrl;
class CChartData;

// A hit-test result: plot, point, kind and sub-kind.
struct CChartHP
{
    // -1 stands for no plot and no point, so a default-made record is the empty selection;
    // CChartCtrl passes CChartHP{} to SelectPlot to clear it.
    int m_nPlot = -1;
    int m_nPoint = -1;
    WORD m_wKind = 0;
    WORD m_wSubKind = 0;
    // Compares the kind and sub-kind too: two hits on the same point but on different handles are
    // unequal.
    friend bool operator==(const CChartHP&, const CChartHP&) = default;
};

enum HitTestDepth { HTD_AREAS = 0, HTD_PLOTS = 1, HTD_LEGEND = 2 };
// Y comes first, so a plain index counted in x, y, z order would fetch the wrong vector.
enum CHART_DATA_ENUM_XYX { XYX_Y = 0, XYX_X = 1, XYX_Z = 2 };

class CObject
{
public:
    virtual ~CObject() = default;
    // Writes and reads nothing, so a derived class with state to keep has to override it.
    virtual void Serialize(CArchive&) {}
};

// What shows a tool tip: a plot or a chart cursor. The chart fills the hit record and the unit
// texts before it asks for the text.
class CToolTipObject : public CObject, public CInstance
{
public:
    virtual UINT SetMouseCursor(const CChartHP&) { return 0; }
    virtual CString ToolText() const { return {}; }

    CChartHP m_hit;
    CString m_strXUnits;
    CString m_strYUnits;
    CString m_strY2Units;
    BYTE m_bToolTip = 0;
};

namespace PlotStyle {
// Derived plots put bits of their own into the same DWORD, such as eqFullEdit (0x1000) and the
// limit edits (0x10000 to 0x80000). A new general bit must stay clear of those values.
constexpr DWORD visible = 0x1;
constexpr DWORD draggable = 0x2;
constexpr DWORD neverSelectedPen = 0x20;
constexpr DWORD selected = 0x40;
constexpr DWORD selectable = 0x80;
constexpr DWORD hoverSelection = 0x100;
constexpr DWORD noAutoYBounds = 0x100000;
} // namespace PlotStyle

class CPlot : public CToolTipObject
{
public:
    static constexpr UINT schema = 2;
    static constexpr const char* className = "CPlot";

    CPlot() = default;
    explicit CPlot(const char* title) : m_strTitle(title) {}
    // A memberwise copy would duplicate the raw cube and parent pointers, so copying is off.
    CPlot(const CPlot&) = delete;
    CPlot& operator=(const CPlot&) = delete;
    ~CPlot() override;

    // The archive's class name and schema of this object.
    virtual const char* GetClassName() const { return className; }
    // Bound to CPlot::schema: a derived class that merely declares its own schema constant still
    // reports 2 until it overrides this as well.
    virtual UINT GetSchema() const { return schema; }

    void Serialize(CArchive& ar) override;
    UINT SetMouseCursor(const CChartHP&) override { return 0; }
    CString ToolText() const override { return {}; }
    // Drops the title and nothing else; the cube stays attached.
    virtual void Destroy() { m_strTitle.Empty(); }
    virtual void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart);
    virtual void OnDrawBackground(CChartPaintTarget* dc, CChartCtrl* chart, int force);
    virtual int Recalc(CChartCtrl*) { return 1; }
    virtual int SetSelectState(int select);
    virtual int AddPoint(CPoint, CChartCtrl*) { return -1; }
    virtual long HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth);
    virtual int EditPoint(int, CChartCtrl*) { return 0; }
    virtual int DeletePoint(int) { return 0; }
    virtual int DoesSupportPoints() const { return 0; }
    virtual int GetPointCount() const { return 0; }
    virtual int OnBeginDrag(const CChartHP&, CPoint, CChartCtrl*, CChartPaintTarget*) { return 0; }
    virtual int OnDrag(const CChartHP&, CPoint, CChartCtrl*, CChartPaintTarget*) { return 0; }
    virtual int OnEndDrag(const CChartHP&, CPoint, CChartCtrl*, CChartPaintTarget*) { return 0; }
    virtual void OnCancelDrag(CChartCtrl*) {}
    // CChartCtrl::UpdateAsyncChanges calls this before it recalculates labels and layout, so the
    // chart's layout may still be the old one here.
    virtual void OnMappingChange(CChartCtrl*) {}

    // Data.
    void Attach(CDataCube* cube, int column, int face);
    TInstancePtr<CDataCube> Detach();
    const CDataCube* GetCube() const { return m_pCube; }
    int GetCubeColumn() const { return m_nColumn; }
    int GetCubeFace() const { return m_nFace; }
    bool IsEmpty() const { return m_pCube == nullptr; }
    CDataVector GetVector(CHART_DATA_ENUM_XYX which) const;
    CDataVector operator[](CHART_DATA_ENUM_XYX which) const;
    // The X and Y counts come from separate vectors and can differ; code that walks the curve
    // takes the smaller. Each call fetches a vector anew, so a loop does better to hold one.
    int GetXCount() const { return GetVector(XYX_X).GetSize(); }
    int GetYCount() const { return GetVector(XYX_Y).GetSize(); }
    int GetZCount() const { return GetVector(XYX_Z).GetSize(); }
    bool HasXValues() const { return GetXCount() > 0; }
    bool HasYValues() const { return GetYCount() > 0; }
    bool HasZValues() const { return GetZCount() > 0; }
    float GetUpperXBound() const { return GetVector(XYX_X).GetUpperBound(); }
    float GetLowerXBound() const { return GetVector(XYX_X).GetLowerBound(); }
    float GetUpperYBound() const { return GetVector(XYX_Y).GetUpperBound(); }
    float GetLowerYBound() const { return GetVector(XYX_Y).GetLowerBound(); }
    float GetUpperZBound() const { return GetVector(XYX_Z).GetUpperBound(); }
    float GetLowerZBound() const { return GetVector(XYX_Z).GetLowerBound(); }

    // Title, pens and style.
    void SetTitle(const char* title) { m_strTitle = title; }
    const CString& GetTitle() const { return m_strTitle; }
    bool HasTitles() const { return !m_strTitle.IsEmpty(); }
    // Sets colour, style and both widths together. To change one of them, read the others back
    // first, as CChartCtrl::SetColor does.
    void SetPenStyle(COLORREF color, int style, int width, int selectedWidth);
    COLORREF GetColor() const { return m_color; }
    int GetLineStyle() const { return m_nLineStyle; }
    void GetLineWidths(int& normal, int& selected) const
    {
        normal = m_nLineWidth;
        selected = m_nSelectedWidth;
    }
    void SaveLineWidths();
    void RestoreLineWidths();
    const CChartPen& GetNormalPen() const { return m_penNormal; }
    const CChartPen& GetSelectedPen() const { return m_penSelected; }
    DWORD GetPlotStyle() const { return m_dwStyle; }
    // With all set, every bit given must be present; otherwise one is enough. For a style of
    // 0x10001 and bits 0x30000 the first answer is false and the second true.
    bool TestStyleBits(DWORD bits, int all) const
    {
        return all ? (m_dwStyle & bits) == bits : (m_dwStyle & bits) != 0;
    }
    bool IsVisible() const { return TestStyleBits(PlotStyle::visible, TRUE); }
    bool IsSelectable() const { return TestStyleBits(PlotStyle::selectable, TRUE); }
    void ModifyPlotStyle(DWORD bits, int set);
    void Show(int show);
    void SetChartData(CChartData* data) { m_pChartData = data; }
    CChartData* GetParentData() const { return m_pChartData; }
    int GetIndex() const;

protected:
    BOOL m_bRecalcNeeded = TRUE;

private:
    void NotifyAttribChange();
    static CChartPen MakePen(int style, int width, COLORREF color);

    // Null while no data is attached, which is what IsEmpty tests.
    CDataCube* m_pCube = nullptr;
    int m_nFace = 0;
    int m_nColumn = 0;
    CString m_strTitle;
    CChartData* m_pChartData = nullptr;
    COLORREF m_color = 0;
    int m_nLineStyle = PS_SOLID;
    int m_nLineWidth = 1;
    int m_nSelectedWidth = 2;
    // Widths put aside while CChartCtrl::CreatePens gives the plot printer widths. Its screen pass
    // calls RestoreLineWidths even when nothing was saved, with both still 0.
    int m_nSavedLineWidth = 0;
    int m_nSavedSelectedWidth = 0;
    // A new plot is visible but neither selectable nor draggable until those bits are added.
    DWORD m_dwStyle = PlotStyle::visible;
    CChartPen m_penSelected;
    CChartPen m_penNormal;
};

// The point clamped into rect, its right and bottom edges excluded.
CPoint KeepPtInRect(const CRect& rect, CPoint point);
