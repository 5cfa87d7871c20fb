#pragma once

// The parameters of one speaker design: read from its data-model object with a fixed fall-back,
// written only when they change (with the project's change events suspended, so that the
// design's own write does not come back to it), and passed on to the design's worker, which
// recomputes from the stages they affect.
#include "arraymath/MklArray.h"
#include "com/Unknown.h"
#include "com/Variant.h"
#include "pelmo/classes/DesignInterfaces.h"

#include <string>

class CDesignSpkrProcess;
class COleSafeArray;

inline constexpr UINT IDS_AUTOSCALE_OFF = 683;
inline constexpr char kAutoScaleOffText[] =
    "You have chosen to disable the autoscale feature. The scales will not be modified with the "
    "left limit position.  Press rescale to reset the scale to the nominal 0dB value.\n\nThe 0dB "
    "level is chosen automatically and all scales are relative to this level. You can manually "
    "adjust individual scales by setting the scale value manually in the legend view.";

// What the parameters reach besides the data model and the worker.
class IDesignParamsHost
{
public:
    // False suspends the project's change events, true resumes them.
    virtual void SuspendEvents(bool resume) = 0;
    // The valid range 0 .. upper Hz of the limit plot.
    virtual void SetLimitRange(float upper) = 0;
    // The crossover plot's type: disabled for no crossovers.
    virtual void SetCrossoverDisabled(bool disabled) = 0;
    virtual void RedrawBar() = 0;
    // The arrays read back from the edited plots; false when the plot has none.
    virtual bool GetLimitArrays(CMklArray& frequencies, CMklArray& boost, CMklArray& cut) = 0;
    virtual bool GetCrossoverArrays(CMklArray& frequencies, CMklArray& slopes) = 0;

protected:
    ~IDesignParamsHost() = default;
};

// The worker's side of the parameters.
class ISpkrParamsWorker
{
public:
    virtual bool IsRunning() const = 0;
    virtual void SetMaxDelay(float) = 0;
    virtual void SetGDTol(float) = 0;
    virtual void SetMagTol(float) = 0;
    virtual void SetMaxOffset(float) = 0;
    virtual void SetCrossoverMethod(const std::string& keyword) = 0;
    virtual void SetMeasSmooth(float) = 0;
    virtual void SetLmtSmooth(float) = 0;
    virtual void SetMeasureWindow(float start, float end) = 0;
    // Bit 0 resets every scale to 1, bit 1 switches automatic rescale on (off without it).
    virtual void SetAutoScale(int request) = 0;
    virtual int GetAutoScale() = 0;
    virtual bool AreScalesUnity() = 0;
    virtual void SetMinphaseSmooth(int) = 0;
    virtual void SetSampleRate(float) = 0;
    virtual void SetGDRangeMin(float) = 0;
    virtual void SetStepResponseCorr(int) = 0;
    virtual void SetOptMethod(int) = 0;
    virtual void SetLimitData(const CMklArray& frequencies, const CMklArray& boost,
                              const CMklArray& cut) = 0;
    virtual void SetCrossoverData(const CMklArray& frequencies, const CMklArray& slopes) = 0;
    // The speaker of the measurement's identifier; -1 when none.
    virtual int FindSpeakerById(const GUID& id) = 0;
    virtual void SetSpeakerScale(int index, float scale) = 0;

protected:
    ~ISpkrParamsWorker() = default;
};

// The speaker-design worker as the parameters see it.
class CSpkrProcessParams final : public ISpkrParamsWorker
{
public:
    explicit CSpkrProcessParams(CDesignSpkrProcess& worker) : m_worker(worker) {}
    bool IsRunning() const override;
    void SetMaxDelay(float v) override;
    void SetGDTol(float v) override;
    void SetMagTol(float v) override;
    void SetMaxOffset(float v) override;
    void SetCrossoverMethod(const std::string& keyword) override;
    void SetMeasSmooth(float v) override;
    void SetLmtSmooth(float v) override;
    void SetMeasureWindow(float start, float end) override;
    void SetAutoScale(int request) override;
    int GetAutoScale() override;
    bool AreScalesUnity() override;
    void SetMinphaseSmooth(int v) override;
    void SetSampleRate(float v) override;
    void SetGDRangeMin(float v) override;
    void SetStepResponseCorr(int v) override;
    void SetOptMethod(int v) override;
    void SetLimitData(const CMklArray& f, const CMklArray& b, const CMklArray& c) override;
    void SetCrossoverData(const CMklArray& f, const CMklArray& s) override;
    int FindSpeakerById(const GUID& id) override;
    void SetSpeakerScale(int index, float scale) override;

private:
    CDesignSpkrProcess& m_worker;
};

