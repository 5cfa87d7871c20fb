#pragma once

// What a configuration window does without widgets: the attached configuration and its current
// profile, the mode and sample-rate rules that keep all profiles alike, the checks before a
// write to the device, the plot titles and cube levels of the charts, the equaliser points of
// a profile and their reading from the device's parametric-EQ block, and the texts of the
// window's title and profile buttons.
#include "device/ZvATweaks.h"
#include "link/BoxInfo.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "win/WinTypes.h"

#include "com/Unknown.h"

#include <array>
#include <string>
#include <vector>

// A column-major matrix of numbers, as the data model's arrays hold them.
struct BoxCfgMatrix
{
    int rows = 0;
    int columns = 0;
    std::vector<double> values;

    bool IsEmpty() const { return values.empty(); }
    double At(int row, int column) const
    {
        return values.at(static_cast<std::size_t>(column) * rows + row);
    }
    double& At(int row, int column)
    {
        return values.at(static_cast<std::size_t>(column) * rows + row);
    }
    static BoxCfgMatrix Zeros(int rows, int columns)
    {
        return {rows, columns, std::vector<double>(static_cast<std::size_t>(rows) * columns)};
    }
    friend bool operator==(const BoxCfgMatrix&, const BoxCfgMatrix&) = default;
};

// One or two dimensions of doubles or floats; anything else is empty.
BoxCfgMatrix MatrixOfVariant(const VARIANT& value);
// A rows x columns float array (an empty matrix gives an empty VARIANT).
void FloatVariantOfMatrix(const BoxCfgMatrix& matrix, VARIANT* out);

inline constexpr int kParaEqBlockBytes = 352;
inline constexpr UINT IDS_MODE_CHANGE_WARNING = 51446;
inline constexpr UINT IDS_PARTNER_TARGET_WARNING = 51561;
inline constexpr UINT IDS_OWN_TARGET_WARNING = 51562;
inline constexpr char kModeChangeWarning[] =
    "Changing the Tavo mode may cause you to lose your configuration settings as they may be "
    "incompatible.  You will have to enter them again if this occurs.";
inline constexpr char kPartnerTargetWarning[] =
    "You are attempting to write ZvA filters to a Tavo. Are you sure you want to do this?";
inline constexpr char kOwnTargetWarning[] =
    "You are attempting to write Tavo filters to an ZvA. Are you sure you want to do this?";
inline constexpr char kUnknownConfigName[] = "Unknown";

// What the configuration document asks of the program.
class IBoxCfgDocHost
{
public:
    virtual ~IBoxCfgDocHost() = default;
    virtual bool IsLinkConnected() = 0;
    // The description of the highest firmware target not above `target`.
    virtual CBoxInfo GetBoxInfo(float target) = 0;
    virtual CBoxInfo GetCachedBoxInfo() = 0;
    virtual bool IsSafeMode() = 0;
    // The device filters, and its status reports it ready, as the I/O manager last read them.
    virtual bool IsFilteringOn() { return false; }
    virtual bool IsIOReady() { return false; }
    // The program runs with support for the partner model.
    virtual bool IsPartnerEdition() = 0;
    // The I/O manager's copy of the device's parametric-EQ block; false without a valid one.
    virtual bool GetParaEQCopy(std::array<BYTE, kParaEqBlockBytes>& block) = 0;
    // The warning dialog with its "do not show again" flag: the user's answer (IDOK, IDCANCEL,
    // IDYES, IDNO), or the affirmative answer of the style when the warning is switched off.
    virtual int ShowWarning(UINT id, const std::string& text, UINT style) = 0;
};

class CBoxCfgDocModel
{
public:
    static constexpr int kProfiles = 4;
    static constexpr int kOutputs = 6;

    explicit CBoxCfgDocModel(IBoxCfgDocHost& host) : m_host(host) {}

    IBoxCfgDocHost& Host() const { return m_host; }

    // True when the configuration is absent or another object than the one attached (the
    // charts of the old one must go); a new one takes profile 0's sample rate and is synced.
    bool SetBoxCfg(IBoxCfg* config);
    IBoxCfg* GetBoxCfg() const { return m_config.Get(); }
    // Profile -1 is the current one; null when the data model does not give it.
    com::ComPtr<IBoxCfgBank> GetBank(int profile) const;
    com::ComPtr<IBoxCfgSpkr> GetSpeaker(int profile, int position) const;
    std::string GetConfigName() const;
    // Profile 0's mode and sample rate written into profiles 1 to 3.
    void SyncProfiles();

