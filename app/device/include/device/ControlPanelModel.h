#pragma once

// The real-time control panel without its windows: the throttle that sends equaliser edits to
// the device while the user drags, the hold it puts on the I/O manager bar's polling, the add-point
// rules, the device EQ that arrives while an edit is in progress, and the autoset refusals.
#include "device/BoxCfgDocModel.h"
#include "device/IOManagerBarModel.h"
#include "device/IOManagerReplies.h"
#include "link/LinkMsg.h"
#include "win/WinTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What the control panel needs of its I/O manager bar beyond IIOManagerBar: the bar implements
// it and the panel reaches the device only through it.
class IControlPanelBar
{
public:
    // One changed point of the current profile; the bar drops it while no device can take it.
    virtual void SetEQPoint(int point, const _PARAMETRICDATAV1& data) = 0;
    virtual void HoldPolling(bool hold) = 0;
    // The device's EQ area as last read completely; false while there is no valid copy.
    virtual bool CopyEQCache(iomanager::EqCache& destination) = 0;

protected:
    ~IControlPanelBar() = default;
};

// The chart's program-wide interaction modes the panel looks at.
inline constexpr int kChartAddPointMode = 3;
inline constexpr int kChartDragMode = 4;

inline constexpr int kMaxEQPoints = 10;
// More points than this take the remote control's tone-control EQ away.
inline constexpr int kToneControlPoints = 7;

inline constexpr UINT IDS_TOO_MANY_EQ_POINTS = 51485;
inline constexpr char kTooManyEQPointsText[] =
    "Adding more than 7 EQ points will disable the remote control tone-control EQ.  This can be "
    "re-enabled by deleting the extra points.";
inline constexpr UINT IDS_AUTOSET_NO_PLOTS = 51479;
inline constexpr char kAutosetNoPlotsText[] =
    "To use the auto-set feature, first perform a room measurements and add the measurement to "
    "the Tavo control panel";
inline constexpr char kAutosetMixedRatesText[] =
    "Cannot use autoset feature with signals of different samplerates";
inline constexpr char kAutosetMixedRatesCaption[] = "Error";

inline constexpr char kRTEqHintNoDevice[] =
    "A connected Tavo could not be detected.  Parametric EQ settings will have no effect.";
inline constexpr char kRTEqHintPoints[] =
    "Use the Add Point button or menu item to add new Parametric EQ control points.  Double "
    "click on a control point for more accurate control.";
inline constexpr char kRTEqHintEmpty[] =
    "Use the Add Point button or menu item to add new Parametric EQ control points.";

inline constexpr char kRTFiltersHintConnected[] =
    "Click 'Download' to view the response of the filters currently on the Tavo.";
inline constexpr char kRTFiltersHintNoDevice[] =
    "A connected Kwt could not be detected.  When a Tavo is detected, the response of the "
    "filters can be viewed by clicking the 'Download' button.";

// The filter chart's hint beside the chart: its filters come from the device by Download.
const char* RTFiltersHintText(bool connected);

// The equaliser chart's hint beside the chart.
const char* RTParaEQHintText(bool connected, int points);

// The band-edge ratio the chart keeps for a quality factor, and back.
double BandEdgeRatioOfQ(double q);
double QOfBandEdgeRatio(double ratio);

// The send throttle of the control panel's equaliser chart, with the polling hold. While a drag
// runs at most one point goes out per 100 ms; the point last moved always goes out, at the end
// of the drag or from the drag timer. Polling stays held while a drag runs or while a
// measurement holds the device (the busy count above 0): the link then serves the EQ writes and
// the measurement first.
class CRTParaEQThrottle
{
public:
    static constexpr std::uint64_t kSendIntervalMs = 100;
    using SendPoint = std::function<void(int point, const _PARAMETRICDATAV1& data)>;

    CRTParaEQThrottle(IIOManagerClock& clock, SendPoint send, IControlPanelBar* bar = nullptr,
                      std::function<long()> busyCount = {});

    // The chart stored new points (3 x n, one column per point: frequency, band-edge ratio,
    // gain in dB); every point that changed goes out, a removed one as the empty point.
    void OnPointsChanged(const BoxCfgMatrix& now, const BoxCfgMatrix& before);
    // True when the drag timer was started (a drag in drag mode with none running).
    bool OnDragBegin(int chartMode);
    // The final position goes out; true when the chart must leave add-point mode.
    bool OnDragEnd(int chartMode, int plotPoints);
    // The drag timer: it stops once the chart left drag mode; the pending point goes out.
    void OnDragTimer(int chartMode);
    // Re-applies the polling hold, for the end of a measurement's hold on the device.
    void UpdatePollingHold();
    // The configuration changed under the view: the drag is cancelled, nothing is sent.
    void CancelDrag();

