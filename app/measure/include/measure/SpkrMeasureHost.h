#pragma once

// What the speaker measurement wizard takes from the program: the control panel's I/O manager,
// the cached device description and link state, the catalogue and the selected microphone, the
// project document's event suspension, the settings it remembers, and the message boxes. The
// program gives its own; tests give a fake.
#include "com/Unknown.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "win/WinTypes.h"

#include <exception>
#include <string>

class CBoxInfo;
class IIOManagerBar;
struct IUnknown;

// The settings the wizard reads when it opens and writes back when it closes after the
// parameters were accepted.
struct SpkrMeasureSettings
{
    int nUnits = 0;
    int bPausMeas = 0;
    int bFastMeasure = 1;
    int bMeasure96k = 1;
    int bParaMeasure = 0;
    int bSaveMore = 1;
    int nLastAveNumSel = 2;
    int nLastSourceSel = 4;
    std::string strLastManufPQID;
    std::string strLastModelPQID;
    float fLastMeasureDistance = 1.0f;
    float fLastMeasureHeight = 1.0f;
    float fLastMeasureAngle = 0.0f;
    int nActiveConfig = 0;
    int bMoreMeasureSignals = 0;
    int nMeasureLen = 8192;
};

class ISpkrMeasureHost
{
public:
    virtual ~ISpkrMeasureHost() = default;

    virtual IIOManagerBar& Bar() = 0;
    // The description of the connected device as last read.
    virtual const CBoxInfo& CachedBoxInfo() = 0;
    virtual bool IsLinkConnected() = 0;
    // The catalogue of manufacturers, models and microphones; null when there is none.
    virtual com::ComPtr<ISpecifications> GetSpecifications() = 0;
    // The microphone the control panel's input uses; null when none is selected.
    virtual com::ComPtr<IMicrophone> GetSelectedMicrophone() = 0;
    // False when the user declined to install a microphone calibration that failed.
    virtual bool CheckMicrophoneInstalled() { return true; }

    virtual SpkrMeasureSettings ReadSettings() = 0;
    virtual void WriteSettings(const SpkrMeasureSettings& settings) = 0;

    // The project document's data-model events: suspended while the wizard writes.
    virtual void SuspendProjectEvents(bool resume) = 0;
    // The workspace's views learn of a stored measurement.
    virtual void MeasurementAdded(IUnknown* measurement) = 0;
    // Saves the wizard's project to its file ("SaveMore").
    virtual void SaveProject() {}
    // The frame's link poll while a quiet pass runs.
    virtual void SuspendLinkPoll(bool suspend) = 0;
    // Restores the control panel's window, shows it on top on its first tab.
    virtual void ShowControlPanel() {}

    // A modal message (string id and its text, MB_* style); returns the button pressed.
    virtual int Message(UINT id, const std::string& text, UINT style) = 0;
    // The warning with "Do not show this message again".
    virtual int Warning(UINT id, const std::string& text, UINT style) = 0;
    // The shared reporters' chain for one failure.
    virtual void ReportError(std::exception_ptr error) = 0;
};
