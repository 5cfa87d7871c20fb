#pragma once

// The fixed lists of the data-model combo boxes: the built-in test signals by sample rate and
// longest allowed length, and the numbers of averages.
#include "win/WinTypes.h"

#include <string>
#include <vector>

class ApplicationProfile;

struct TestSignalEntry
{
    std::string name;
    UINT resource = 0; // the signal's "FPSIGNALS" resource
};

// The signals listed for a maximum length in units of 1024 samples: those of 131072 samples
// need 128, those of 262144 need 256; without `moreSignals` only the plain sweeps are listed.
std::vector<TestSignalEntry> TestSignalList(int maxLength, bool is96k, bool moreSignals);
std::vector<std::string> AveragesList();

// The profile the lists read "MoreMeasureSignals" (section "Application") from; without one
// the setting reads 0. The program sets it at start-up; null forgets it.
void SetWorkspaceProfile(const ApplicationProfile* profile);
bool MoreMeasureSignals();
