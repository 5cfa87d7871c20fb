#pragma once

// The wizards a speaker design's step bar opens. They live in libraries the design windows do
// not link (the verification wizard is a measurement window, the configuration wizard a device
// one), so the program fills this table and the bar only calls through it. An empty slot reads
// as "cannot be opened now".
#include "pelmo/classes/CorrectionInterfaces.h"

#include <functional>

class CDesignSpkr;

struct DesignWizards
{
    // The correction wizard for a design; does nothing while one is open.
    std::function<void(CDesignSpkr&)> launchCorrection;
    std::function<bool()> canLaunchCorrection;
    std::function<bool()> isCorrectionOpen;

    // The verification wizard for a design and one of its corrections (the callee takes its
    // own reference).
    std::function<void(CDesignSpkr&, ICorrection*)> launchVerify;
    std::function<bool()> canLaunchVerify;

    // The device-configuration wizard with a starting item (a correction group), and whether
    // it can run now.
    std::function<void(IDispatch*)> runBoxCfg;
    std::function<bool()> canRunBoxCfg;

    // Whether the program can measure now, and whether a measurement wizard (speaker or room)
    // is open.
    std::function<bool()> canMeasure;
    std::function<bool()> isMeasureWizOpen;
};

// The program's one table; GUI thread only.
DesignWizards& TheDesignWizards();
