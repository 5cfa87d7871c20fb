#pragma once

// The room measurement wizard's sheet without its window: the channel records measured at each
// listening position, the room and position the run writes to, the page flow, the parameters
// page's choices, the position page's proposal, the storing of one position and the end of the
// wizard, which removes only a room this wizard created and never filled.
#include "measure/SpkrMeasureWizLevModel.h"
#include "measure/SpkrMeasureWizMeasModel.h"
#include "measure/SpkrMeasureWizModel.h"
#include "measure/SpkrMeasureWizResModel.h"

#include "pelmo/classes/RoomInterfaces.h"

#include "com/Variant.h"

#include <numrt/Array.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBoxCfgDocModel;
class IIOManagerBar;

inline constexpr char kRoomWizCaption[] = "Room Measurement Wizard";
inline constexpr char kSelectOneChannel[] = "You must select at least one channel to measure.";
inline constexpr char kDisabledChannel[] = "%s (Disabled)";
inline constexpr char kNoRoomMeasurements[] =
    "No measurements of this room have been performed yet.";
inline constexpr char kRoomAddFailed[] = "Failed to add measurement data";
inline constexpr UINT IDS_CANCEL_FINISH = 444;
inline constexpr char kCancelReadsFinish[] = "Finish";
inline constexpr char kRunCaption[] = "&Run >";
inline constexpr char kMoreCaption[] = "More";

// The pages of the wizard, in the order of the sheet (0-based).
enum RoomWizPage : int {
    kRoomPageProject = 0,
    kRoomPageOldNew = 1,
    kRoomPageViewerFinish = 2,
    kRoomPageWarning = 3,
    kRoomPageParams = 4,
    kRoomPageSelect = 5,
    kRoomPageMap = 6,
    kRoomPageLevel = 7,
    kRoomPageMeasure = 8,
    kRoomPageAccept = 9,
    kRoomPagePostHint = 10,
    kRoomPageCount = 11,
};

inline constexpr int kRoomChannels = 6;

// One output channel, or one speaker when its drivers are measured together.
struct RoomChannelInfo
{
    int bSelected = 0;
    int bPresent = 0;
    int bEnabled = 0;
    int nChannelMask = 0;
    numrt::Array response;
    std::string strName;
};

// What the parameters page gathered when it is left forwards.
struct RoomWizParams
{
    // Null: a new room named `roomName` is made on the position page.
    com::ComPtr<IRoomEQ> room;
    std::string roomName;
    bool concurrent = true;
    int averagesIndex = 0;
    int signalId = 0;
    const float* signal = nullptr;
    int signalLength = 0;
    int profile = 0;
    int b96k = 0;
    int bParaMeasure = 0;
};

// The 96 kHz and parametric-filter boxes of the parameters page when it opens.
struct RoomWizParamsStart
{
    int b96k = 0;
    bool enable96k = false;
    int bParaMeasure = 0;
    bool enablePara = false;
};

// What the position page shows when it becomes active.
struct RoomPositionPage
{
    std::string positionName;
    // The room has positions: ending now keeps them, so Cancel reads "Finish".
    bool cancelReadsFinish = false;
};

class CRoomWizModel : public CSpkrMeasureWizModel
{
public:
    // `cfgDoc` is the control panel's configuration document (may be null); its current profile
    // is measured unless the parameters page chooses another. `concurrent` is the remembered
    // "MeasureAllAtOnce".
    CRoomWizModel(ISpkrMeasureHost& host, CBoxCfgDocModel* cfgDoc, bool concurrent);
    ~CRoomWizModel() override;

    static CRoomWizModel* OpenRoomWiz() { return s_pRoomWiz; }
    // No room wizard and no speaker measurement wizard is open.
    static bool RoomWizCanLaunch();
    // The device checks before a launch; a device that has not answered yet is not checked.
    static bool LaunchChecks(ISpkrMeasureHost& host, const std::function<bool()>& checkRoomSupport);

    // Fills the records from the measured profile; the number pre-selected.
    virtual int BuildChannelList();
    void SelectChannel(int index);
    int GetFirstSelectedChannel() const;
    int GetNextSelectedChannel(int after) const;
    int SelectedCount() const { return m_nSelectedCount; }

    // The page Next (Back) goes to from `page`, with the skips; -1 for none.
    int NextTarget(int page) const;
    int PrevTarget(int page) const;

