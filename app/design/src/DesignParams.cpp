#include "design/DesignParams.h"

#include "design/DesignSpkrProcess.h"

#include "com/Bstr.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/IdFromText.h"
#include "shell/MatrixConvert.h"
#include "tesk/OleSafeArray.h"

#include <cmath>

bool CSpkrProcessParams::IsRunning() const
{
    return m_worker.IsRunning();
}
void CSpkrProcessParams::SetMaxDelay(float v)
{
    m_worker.SetMaxDelay(v);
}
void CSpkrProcessParams::SetGDTol(float v)
{
    m_worker.SetGDTol(v);
}
void CSpkrProcessParams::SetMagTol(float v)
{
    m_worker.SetMagTol(v);
}
void CSpkrProcessParams::SetMaxOffset(float v)
{
    m_worker.SetMaxOffset(v);
}
void CSpkrProcessParams::SetCrossoverMethod(const std::string& keyword)
{
    m_worker.SetCrossoverMethod(keyword);
}
void CSpkrProcessParams::SetMeasSmooth(float v)
{
    m_worker.SetMeasSmooth(v);
}
void CSpkrProcessParams::SetLmtSmooth(float v)
{
    m_worker.SetLmtSmooth(v);
}
void CSpkrProcessParams::SetMeasureWindow(float start, float end)
{
    m_worker.SetMeasureWindow(start, end);
}
void CSpkrProcessParams::SetAutoScale(int request)
{
    m_worker.SetAutoScale(request);
}
int CSpkrProcessParams::GetAutoScale()
{
    return m_worker.GetAutoScale();
}
bool CSpkrProcessParams::AreScalesUnity()
{
    return m_worker.AreScalesUnity() != FALSE;
}
void CSpkrProcessParams::SetMinphaseSmooth(int v)
{
    m_worker.SetMinphaseSmooth(v);
}
void CSpkrProcessParams::SetSampleRate(float v)
{
    m_worker.SetSampleRate(v);
}
void CSpkrProcessParams::SetGDRangeMin(float v)
{
    m_worker.SetGDRangeMin(v);
}
void CSpkrProcessParams::SetStepResponseCorr(int v)
{
    m_worker.SetStepResponseCorr(v);
}
void CSpkrProcessParams::SetOptMethod(int v)
{
    m_worker.SetOptMethod(v);
}
void CSpkrProcessParams::SetLimitData(const CMklArray& f, const CMklArray& b, const CMklArray& c)
{
    m_worker.SetLimitData(f, b, c);
}
void CSpkrProcessParams::SetCrossoverData(const CMklArray& f, const CMklArray& s)
{
    m_worker.SetCrossoverData(f, s);
}
int CSpkrProcessParams::FindSpeakerById(const GUID& id)
{
    return m_worker.FindSpeakerById(id);
}
void CSpkrProcessParams::SetSpeakerScale(int index, float scale)
{
    m_worker.SetSpeakerScale(index, scale);
}

namespace {

template <class T> bool Differs(T stored, T value)
{
    if constexpr (std::is_floating_point_v<T>)
        return FloatDiffers(stored, value);
    else
        return stored != value;
}

// Resumes the project's change events on every way out.
class EventSuspension
{
public:
    explicit EventSuspension(IDesignParamsHost& host) : m_host(host)
    {
        m_host.SuspendEvents(false);
    }
    ~EventSuspension() { m_host.SuspendEvents(true); }
    EventSuspension(const EventSuspension&) = delete;
    EventSuspension& operator=(const EventSuspension&) = delete;

private:
    IDesignParamsHost& m_host;
};

} // namespace

template <class T, class Getter> T CSpkrDesignParams::Get(Getter get, T fallback) const
{
    if (!m_design)
        return fallback;
    T value{};
    if (FAILED((m_design.Get()->*get)(&value)))
        return fallback;
    return value;
}

// The common setter: written on a change only, and only then passed to an existing worker.
template <class T, class Getter, class Putter, class Pass>
void CSpkrDesignParams::Set(T value, Getter get, Putter put, Pass pass)
{
    if (!m_design)
        return;
    const EventSuspension suspended(m_host);
    try {
        T stored{};
        ThrowIfFailed((m_design.Get()->*get)(&stored));
        if (!Differs(stored, value))
            return;
        ThrowIfFailed((m_design.Get()->*put)(value));
        if (m_pWorker != nullptr)
            pass(*m_pWorker, value);
    } catch (const _com_error&) {
    }
}