    int GetCurrentProfile() const { return m_nCurrentProfile; }
    // False, and nothing changes, when the profile is already current.
    bool SetCurrentProfile(int profile);
    int GetProfileCount() const { return m_nProfileCount; }
    void SetProfileCount(int count) { m_nProfileCount = count; }
    bool GetProfileCheck() const { return m_bProfileCheck; }
    void SetProfileCheck(bool on) { m_bProfileCheck = on; }
    float GetSampleRate() const { return m_fSampleRate; }
    void SetSampleRate(float rate) { m_fSampleRate = rate; }
    bool IsRealTime() const { return m_bRealTime; }
    void SetRealTime(bool on) { m_bRealTime = on; }

    // The profile's mode (`Config`); -1 when it cannot be read.
    int GetMode(int profile = -1) const;
    float GetFWTarget() const;
    void SetFWTarget(float target);

    enum class ModeChange { unchanged, cancelled, changed };
    // Every profile whose mode differs takes the new one, after one warning before the first
    // change; Cancel writes nothing.
    ModeChange ChangeMode(int mode);
    // Item 0 is 48 kHz, 1 is 96 kHz: the member and every profile's rate.
    void ChangeSampleRate(int item);
    static int RateComboItem(float rate) { return rate == 96000.0f ? 1 : 0; }

    // Save All: the warnings when the configuration's target and the connected device are of
    // different models; false when the user declines.
    bool ConfirmSaveAll();
    bool IsPartnerTarget() const;

    // The title of output h's plot for the profile, e.g. "L2/Bypass/Mid-range".
    std::string GetPlotTitle(int profile, int output) const;
    // The cube level of a profile's Data2: the RMS of the non-zero column energies, 1.0 for none.
    static double CubeLevel(const BoxCfgMatrix& data);
    static bool IsColumnZero(const BoxCfgMatrix& data, int column);
    // The profile's Data (which 0) or Data2 (1) as doubles; false when empty.
    bool GetProfileData(int profile, int which, BoxCfgMatrix& out) const;

    // The profile's points as stored: rows frequency, Q, gain; false when it has none.
    bool GetEqualiserArray(int profile, BoxCfgMatrix& out) const;
    // Writes nothing when the new points equal the stored ones; false on a data-model error.
    bool SetEqualiserData(int profile, const BoxCfgMatrix& points);
    int GetMaxEQPointCount() const;
    // The device's block decoded into each profile's points (3 x k, empty for none).
    static std::array<BoxCfgMatrix, kProfiles> DecodeParaEQBlock(const BYTE* block);
    // Read EQ: false without the I/O manager's copy; else every profile's points stored and
    // the current profile's returned.
    bool ReadEQFromDevice(BoxCfgMatrix* current);

    // Open Template is offered when a speaker of the current profile uses a correction.
    bool CanOpenTemplate() const;
    // A profile's name with every "&" doubled, so that a button shows it literally; empty when
    // the profile cannot be read.
    std::string ProfileButtonText(int profile) const;
    std::string ProfileName(int profile) const;
    // The window title: "%s - Tavo Config in %s" with the project's title, or "%s - %s" with
    // the current profile's name when the document has no project (the control panel).
    std::string FrameTitle(const std::string* projectTitle) const;

    // Command states.
    bool CanSaveAll(bool workerBusy) const;
    bool CanReadEQ() const;
    bool CanZefFilters(bool workerBusy) const;
    // Stores the partner tweaks of all sixteen profiles into the configuration.
    void WriteZvATweaks(const ZvATweaks& tweaks);
    bool IsProfileEnabled(int profile, bool deviceFiltering) const;
    // The control panel's filters come from the device: only once its EQ was read, while it is
    // connected, ready and filtering.
    bool CanRefreshFilters(bool workerBusy) const;
    bool IsDeviceEQRead() const { return m_bDeviceEQRead; }
    void SetDeviceEQRead(bool read) { m_bDeviceEQRead = read; }
    bool IsProfileChecked(int profile) const
    {
        return m_bProfileCheck && profile == m_nCurrentProfile;
    }

private:
    IBoxCfgDocHost& m_host;
    com::ComPtr<IBoxCfg> m_config;
    int m_nCurrentProfile = 1;
    int m_nProfileCount = kProfiles;
    bool m_bProfileCheck = true;
    bool m_bRealTime = false;
    bool m_bDeviceEQRead = false;
    float m_fSampleRate = 48000.0f;
};

// Re-creating a calibration template from a correction: the limits and crossovers derived from
// the frequency extents E of the corrected responses (row 0 lower, row 1 upper, one column per
// driver).
BoxCfgMatrix RecreatedLimitData(const BoxCfgMatrix& extents);
// Empty for a configuration type without crossovers (not bi-amp or tri-amp).
BoxCfgMatrix RecreatedCrossoverData(const BoxCfgMatrix& extents, int configType);
