#pragma once

// The measurement import wizard's sheet without windows: one file per driver, the per-driver
// corrections, the rate and length of the result, the objects a measurement is filed under, and
// the conversion of the loaded files into one impulse-response matrix (one column per driver).
#include "measure/DataImportFile.h"

#include "com/Unknown.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <numrt/Array.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class IRindleCalls;

inline constexpr const char* kImportMissingFiles =
    "Not all files were specified, or some have loaded incorrectly.";
inline constexpr const char* kImportTruncatedFormat =
    "The imported measurements will be truncated to %d ms";
inline constexpr const char* kImportNoName = "Please specify a measurement name";
inline constexpr const char* kImportNoManufacturer = "Please specify a manufacturer";
inline constexpr const char* kImportNoModel = "Please specify a model";
inline constexpr const char* kImportNoSerial = "Please specify a serial number";
inline constexpr const char* kImportDatabaseError = "The database could not be queried.";
inline constexpr const char* kImportResampleError = "Error in sresample() - %s\n";
inline constexpr const char* kImportMakeImpulseError = "Error in makeimpulse() - %s\n";
inline constexpr double kFeetToMetres = 0.3048;

// What the file page shows of a slot.
struct ImportReadout
{
    std::string path;
    std::string description;
    std::string rate;
    std::string length;
};

// What the parameter page hands over: the chosen list entries (null when the text was only
// typed) and the typed texts; distance and height in the unit shown.
struct ImportParams
{
    com::ComPtr<IManufacturer> manufacturer;
    std::string manufacturerText;
    com::ComPtr<IModel> model;
    std::string modelText;
    com::ComPtr<ISpeakerEQ> speaker;
    std::string serialText;
    std::string name;
    float distance = 0;
    float height = 0;
    int angle = 0;
    bool feet = false;
};

// The measurement finish page's viewer list: "New Viewer", then "Viewer (n)" for every open
// viewer with a number (0 is none).
inline constexpr const char* kFinishNewViewer = "New Viewer";
std::vector<std::string> FinishViewerEntries(const std::vector<int>& viewerNumbers);
// The radio choice once the calibration check ran: calibrating (1) falls back to closing (0)
// while the calibration wizard cannot be opened.
int FinishCheckedChoice(int choice, bool canCalibrate);

class CImportWizModel
{
public:
    enum Slot : int { kMidrange = 1, kMain = 2, kTweeter = 3 };

    CImportWizModel();

    // "!ERROR!" for a slot the configuration has not.
    static std::string GetDriverName(int slot, int config);
    // Whether the configuration uses the slot.
    static bool UsesSlot(int slot, int config);
    // 1 (time file) for an extension "tim" in any case, else 2 (text).
    static int FileKindOf(const std::string& path);

    CDataImportFile& File(int slot) { return m_files[slot - 1]; }
    const CDataImportFile& File(int slot) const { return m_files[slot - 1]; }
    ImportReadout& Readout(int slot) { return m_readouts[slot - 1]; }

    // Reads the path into the slot and fills its read-outs; an unreadable file shows nothing and
    // reports nothing. An empty path (a cancelled choice) leaves the slot as it was.
    void LoadFile(int slot, const std::string& path);
    // Every file the configuration needs is loaded.
    bool FilesComplete() const;
    // The file page's Next: warns and refuses while a file is missing.
    bool FileNext() const;

    // 96000 when a loaded file's rate is above 48000, else 48000.
    int SuggestedRate() const;
    // The options page's Next once its values passed: rate, length and the truncation warning.
    void OptionsNext(int rate, int measureLen);

    // "More": every path, read-out and loaded file cleared.
    void ClearFiles();

    // The parameter page's Next. Creates or reuses the objects, stores the measurement and
    // converts the files; false keeps the user on the page (created objects stay).
    bool ImportNext(IProject* project, ISpecifications* catalogue, const ImportParams& params,
                    IRindleCalls& calls);

    // The slot's impulse response at the sheet's rate; none on failure (a run-time error is
    // shown).
    std::optional<numrt::Array> MakeDriverImpulse(int slot, int ignorePhase, IRindleCalls& calls);
    // The matrix the measurement stores (columns main, tweeter, midrange); none on failure.
    std::optional<numrt::Array> BuildImpulseMatrix(IRindleCalls& calls);
    // Builds the matrix and puts it as the measurement's data.
    bool ImportMeasurement(IMeasurement* measurement, IRindleCalls& calls);

    int m_nConfig = 1;
    int m_bIgnorePhase[3] = {0, 0, 0};
    float m_fTimeAdjust[3] = {0, 0, 0};
    float m_fGainAdjust[3] = {0, 0, 0};
    int m_nSampleRate = 48000;
    int m_nLength = 8192;
    std::string m_strLastName;
    std::vector<com::ComPtr<IMeasurement>> m_imported;
    // Told of every measurement filed (the views' hint).
    std::function<void(IMeasurement*)> onMeasurementAdded;

private:
    // Sets `measurement` as soon as it exists; data-model failures throw.
    void FileMeasurement(IProject* project, ISpecifications* catalogue, const ImportParams& params,
                         com::ComPtr<IMeasurement>& measurement);

    CDataImportFile m_files[3];
    ImportReadout m_readouts[3];
};