float CSpkrDesignParams::GetMaxDelay() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_MaxDelay, 3.0f);
}
void CSpkrDesignParams::SetMaxDelay(float value)
{
    Set(value, &ISpkrEQDesign::get_MaxDelay, &ISpkrEQDesign::put_MaxDelay,
        [](ISpkrParamsWorker& w, float v) { w.SetMaxDelay(v); });
}
float CSpkrDesignParams::GetGDTol() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_GDTol, 0.5f);
}
void CSpkrDesignParams::SetGDTol(float value)
{
    Set(value, &ISpkrEQDesign::get_GDTol, &ISpkrEQDesign::put_GDTol,
        [](ISpkrParamsWorker& w, float v) { w.SetGDTol(v); });
}
float CSpkrDesignParams::GetMagTol() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_MagTol, 0.2f);
}
void CSpkrDesignParams::SetMagTol(float value)
{
    Set(value, &ISpkrEQDesign::get_MagTol, &ISpkrEQDesign::put_MagTol,
        [](ISpkrParamsWorker& w, float v) { w.SetMagTol(v); });
}
float CSpkrDesignParams::GetMaxOffset() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_MaxOffset, 0.2f);
}
void CSpkrDesignParams::SetMaxOffset(float value)
{
    Set(value, &ISpkrEQDesign::get_MaxOffset, &ISpkrEQDesign::put_MaxOffset,
        [](ISpkrParamsWorker& w, float v) { w.SetMaxOffset(v); });
}
LONG CSpkrDesignParams::GetCrossoverMethod() const
{
    return Get<LONG>(&ISpkrEQDesign::get_CrossoverMethod, 0);
}
void CSpkrDesignParams::SetCrossoverMethod(LONG method)
{
    Set(method, &ISpkrEQDesign::get_CrossoverMethod, &ISpkrEQDesign::put_CrossoverMethod,
        [this](ISpkrParamsWorker& w, LONG) {
            m_host.RedrawBar();
            w.SetCrossoverMethod(XoverMethodKeyword(GetCrossoverMethod()));
        });
    m_host.SetCrossoverDisabled(method == PQ_NONE);
}
float CSpkrDesignParams::GetMeasSmooth() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_MeasSmooth, 1.0f);
}
void CSpkrDesignParams::SetMeasSmooth(float value)
{
    Set(value, &ISpkrEQDesign::get_MeasSmooth, &ISpkrEQDesign::put_MeasSmooth,
        [](ISpkrParamsWorker& w, float v) {
            if (w.IsRunning())
                w.SetMeasSmooth(v);
        });
}
float CSpkrDesignParams::GetLmtSmooth() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_LmtSmooth, 0.5f);
}
void CSpkrDesignParams::SetLmtSmooth(float value)
{
    Set(value, &ISpkrEQDesign::get_LmtSmooth, &ISpkrEQDesign::put_LmtSmooth,
        [](ISpkrParamsWorker& w, float v) { w.SetLmtSmooth(v); });
}
float CSpkrDesignParams::GetMeasureEnd() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_MeasureEnd, 200.0f);
}
void CSpkrDesignParams::SetMeasureWindow(float, float end)
{
    if (m_design) {
        const EventSuspension suspended(m_host);
        try {
            FLOAT start = 0;
            ThrowIfFailed(m_design->get_MeasureStart(&start));
            if (start != 0)
                ThrowIfFailed(m_design->put_MeasureStart(0));
            FLOAT stored = 0;
            ThrowIfFailed(m_design->get_MeasureEnd(&stored));
            if (FloatDiffers(stored, end))
                ThrowIfFailed(m_design->put_MeasureEnd(end));
        } catch (const _com_error&) {
            return;
        }
    }
    if (m_pWorker != nullptr)
        m_pWorker->SetMeasureWindow(0, end);
}
LONG CSpkrDesignParams::GetAutoScale() const
{
    return Get<LONG>(&ISpkrEQDesign::get_AutoScale, 3);
}
void CSpkrDesignParams::SetAutoScale(LONG on)
{
    if (!m_design)
        return;
    const EventSuspension suspended(m_host);
    try {
        LONG stored = 0;
        ThrowIfFailed(m_design->get_AutoScale(&stored));
        const int workerFlag = m_pWorker != nullptr ? m_pWorker->GetAutoScale() : -1;
        const bool want = on != 0;
        if ((stored != 0) != want || (m_pWorker != nullptr && (workerFlag != 0) != want))
            ThrowIfFailed(m_design->put_AutoScale(on));
        if (m_pWorker != nullptr) {
            if (want && workerFlag == 0)
                m_pWorker->SetAutoScale(2);
            else if (!want && workerFlag != 0)
                m_pWorker->SetAutoScale(0);
        }
    } catch (const _com_error&) {
    }
}
LONG CSpkrDesignParams::GetMinphaseSmooth() const
{
    return Get<LONG>(&ISpkrEQDesign::get_MinphaseSmooth, 1);
}
void CSpkrDesignParams::SetMinphaseSmooth(LONG value)
{
    Set(value, &ISpkrEQDesign::get_MinphaseSmooth, &ISpkrEQDesign::put_MinphaseSmooth,
        [](ISpkrParamsWorker& w, LONG v) { w.SetMinphaseSmooth(v); });
}
LONG CSpkrDesignParams::GetSampleRate() const
{
    return Get<LONG>(&ISpkrEQDesign::get_SampleRate, 48000);
}
void CSpkrDesignParams::SetSampleRate(LONG rate)
{
    if (m_design) {
        const EventSuspension suspended(m_host);
        try {
            LONG stored = 0;
            ThrowIfFailed(m_design->get_SampleRate(&stored));
            if (stored != rate)
                ThrowIfFailed(m_design->put_SampleRate(rate));
        } catch (const _com_error&) {
            return;
        }
    }
    // The worker and the limit plot follow whether or not the rate changed.
    if (m_pWorker != nullptr)
        m_pWorker->SetSampleRate(static_cast<float>(rate));
    m_host.SetLimitRange(static_cast<float>(rate) / 2 - 1);
}
float CSpkrDesignParams::GetGDRangeMin() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_GDRangeMin, 0.0f);
}
void CSpkrDesignParams::SetGDRangeMin(float value)
{
    Set(value, &ISpkrEQDesign::get_GDRangeMin, &ISpkrEQDesign::put_GDRangeMin,
        [](ISpkrParamsWorker& w, float v) { w.SetGDRangeMin(v); });
}
LONG CSpkrDesignParams::GetStepResponseCorr() const
{
    return Get<LONG>(&ISpkrEQDesign::get_StepResponseCorr, 0);
}
void CSpkrDesignParams::SetStepResponseCorr(LONG value)
{
    Set(value, &ISpkrEQDesign::get_StepResponseCorr, &ISpkrEQDesign::put_StepResponseCorr,
        [](ISpkrParamsWorker& w, LONG v) { w.SetStepResponseCorr(v); });
}
float CSpkrDesignParams::GetFWTarget() const
{
    return Get<FLOAT>(&ISpkrEQDesign::get_FWTarget, 0.0f);
}
void CSpkrDesignParams::SetFWTarget(float value)
{
    Set(value, &ISpkrEQDesign::get_FWTarget, &ISpkrEQDesign::put_FWTarget,
        [](ISpkrParamsWorker&, float) {});
}
LONG CSpkrDesignParams::GetOptMethod() const
{
    return Get<LONG>(&ISpkrEQDesign::get_OptMethod, 1);
}
void CSpkrDesignParams::SetOptMethod(LONG method)
{
    if (m_design) {
        const EventSuspension suspended(m_host);
        try {
            LONG stored = 0;
            ThrowIfFailed(m_design->get_OptMethod(&stored));
            if (stored != method)
                ThrowIfFailed(m_design->put_OptMethod(method));
        } catch (const _com_error&) {
            return;
        }
    }
    // The worker keeps the keyword whether or not the value changed.
    if (m_pWorker != nullptr)
        m_pWorker->SetOptMethod(method);
}

