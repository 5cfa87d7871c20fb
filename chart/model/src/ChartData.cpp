#include "tesk/ChartData.h"

#include "tesk/ChartCtrl.h"
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <map>

CChartData::~CChartData()
{
    ReleaseAll();
}

void CChartData::ReleaseAll()
{
    std::vector<CPlot*> plots;
    plots.swap(m_plots);
    for (CPlot* plot : plots) {
        if (plot->GetParentData() == this)
            plot->SetChartData(nullptr);
        plot->Release();
    }
}

void CChartData::Destroy()
{
    ReleaseAll();
}

int CChartData::AddPlot(CPlot* plot)
{
    plot->SetChartData(this);
    const int index = GetPlotCount();
    m_plots.push_back(plot);
    plot->AddRef();
    for (CChartCtrl* chart : std::vector<CChartCtrl*>(m_views))
        chart->NotifyAddPlot(index, plot);
    return index;
}

void CChartData::RemovePlot(CPlot* plot)
{
    const int index = IndexOf(plot);
    for (CChartCtrl* chart : m_views) {
        if (IsNotifyEnabled())
            chart->InvalidatePlot(index);
        chart->ClearSelection();
    }
    if (index < 0)
        return;
    plot->SetChartData(nullptr);
    m_plots.erase(m_plots.begin() + index);
}

int CChartData::IndexOf(const CPlot* plot) const
{
    const auto it = std::find(m_plots.begin(), m_plots.end(), plot);
    return it == m_plots.end() ? -1 : static_cast<int>(it - m_plots.begin());
}

void CChartData::Attach(CChartCtrl* chart)
{
    m_views.push_back(chart);
}

void CChartData::Detach(CChartCtrl* chart)
{
    const auto it = std::find(m_views.begin(), m_views.end(), chart);
    if (it != m_views.end())
        m_views.erase(it);
}

void CChartData::NotifyPlotAttribChange(int index, CPlot* plot)
{
    if (!IsNotifyEnabled())
        return;
    for (CChartCtrl* chart : m_views)
        chart->NotifyPlotAttribChange(index, plot);
}

void CChartData::UpdateAllViews()
{
    if (!IsNotifyEnabled())
        return;
    for (CChartCtrl* chart : m_views)
        chart->InvalidatePlots();
}

namespace {
// Upper bounds start at the negative of the smallest normal float, not at -FLT_MAX.
float Upper(const std::vector<CPlot*>& plots, float (CPlot::*bound)() const, bool skipNoAuto)
{
    float result = -FLT_MIN;
    for (const CPlot* plot : plots) {
        if (skipNoAuto && plot->TestStyleBits(PlotStyle::noAutoYBounds, TRUE))
            continue;
        result = std::max(result, (plot->*bound)());
    }
    return result;
}

float Lower(const std::vector<CPlot*>& plots, float (CPlot::*bound)() const, bool skipNoAuto)
{
    float result = FLT_MAX;
    for (const CPlot* plot : plots) {
        if (skipNoAuto && plot->TestStyleBits(PlotStyle::noAutoYBounds, TRUE))
            continue;
        result = std::min(result, (plot->*bound)());
    }
    return result;
}

int MaxCount(const std::vector<CPlot*>& plots, CHART_DATA_ENUM_XYX which)
{
    int result = 0;
    for (const CPlot* plot : plots)
        result = std::max(result, plot->GetVector(which).GetSize());
    return result;
}
} // namespace

float CChartData::GetUpperXBound() const
{
    return Upper(m_plots, &CPlot::GetUpperXBound, false);
}
float CChartData::GetLowerXBound() const
{
    return Lower(m_plots, &CPlot::GetLowerXBound, false);
}
float CChartData::GetUpperYBound() const
{
    return Upper(m_plots, &CPlot::GetUpperYBound, true);
}
float CChartData::GetLowerYBound() const
{
    return Lower(m_plots, &CPlot::GetLowerYBound, true);
}
float CChartData::GetUpperZBound() const
{
    return Upper(m_plots, &CPlot::GetUpperZBound, false);
}
float CChartData::GetLowerZBound() const
{
    return Lower(m_plots, &CPlot::GetLowerZBound, false);
}
BOOL CChartData::HasXValues() const
{
    return MaxCount(m_plots, XYX_X) > 1;
}
BOOL CChartData::HasYValues() const
{
    return MaxCount(m_plots, XYX_Y) > 1;
}
BOOL CChartData::HasZValues() const
{
    return MaxCount(m_plots, XYX_Z) > 1;
}
int CChartData::GetMaxXCount() const
{
    return MaxCount(m_plots, XYX_X);
}
int CChartData::GetMaxYCount() const
{
    return MaxCount(m_plots, XYX_Y);
}
int CChartData::GetMaxZCount() const
{
    return MaxCount(m_plots, XYX_Z);
}

