#pragma once

// What the room design document decides without a window: how the worker's analysis becomes
// the views of a position's cube, the rates and ranges it hands on, the stored equaliser table
// and the plot's points, the smoothing level as the bar shows it, and which data-model changes
// concern the room.
#include "arraymath/MklArray.h"
#include "com/ComTypes.h"
#include "com/Unknown.h"
#include "tesk/OleSafeArray.h"

#include <string>
#include <utility>
#include <vector>

struct IRoomEQ;

namespace room_rules {

// The analysis of a position has five blocks of one column per measurement: the smoothed
// impulse, magnitude, phase, group delay and the unsmoothed impulse. A cube has six views per
// column: impulse = the smoothed impulse, step = its running sum, then magnitude, phase and
// group delay; the last view is the one the equaliser chart draws over frequency, so it takes
// the magnitude too. The unsmoothed impulse is the worker's resampled position, no view. Empty
// when the analysis is not five equal blocks (the cube then keeps its views).
CMklArray AnalysisToViews(const CMklArray& analysis);

// A position's rate as the worker takes it when added later: whole hertz, and one of the
// device's rates (44100, 48000, 88200, 96000), else 48000.
float WorkerPositionRate(float rate);

// The design's rate: the worker's while its thread runs and has a real rate (it has none once
// its last position went), else 48000.
float DesignRate(bool running, float workerRate);

// The frequency range of an average of `rows` points at the worker's rate: rate / (2 rows) to
// rate / 2. A rate that is no real rate (none while the worker has no position) counts as 48000.
std::pair<float, float> AverageRange(int rows, float rate);

struct EqPoint
{
    float frequency = 0;
    float q = 0;
    float gain = 0;
};

// The points as "EqualiserData": 3 rows (frequency, Q, gain) and a column per point, VT_R4.
// False, with `table` cleared, without points.
bool MakeEqTable(const std::vector<EqPoint>& points, COleSafeArray& table);
// The points of a stored table of two dimensions and three rows; none for any other shape.
std::vector<EqPoint> ReadEqTable(const VARIANT& stored);
// Whether the plot must be loaded again: never when nothing is stored, else when the plot's
// points differ from the table in shape or in any value.
bool EqPlotDiffers(const std::vector<EqPoint>& plot, const VARIANT& stored);

// The smoothing level (0 to 1) as the bar's slider position; a level the bar wrote reads back
// as the same position.
int LevelToSlider(float level, int maximum = 100);
float SliderToLevel(int position, int maximum = 100);
std::string LevelText(int position);

// What the bar's slider does with a scroll message: the text follows every step, the level is
// written only when the move ends.
class CRoomLevelModel
{
public:
    void Init(float level, int maximum = 100);
    // The level to write at the end of a move; negative for none.
    float OnScroll(bool endOfMove, int position);
    int Position() const { return m_nPosition; }
    int Maximum() const { return m_nMaximum; }
    const std::string& Text() const { return m_strText; }

private:
    int m_nPosition = 100;
    int m_nMaximum = 100;
    std::string m_strText = "100%";
};

// False when the item is one of the room's positions or of the corrections of its groups (or
// when the data model fails during the search); true otherwise, also without a room.
bool IsNotInRoom(IRoomEQ* room, IUnknown* item);
// A collection change concerns the room: its positions, a position's measurements, its
// correction groups or a group's corrections.
bool CollectionConcernsRoom(IRoomEQ* room, IUnknown* collection);

enum class ItemEvent { ignored, room, member, measurement };
// An item change: the room itself, one of its positions, corrections or correction groups, a
// measurement of one of its positions, or anything else.
ItemEvent ClassifyItemEvent(IRoomEQ* room, IUnknown* item);

} // namespace room_rules