namespace {

bool ReadArray(ISpkrEQDesign* design, HRESULT (ISpkrEQDesign::*get)(VARIANT*), COleSafeArray& data)
{
    if (design == nullptr)
        return false;
    try {
        com::ComVariant value;
        ThrowIfFailed((design->*get)(&value));
        if (!(V_VT(&value) & VT_ARRAY) || V_ARRAY(&value) == nullptr)
            return false;
        data.Attach(value);
        return true;
    } catch (const _com_error&) {
        return false;
    }
}

bool SameArray(CMklArray& a, CMklArray& b)
{
    if (a.Size(1) != b.Size(1) || a.Size(2) != b.Size(2))
        return false;
    for (int r = 1; r <= a.Size(1); ++r)
        for (int c = 1; c <= a.Size(2); ++c)
            if (a.GetAt(r, c).re != b.GetAt(r, c).re)
                return false;
    return true;
}

} // namespace

bool CSpkrDesignParams::GetLimitData(COleSafeArray& data) const
{
    return ReadArray(m_design.Get(), &ISpkrEQDesign::get_LimitData, data);
}

bool CSpkrDesignParams::GetCrossoverData(COleSafeArray& data) const
{
    return ReadArray(m_design.Get(), &ISpkrEQDesign::get_CrossoverData, data);
}

bool CSpkrDesignParams::StoreArray(const VARIANT& data, HRESULT (ISpkrEQDesign::*get)(VARIANT*),
                                   HRESULT (ISpkrEQDesign::*put)(VARIANT))
{
    com::ComVariant stored;
    ThrowIfFailed((m_design.Get()->*get)(&stored));
    CMklArray old, fresh;
    SafeArrayToMkl(stored, old);
    SafeArrayToMkl(data, fresh);
    if (!old.IsEmpty() && SameArray(old, fresh))
        return false;
    ThrowIfFailed((m_design.Get()->*put)(data));
    return true;
}