namespace {
// The archive's object tags: a new class, a class seen before (its index), a null object.
constexpr WORD newClassTag = 0xFFFF;
constexpr WORD classTag = 0x8000;
constexpr WORD nullTag = 0;
constexpr WORD maxNameLength = 64;

using PlotFactory = std::function<CPlot*()>;
const std::map<std::string, PlotFactory>& PlotClasses()
{
    static const std::map<std::string, PlotFactory> classes = {
        {CPlot::className, [] { return new CPlot; }},
        {CLimitPlot::className, [] { return new CLimitPlot; }},
        {CEqPlot::className, [] { return new CEqPlot; }},
    };
    return classes;
}
} // namespace

void CChartData::Serialize(CArchive& ar)
{
    // The object array form: a count, then each object with its class tag, a class written out
    // in full (schema and name) the first time and by index afterwards.
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_plots.size()));
        std::map<std::string, WORD> classIndex;
        WORD nextIndex = 1;
        for (CPlot* plot : m_plots) {
            const std::string name = plot->GetClassName();
            const auto known = classIndex.find(name);
            if (known != classIndex.end()) {
                ar << static_cast<WORD>(classTag | known->second);
            } else {
                ar << newClassTag << static_cast<WORD>(plot->GetSchema())
                   << static_cast<WORD>(name.size());
                ar.Write(name.data(), static_cast<UINT>(name.size()));
                classIndex[name] = nextIndex++;
            }
            ++nextIndex; // each object takes an index too
            plot->Serialize(ar);
        }
        return;
    }

    const DWORD count = ar.ReadCount();
    std::vector<std::pair<std::string, UINT>> classes(1); // index 0 is the null tag
    std::vector<TInstancePtr<CPlot>> loaded;
    std::map<WORD, std::size_t> classAt;
    WORD nextIndex = 1;
    for (DWORD i = 0; i < count; ++i) {
        WORD tag = 0;
        ar >> tag;
        std::string name;
        if (tag == newClassTag) {
            WORD schemaRead = 0;
            WORD length = 0;
            ar >> schemaRead >> length;
            if (length == 0 || length > maxNameLength)
                throw CArchiveException(CArchiveException::badClass, ar.m_strFileName);
            name.resize(length);
            if (ar.Read(name.data(), length) != length)
                throw CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
            const auto factory = PlotClasses().find(name);
            if (factory == PlotClasses().end())
                throw CArchiveException(CArchiveException::badClass, ar.m_strFileName);
            if (schemaRead != CPlot::schema)
                throw CArchiveException(CArchiveException::badSchema, ar.m_strFileName);
            classAt[nextIndex++] = classes.size();
            classes.emplace_back(name, schemaRead);
        } else if ((tag & classTag) != 0 && tag != newClassTag) {
            const auto at = classAt.find(static_cast<WORD>(tag & ~classTag));
            if (at == classAt.end())
                throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            name = classes[at->second].first;
        } else if (tag == nullTag) {
            throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        } else {
            // A reference to an object read before: the same plot listed twice is refused.
            throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        }
        ++nextIndex;
        TInstancePtr<CPlot> plot(PlotClasses().at(name)());
        plot->Serialize(ar);
        loaded.push_back(plot);
    }

    // Only a whole array replaces the plots; each loaded plot gets the reference the destructor
    // releases and its back pointer.
    ReleaseAll();
    for (const TInstancePtr<CPlot>& plot : loaded) {
        plot->AddRef();
        plot->SetChartData(this);
        m_plots.push_back(plot.get());
    }
}
