#pragma once

// What a measurement pass takes from the program: the "MeasureLen" setting, the log folder, the
// shared device link and the shut-down signal. The program installs its own services; until it
// does, the defaults read "MeasureLen" from the profile named by SetMeasureProfile (8192 when
// there is none), the shell's log folder, and the link given to SetMeasureLink.
#include "link/Link.h"
#include "win/Sync.h"

#include <memory>
#include <string>

class ApplicationProfile;

class IMeasureServices
{
public:
    virtual ~IMeasureServices() = default;
    // The length of a stored impulse response in samples at 48 kHz, within 8192 to 131072.
    virtual int GetMeasureLen() const = 0;
    virtual std::string GetLogFolder() const = 0;
    // The application's shared link; null when there is none.
    virtual CLink* GetLink() const = 0;
};

// Null restores the defaults.
void SetMeasureServices(std::shared_ptr<IMeasureServices> services);
std::shared_ptr<IMeasureServices> GetMeasureServices();

// The defaults' sources.
void SetMeasureProfile(const ApplicationProfile* profile);
void SetMeasureLink(CLink* link);

// Set at shut-down (never reset): a pass waiting on its quiet gate gives up.
CEvent& MeasureShutdownEvent();

// Appends one line to "Measurement.log" in the log folder; nothing when there is no folder or the
// file cannot be written.
void AppendMeasurementLog(const std::string& text);