    bool IsDragTimerRunning() const { return m_bDragTimer; }
    bool IsHoldingPolling() const { return m_bHolding; }
    int PendingIndex() const { return m_nPending; }
    std::uint64_t NextSendMs() const { return m_nextSendMs; }

private:
    void Flush();
    void SetPending(int index, const _PARAMETRICDATAV1& point);

    IIOManagerClock& m_clock;
    SendPoint m_send;
    IControlPanelBar* m_pBar;
    std::function<long()> m_busyCount;
    bool m_bDragTimer = false;
    int m_nPending = -1;
    _PARAMETRICDATAV1 m_pending{};
    std::uint64_t m_nextSendMs = 0;
    bool m_bHolding = false;
};

// The add-point command: enabled like the base's and only while there is an equaliser plot with
// room for a point, or the chart already adds one.
bool IsRTAddPointEnabled(bool hasPlot, int points, int chartMode);
// From the seventh point on the user confirms first (warning 51485, OK goes on).
bool ConfirmRTAddPoint(int points, const std::function<int(UINT id, const std::string& text)>& ask);

// The device's EQ as the configuration keeps it: per profile a 3 x k matrix (frequency,
// band-edge ratio, gain in dB) of the stored points the decoder accepts; empty for none.
std::array<BoxCfgMatrix, 4> DeviceEQProfiles(const iomanager::EqCache& cache);

// What happens to the device's EQ when its read arrives.
enum class DeviceEQArrival {
    deferred, // an edit holds the mouse: asked for again at the next idle time
    applied,
    noCache,
};
// Applies the cache through `apply` unless an edit is in progress; then `again` asks for the
// message once more.
DeviceEQArrival
OnDeviceEQArrived(bool editInProgress, IControlPanelBar& bar, const std::function<void()>& again,
                  const std::function<void(const std::array<BoxCfgMatrix, 4>&)>& apply);

// Whether autoset may fit the equaliser to the measurements shown (their sample rates).
enum class AutosetRefusal {
    none,
    mixedRates,
    noPlots,
};
AutosetRefusal CheckAutosetPlots(const std::vector<double>& sampleRates);

// The autoset options the application remembers; the maximum cut is kept as a negative number.
struct AutoSetEQOptions
{
    float minFrequency = 20;
    float maxFrequency = 200;
    int bandCount = 5;
    float maxBoost = 0;
    float maxCut = -6;
    int style = 0; // 0 parametric, 1 graphic
    int common = 1;
};

// The autoset options dialog without its window: the texts its edits start from and what OK
// accepts. Values are checked in the dialog's order; the first one out of range is refused
// with its message and nothing is taken.
class CAutoSetEQModel
{
public:
    enum Field { kMinFreq, kMaxFreq, kBands, kMaxBoost, kMaxCut, kFields };
    static constexpr UINT kFieldIds[kFields] = {7349, 7347, 7348, 7351, 7350};

    explicit CAutoSetEQModel(const AutoSetEQOptions& remembered);

    // "%g"; the maximum cut as its magnitude.
    const std::string& Text(Field field) const { return m_texts[field]; }
    void SetText(Field field, std::string text) { m_texts[field] = std::move(text); }
    int Style() const { return m_options.style; }
    void SetStyle(int style) { m_options.style = style; }
    int Common() const { return m_options.common; }
    void SetCommon(int common) { m_options.common = common; }

    struct Refusal
    {
        Field field;
        std::string message;
    };
    // True when every value is in range; `Options()` then holds them.
    bool Accept(Refusal* refusal = nullptr);
    const AutoSetEQOptions& Options() const { return m_options; }

private:
    std::array<std::string, kFields> m_texts;
    AutoSetEQOptions m_options;
};

// Invert and Autoset of the equaliser's dialog bar: only with a viewer whose worker is absent
// or idle.
bool IsParaEQBarCommandEnabled(bool hasViewer, bool workerExists, bool workerBusy);

// What autoset asks of the panel around it.
struct AutosetSteps
{
    // The options dialog, started from and writing back the remembered options; false: Cancel.
    std::function<bool(AutoSetEQOptions& options)> askOptions;
    // The do-not-ask warning (51485); its answer.
    std::function<int(UINT id, const std::string& text)> askWarning;
    // Asks the viewer to fit the equaliser with the chosen options.
    std::function<void(const AutoSetEQOptions& options)> request;
};
enum class AutosetOutcome {
    mixedRates,
    noPlots,
    cancelled,
    tooManyBandsDeclined,
    requested,
};
// Autoset over the visible measurements' sample rates: the refusals are said in message boxes,
// more than seven bands are confirmed first.
AutosetOutcome RunAutoset(const std::vector<double>& sampleRates, const AutosetSteps& steps);