void CSpkrDesignParams::SetLimitData(const VARIANT& data)
{
    if (!m_design)
        return;
    const EventSuspension suspended(m_host);
    try {
        if (!StoreArray(data, &ISpkrEQDesign::get_LimitData, &ISpkrEQDesign::put_LimitData))
            return;
        CMklArray frequencies, boost, cut;
        if (m_pWorker != nullptr && m_host.GetLimitArrays(frequencies, boost, cut))
            m_pWorker->SetLimitData(frequencies, boost, cut);
    } catch (const _com_error&) {
    }
}

void CSpkrDesignParams::SetCrossoverData(const VARIANT& data)
{
    if (!m_design)
        return;
    const EventSuspension suspended(m_host);
    try {
        if (!StoreArray(data, &ISpkrEQDesign::get_CrossoverData, &ISpkrEQDesign::put_CrossoverData))
            return;
        m_host.RedrawBar();
        CMklArray frequencies, slopes;
        if (m_pWorker != nullptr && m_host.GetCrossoverArrays(frequencies, slopes))
            m_pWorker->SetCrossoverData(frequencies, slopes);
    } catch (const _com_error&) {
    }
}

namespace {

// The measurement links of the design, each with its measurement.
template <class F> void ForEachLinkTo(ISpkrEQDesign* design, IUnknown* item, F each)
{
    com::ComPtr<ISpkrMeasureLinks> links;
    ThrowIfFailed(design->get_SpkrMeasureLinks(links.Put()));
    LONG count = 0;
    ThrowIfFailed(links->get_Count(&count));
    for (LONG n = 1; n <= count; ++n) {
        com::ComPtr<ISpkrMeasureLink> link;
        ThrowIfFailed(links->get_Item(n, link.Put()));
        com::ComPtr<IMeasurement> measurement;
        ThrowIfFailed(link->get_Measurement(measurement.Put()));
        const auto collectable = com::QueryAs<_Collectable>(measurement.Get());
        if (collectable && collectable->IsSame(item, nullptr) == S_OK && !each(link.Get()))
            return;
    }
}

} // namespace

float CSpkrDesignParams::GetMeasureScale(IUnknown* item) const
{
    if (!m_design || item == nullptr)
        return 1.0f;
    float scale = 1.0f;
    try {
        ForEachLinkTo(m_design.Get(), item, [&](ISpkrMeasureLink* link) {
            ThrowIfFailed(link->get_Scale(&scale));
            return false;
        });
    } catch (const _com_error&) {
        return 1.0f;
    }
    return scale;
}

void CSpkrDesignParams::SetMeasureScale(float scale, IUnknown* item)
{
    if (!m_design || item == nullptr)
        return;
    const EventSuspension suspended(m_host);
    try {
        ForEachLinkTo(m_design.Get(), item, [&](ISpkrMeasureLink* link) {
            FLOAT stored = 0;
            ThrowIfFailed(link->get_Scale(&stored));
            if (!FloatDiffers(stored, scale))
                return true;
            ThrowIfFailed(link->put_Scale(scale));
            if (m_pWorker != nullptr) {
                const auto collectable = com::QueryAs<_Collectable>(item);
                com::ComBstr text;
                GUID id{};
                if (collectable && SUCCEEDED(collectable->get_ID(text.Put())) &&
                    IdFromText(&id, com::Utf8FromBstr(text.Get()).c_str())) {
                    const int speaker = m_pWorker->FindSpeakerById(id);
                    if (speaker >= 0)
                        m_pWorker->SetSpeakerScale(speaker, scale);
                }
            }
            return true;
        });
    } catch (const _com_error&) {
    }
}

void CSpkrDesignParams::ToggleTimeAlign()
{
    SetMaxOffset(GetMaxOffset() > 0 ? 0.0f : 0.2f);
}

bool CSpkrDesignParams::CanRescale() const
{
    return m_pWorker != nullptr && !m_pWorker->AreScalesUnity() && m_pWorker->GetAutoScale() == 0;
}

void CSpkrDesignParams::Rescale()
{
    if (m_pWorker != nullptr)
        m_pWorker->SetAutoScale(1);
}

std::string CSpkrDesignParams::ToggleAutoScale()
{
    const bool on = GetAutoScale() == 0;
    SetAutoScale(on ? 1 : 0);
    return on ? std::string() : std::string(kAutoScaleOffText);
}

void CSpkrDesignParams::ToggleMinphaseSmooth()
{
    SetMinphaseSmooth(GetMinphaseSmooth() != 0 ? 0 : 1);
}
