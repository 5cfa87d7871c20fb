#pragma once

// One table where each wizard registers how it is launched, whether it can be, how it is
// cancelled and whether it is open. The menu commands launch through it and stay disabled while
// their wizard is not registered; closing the program cancels the open ones through it.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

struct IDispatch;

enum class WizardKind {
    SpkrMeasure,       // LaunchSpkrMeasureWiz / CanLaunchSpkrMeasureWiz
    SpkrMeasureSimple, // the one-page measurement ("MeasureMode" other than 1)
    SpkrAnalysis,      // LaunchSpkrAnalysisWiz / CanLaunchSpkrAnalysisWiz
    BoxCfg,            // RunBoxCfgWizard / CanRunBoxCfgWizard
    Upgrade,           // RunUpgradeWizard
    Room,              // LaunchRoomWiz / RoomWizCanLaunch / IsRoomWizOpen
    Viewer,            // LaunchViewerWiz / CanLaunchViewerWiz / IsViewerWizOpen
    Import,            // the measurement import wizard
    FaultInformation,  // the device's fault-information dialog
    Verify,            // the verification wizard (opened from a speaker design's step bar)
    Correction,        // LaunchCorrectionWiz from a design's step bar; only cancelled here
};

struct WizardEntry
{
    std::function<void()> launch;
    // Empty: it can always be launched.
    std::function<bool()> canLaunch;
    // Empty: it is never left open, so there is nothing to cancel.
    std::function<void()> cancel;
    std::function<bool()> isOpen;
    // Launches with data-model items to start from; empty: the plain launch, without them.
    std::function<void(const std::vector<IDispatch*>&)> launchWithItems = {};
};

class CWizardEntryPoints
{
public:
    // A second registration of a kind replaces the first.
    void Register(WizardKind kind, WizardEntry entry);
    void Unregister(WizardKind kind);
    bool IsRegistered(WizardKind kind) const;

    // False when the kind is not registered or says it cannot be launched now. A can-launch
    // that throws answers false.
    bool CanLaunch(WizardKind kind) const;
    // Launches when it can; false when nothing was launched.
    bool Launch(WizardKind kind);
    bool Launch(WizardKind kind, const std::vector<IDispatch*>& items);
    bool IsOpen(WizardKind kind) const;
    bool AnyOpen() const;

    // Cancels every open wizard, then keeps `pump` running (the user-interface thread's events,
    // through which the wizards close) until none is open. False when some is still open after
    // `limit`: the caller must not go on as if it had closed.
    bool CancelAndWait(const std::function<void()>& pump, std::chrono::milliseconds limit);

private:
    std::map<WizardKind, WizardEntry> m_entries;
};

// How many wizard sheets exist now: each sheet adds itself when made and releases itself when
// it goes. A project must not close while the count is above 0. Any thread.
void AddWizardRef(bool release);
int GetWizardRefCount();
