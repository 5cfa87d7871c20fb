#pragma once

// The quick measurement wizard: a speaker measurement sheet with one picture page whose Next
// gives the sheet a fixed set-up. Its page flow is off, so the page never changes; the sheet
// ends by Cancel or closing, and then remembers the set-up as the full wizard does.
#include "measure/ui/SpkrMeasureWiz.h"

class CSpkrMeasureWizSimple : public CSpkrMeasureWiz
{
public:
    using CSpkrMeasureWiz::CSpkrMeasureWiz;

    void AddPages();
    // The one page is its own next page: Next stays, and the button reads Next, not Finish.
    std::optional<int> NextTarget(int active) const override { return active; }
};

// Opens the quick wizard; null when a measurement wizard may not open now or the microphone
// check failed.
CSpkrMeasureWizSimple* LaunchSpkrMeasureWizSimple(ISpkrMeasureHost& host, ISubDocument* cfgDoc,
                                                  CPoint* position, QWidget* parent);

// The pages of the speaker measurement wizard built here (project, new-or-existing, parameters,
// frequency limits, serial number, configuration) and the quick wizard's, registered with the
// sheet. `controlPanelProject` gives the in-memory project that keeps the temporary
// configurations.
void RegisterSpkrMeasureSetupPages(std::function<IProject*()> controlPanelProject);
