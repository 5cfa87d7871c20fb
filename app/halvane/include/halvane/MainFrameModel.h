#pragma once

// What the main frame decides without its window: the communications offer of timer 2, the
// busy-worker count behind the status bar's animation, the title, and the update states of
// its commands, which never throw.
#include "widgets/WarningModel.h"
#include "win/WinTypes.h"

#include <functional>
#include <string>

inline constexpr UINT kTimerLinkPoll = 1;
inline constexpr UINT kTimerCommsOffer = 2;
inline constexpr UINT kTimerIdle = 3;
inline constexpr int kLinkPollMs = 500;
inline constexpr int kCommsOfferMs = 5000;
inline constexpr int kIdleTimerMs = 300000;

class CVeskelApp;

// The communications offer: Yes opens the options sheet; the user may switch it off.
CWarningModel MakeCommsOffer(IWarningFlags& flags);

class CMainFrameModel
{
public:
    explicit CMainFrameModel(CVeskelApp& app) : m_app(app) {}

    // Timer 1: one poll; TRUE when the link indicator must be set again.
    BOOL OnLinkPollTimer();
    // Timer 2: TRUE when the timer is to stop; `offer` set when the communications set-up is
    // to be offered (no device answered during the run).
    BOOL OnCommsOfferTimer(bool& offer);
    bool HasDeviceAnswered() const { return m_bDeviceAnswered; }

    // The busy animation runs from the first busy worker to the last idle one.
    void OnWorkerBusy();
    void OnWorkerIdle();
    int GetBusyWorkers() const { return m_nBusyWorkers; }

    // Runs an update handler; one that throws leaves its command disabled.
    static bool SafeUpdate(const std::function<bool()>& enabled);

private:
    CVeskelApp& m_app;
    bool m_bDeviceAnswered = false;
    int m_nBusyWorkers = 0;
};