    // The parameters page.
    RoomWizParamsStart ParamsStart() const;
    // False, and the page stays, when the profile or the records cannot be read.
    bool AcceptParams(const RoomWizParams& params);
    // The channel page's labels, one per present record: (record index, text).
    std::vector<std::pair<int, std::string>> ChannelLabels() const;
    // The ticks back into the records (record index, ticked); false with none ticked.
    bool TakeChannelTicks(const std::vector<std::pair<int, bool>>& ticks);

    // The position page: makes the room when there is none and proposes a name.
    RoomPositionPage ActivatePosition();
    void LeavePositionForward(const std::string& name) { m_strPositionName = name; }
    void LeavePositionBack() { m_strPositionName.clear(); }

    // The accepted responses side by side, one column per selected record; `names`, when
    // given, gets each column's record name.
    numrt::Array ResultsMatrix(std::vector<std::string>* names = nullptr) const;
    // Accept: one position with one measurement per selected record. False after a failure
    // (reported); what was added before stays.
    bool StorePosition();

    // Ends the run: a room this wizard made and never filled leaves the project.
    void EndWizard(int code);
    void CancelWizard();
    // The code EndWizard was given, -1 while the wizard runs.
    int EndCode() const { return m_nEndCode; }

    // The bytes as a float vector, padded with zeros to whole elements, copied bit for bit.
    static com::ComVariant BytesToFloatVariant(const std::vector<std::uint8_t>& bytes);
    // The bytes of such a vector (a multiple of 4).
    static std::vector<std::uint8_t> FloatVariantBytes(const VARIANT& value);
    // The measured profile's bank-name block as stored bytes; empty when it cannot be built.
    std::vector<std::uint8_t> BankNameBytes() const;

    CBoxCfgDocModel* m_pBoxCfgDoc = nullptr;
    com::ComPtr<IRoomEQ> m_pRoom;
    // Set when this wizard added m_pRoom to the project.
    bool m_bRoomCreated = false;
    com::ComPtr<IRoomPosition> m_pLastPosition;
    std::string m_strRoomName;
    std::string m_strPositionName;
    std::array<RoomChannelInfo, kRoomChannels> m_Channels;
    int m_nSelectedCount = 0;
    int m_nBoxMode = 0;
    int m_bConcurrent = 1;

private:
    bool MakeRoomIfNone();
    LONG PositionCount() const;

    int m_nEndCode = -1;
    static CRoomWizModel* s_pRoomWiz;
};

// The measuring page without its window: one pass per selected record, four step lines each,
// the 500 ms tick that stores a finished record's response and starts the next.
class CRoomWizMeasModel : public CProgress
{
public:
    enum class Outcome { Running, Failed, EndWizard };

    explicit CRoomWizMeasModel(CRoomWizModel& sheet);

    void Activate();
    Outcome Tick();
    void Leave();
    // Back: stops the running pass.
    void Back();

    bool BackEnabled() const { return m_bBack; }
    bool NextEnabled() const { return m_bNext; }
    bool TimerRunning() const { return m_bTimer; }
    int Progress() const { return m_nProgress; }
    int RecordsDone() const { return m_nDone; }

private:
    CRoomWizModel& m_sheet;
    int m_nRecord = -1;
    int m_nDone = 0;
    bool m_bRestart = false;
    bool m_bTimer = false;
    bool m_bBack = true;
    bool m_bNext = false;
    int m_nProgress = 0;
};

// The room wizard's level page: the speaker level page's pass and tick, with the test signal
// on the first chosen record. The driver radios only name the measured profile's outputs; they
// and their group never take a click here.
class CRoomWizLevModel : public CSpkrMeasureWizLevModel
{
public:
    explicit CRoomWizLevModel(CRoomWizModel& sheet);
    void Activate() override;
    void DriverClicked(int) override {}
    bool DriversEnabled() const override { return false; }

private:
    CRoomWizModel& m_room;
};

// The room wizard's acceptance page: the results page's chart over the chosen records'
// responses, one curve per record named after it; Accept stores the position.
class CRoomWizAcceptModel : public CSpkrMeasureWizResModel
{
public:
    explicit CRoomWizAcceptModel(CRoomWizModel& sheet);
    // Rebuilds the sheet's results from the records first.
    ResultsView Compute(int view) const override;
    bool Accept() override;

private:
    CRoomWizModel& m_room;
};