class CSpkrDesignParams
{
public:
    explicit CSpkrDesignParams(IDesignParamsHost& host) : m_host(host) {}

    void SetDesign(ISpkrEQDesign* design) { m_design = design; }
    ISpkrEQDesign* GetDesign() const { return m_design.Get(); }
    // Null while the design has no worker; the worker must outlive its use here.
    void SetWorker(ISpkrParamsWorker* worker) { m_pWorker = worker; }
    ISpkrParamsWorker* GetWorker() const { return m_pWorker; }

    float GetMaxDelay() const;
    void SetMaxDelay(float value);
    float GetGDTol() const;
    void SetGDTol(float value);
    float GetMagTol() const;
    void SetMagTol(float value);
    float GetMaxOffset() const;
    void SetMaxOffset(float value);
    LONG GetCrossoverMethod() const;
    void SetCrossoverMethod(LONG method);
    float GetMeasSmooth() const;
    void SetMeasSmooth(float value);
    float GetLmtSmooth() const;
    void SetLmtSmooth(float value);
    // A speaker design's window always starts at the impulse.
    float GetMeasureStart() const { return 0.0f; }
    float GetMeasureEnd() const;
    // Only the end is used: the start is stored as 0.
    void SetMeasureWindow(float start, float end);
    LONG GetAutoScale() const;
    void SetAutoScale(LONG on);
    LONG GetMinphaseSmooth() const;
    void SetMinphaseSmooth(LONG value);
    LONG GetSampleRate() const;
    void SetSampleRate(LONG rate);
    float GetGDRangeMin() const;
    void SetGDRangeMin(float value);
    LONG GetStepResponseCorr() const;
    void SetStepResponseCorr(LONG value);
    float GetFWTarget() const;
    void SetFWTarget(float value);
    LONG GetOptMethod() const;
    void SetOptMethod(LONG method);
    // False when the design holds none, without a design, or on a data-model error.
    bool GetLimitData(COleSafeArray& data) const;
    void SetLimitData(const VARIANT& data);
    bool GetCrossoverData(COleSafeArray& data) const;
    void SetCrossoverData(const VARIANT& data);
    // The scale of the first measurement link to the item; 1.0 when there is none.
    float GetMeasureScale(IUnknown* item) const;
    void SetMeasureScale(float scale, IUnknown* item);

    // The step bars' buttons.
    bool IsTimeAlignChecked() const { return GetMaxOffset() > 0; }
    void ToggleTimeAlign();
    bool CanRescale() const;
    void Rescale();
    bool IsAutoScaleChecked() const { return GetAutoScale() != 0; }
    // The warning text to show, empty when automatic rescale was switched on.
    std::string ToggleAutoScale();
    bool IsMinphaseSmoothChecked() const { return GetMinphaseSmooth() != 0; }
    void ToggleMinphaseSmooth();

private:
    template <class T, class Getter, class Putter, class Pass>
    void Set(T value, Getter get, Putter put, Pass pass);
    template <class T, class Getter> T Get(Getter get, T fallback) const;
    bool StoreArray(const VARIANT& data, HRESULT (ISpkrEQDesign::*get)(VARIANT*),
                    HRESULT (ISpkrEQDesign::*put)(VARIANT));

    IDesignParamsHost& m_host;
    com::ComPtr<ISpkrEQDesign> m_design;
    ISpkrParamsWorker* m_pWorker = nullptr;
};

// Whether a new float value counts as a change: an equal value or a NaN never does.
inline bool FloatDiffers(float stored, float value)
{
    return stored < value || value < stored;
}
