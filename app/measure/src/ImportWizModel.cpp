/*
 * Turns up to three driver files into one loudspeaker measurement in the data model. LoadFile
 * fills a slot, FileNext checks that the slots the configuration uses are loaded, and OptionsNext
 * fixes the rate and length. ImportNext then files the measurement under its manufacturer, model
 * and speaker and afterwards gives it its data. Those come from BuildImpulseMatrix, which gets one
 * impulse response per driver from MakeDriverImpulse and delays, scales and joins them as columns.
 * The steps share m_nConfig, m_nSampleRate and m_nLength, so OptionsNext has to run before
 * ImportNext for the chosen rate and length to apply.
 */
#include "measure/ImportWizModel.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "mfc/Exception.h"
#include "mfc/File.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "shell/ComError.h"
#include "shell/DebugDump.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/NumericLock.h"
#include "shell/RindleCalls.h"
#include "shell/SmallHelpers.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

using numrt::Array;

inline constexpr const char* kLockBusy = "A Mathematical calculation is delaying your request. "
                                         "Please wait before proceeding forward.";

template <class... A> std::string Format(const char* format, A... values)
{
    // Longer results are cut to 511 characters. The values go to snprintf unchecked, so their
    // types must fit the format, and strings are passed as const char*.
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

com::ComBstr Bstr(const std::string& text)
{
    return com::ComBstr(com::Utf16FromUtf8(text));
}

std::string NameOf(IConfig* config)
{
    com::ComBstr name;
    ThrowIfFailed(config->get_Name(name.Put()));
    return com::Utf8FromBstr(name.Get());
}

// A FindName that fails or finds nothing counts as not found.
template <class T> com::ComPtr<T> Found(_Collection* collection, const std::string& name)
{
    com::ComVariant found;
    if (FAILED(collection->FindName(Bstr(name).Get(), &found)) || found.vt != VT_DISPATCH)
        return {};
    return com::QueryAs<T>(found.pdispVal);
}

Array Column(const Array& x)
{
    // Makes an n x 1 column of a row or a column alike, so that responses can be stacked below
    // zeros and set side by side.
    return numrt::reshape(x, Array(x.numel()), Array(1.0));
}

std::string BadLineText(const std::string& path, const CDataImportFile& data)
{
    return "Line " + std::to_string(data.m_nBadLine) + " of " + path + " could not be read:\n" +
           data.m_strBadLine.GetString() + "\n";
}

// Why a file failed to load, as the user is told.
std::string UnreadFileText(const std::string& path, const CDataImportFile& data, int cause)
{
    // A recorded line number says more than the cause, so it is used first. Serialize resets it on
    // each load, and only the text loader sets it.
    if (data.m_nBadLine > 0)
        return BadLineText(path, data) + "The file was not loaded.";
    std::string text = "The file " + path + " could not be read.";
    // The kind is tested before the cause because badIndex is thrown by both loaders: for a text
    // file it means no data lines, for a time file a wrong signature or interval.
    if (data.m_nKind == CDataImportFile::kTextFile)
        text += "  It holds no lines of frequency and magnitude.";
    else if (cause == CArchiveException::badIndex)
        text += "  It is not an MLSSA time file.";
    else if (cause == CArchiveException::endOfFile)
        text += "  It ends inside its header.";
    else if (cause == CArchiveException::genericException)
        text +=
            "  It holds more than " + std::to_string(CDataImportFile::kMaxSamples) + " samples.";
    return text;
}

} // namespace

std::vector<std::string> FinishViewerEntries(const std::vector<int>& viewerNumbers)
{
    // The new-viewer entry is at index 0 and zero numbers are left out: 2, 0, 3 gives the new
    // viewer, "Viewer (2)" and "Viewer (3)". An entry's index therefore does not lead straight
    // back to its place in viewerNumbers.
    std::vector<std::string> entries{kFinishNewViewer};
    for (int number : viewerNumbers)
        if (number != 0)
            entries.push_back(Format("Viewer (%d)", number));
    return entries;
}

int FinishCheckedChoice(int choice, bool canCalibrate)
{
    // Only choice 1 depends on calibration; it falls back to 0 when that is not possible, and
    // other choices pass unchanged.
    return choice == 1 && !canCalibrate ? 0 : choice;
}

CImportWizModel::CImportWizModel() = default;

// Besides naming drivers, this is the table of which slots a configuration uses: UsesSlot compares
// the answer with "!ERROR!", so that text must stay the same in both.
std::string CImportWizModel::GetDriverName(int slot, int config)
{
    if (slot == kMain && config >= PQ_SINGLEAMP && config <= PQ_SUBWOOFER) {
        static const char* const names[] = {"Fullrange", "Woofer", "Woofer", "Subwoofer"};
        // The names must follow the order of the PQ_ constants from PQ_SINGLEAMP to PQ_SUBWOOFER,
        // and that range may not grow without a new name.
        return names[config - PQ_SINGLEAMP];
    }
    if (slot == kTweeter && (config == PQ_BIAMP || config == PQ_TRIAMP))
        return "Tweeter";
    if (slot == kMidrange && config == PQ_TRIAMP)
        return "Midrange";
    return "!ERROR!";
}

bool CImportWizModel::UsesSlot(int slot, int config)
{
    return GetDriverName(slot, config) != "!ERROR!";
}

int CImportWizModel::FileKindOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "data.v2/sweep" has no extension and counts
    // as a text file.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return CDataImportFile::kTextFile;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "tim" ? CDataImportFile::kTimeFile : CDataImportFile::kTextFile;
}

void CImportWizModel::LoadFile(int slot, const std::string& path)
{
    if (path.empty())
        return;
    ImportReadout& readout = Readout(slot);
    // The path is shown even if the load fails; the other three texts stay empty until it has
    // succeeded.
    readout = ImportReadout{path, {}, {}, {}};
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return;
    CDataImportFile& data = File(slot);
    // A read that fails part-way must not leave the slot loaded with half-overwritten data.
    data.Clear();
    try {
        CArchive ar(&file, CArchive::load, 4096);
        // Must be set before Serialize, which picks its loader by it.
        data.m_nKind = FileKindOf(path);
        data.Serialize(ar);
    } catch (const CArchiveException& e) {
        data.m_bLoaded = 0;
        AfxMessageBox(UnreadFileText(path, data, e.m_cause), MB_OK);
        return;
    } catch (...) {
        data.m_bLoaded = 0;
        AfxMessageBox("The file " + path + " could not be read.", MB_OK);
        return;
    }
    if (data.m_nBadLine > 0) {
        // The data ended early: what was read is kept, and the user learns where it stopped.
        AfxMessageBox(BadLineText(path, data) + "Only the " + std::to_string(data.m_nCount) +
                          (data.m_nCount == 1 ? " point" : " points") + " before it were imported.",
                      MB_OK);
    }
    readout.description = data.m_strDescription.GetString();
    readout.rate = Format("%.0f Hz", static_cast<double>(data.m_fSampleRate));
    // A time file shows its duration, so 4800 samples at 48000 Hz read "100 ms". The points of a
    // text file are frequencies and have no duration, so they are only counted.
    readout.length =
        data.m_nKind == CDataImportFile::kTimeFile
            ? Format("%.0f ms", data.m_nCount / static_cast<double>(data.m_fSampleRate) * 1000.0)
            : Format("%d Points", data.m_nCount);
}

bool CImportWizModel::FilesComplete() const
{
    // A slot the configuration does not use may be empty.
    for (int slot : {kMidrange, kMain, kTweeter})
        if (UsesSlot(slot, m_nConfig) && !File(slot).m_bLoaded)
            return false;
    return true;
}

bool CImportWizModel::FileNext() const
{
    if (FilesComplete())
        return true;
    AfxMessageBox(kImportMissingFiles, MB_OK);
    return false;
}

int CImportWizModel::SuggestedRate() const
{
    // The test is strict: a file at 48000 Hz keeps 48000, one at 50000 suggests 96000. A text
    // file's rate is twice its highest frequency, so a point at 30000 Hz is enough for 96000.
    for (const CDataImportFile& file : m_files)
        if (file.m_bLoaded && file.m_fSampleRate > 48000)
            return 96000;
    return 48000;
}

void CImportWizModel::OptionsNext(int rate, int measureLen)
{
    m_nSampleRate = rate;
    // measureLen counts samples at 48 kHz and is scaled to keep its duration: 4800 becomes 9600 at
    // 96000. The product is formed in long long because 65536 * 96000 already exceeds an int.
    m_nLength = static_cast<int>(static_cast<long long>(measureLen) * rate / 48000);
    for (int slot : {kMidrange, kMain, kTweeter}) {
        const CDataImportFile& file = File(slot);
        if (UsesSlot(slot, m_nConfig) && file.m_bLoaded &&
            file.m_nKind == CDataImportFile::kTextFile && file.m_nCount > m_nLength) {
            // Only warns, nothing is cut here. The length is told in milliseconds: 9600 samples at
            // 96000 Hz are 100.
            AfxMessageBox(Format(kImportTruncatedFormat,
                                 static_cast<int>(static_cast<long long>(m_nLength) * 1000 / rate)),
                          MB_OK);
            // One warning is enough, however many files are too long.
            break;
        }
    }
}

void CImportWizModel::ClearFiles()
{
    for (int slot : {kMidrange, kMain, kTweeter}) {
        Readout(slot) = ImportReadout{};
        File(slot).Clear();
    }
}

// Gives the slot's response at m_nSampleRate: a time file is resampled from its own rate, a text
// file's spectrum goes through makeimpulse together with the wanted length. When a calculation
// throws, the user is told here and the answer is empty, so callers need no message of their own.
std::optional<Array> CImportWizModel::MakeDriverImpulse(int slot, int ignorePhase,
                                                        IRindleCalls& calls)
{
    const CDataImportFile& file = File(slot);
    // Each branch sets this before anything in it can throw, so the handler names the step that
    // failed.
    const char* errorFormat = nullptr;
    try {
        if (file.m_nKind == CDataImportFile::kTimeFile) {
            errorFormat = kImportResampleError;
            const Array X = FloatArrayToMatlab(file.m_samples);
            // P is the wanted rate and Q the file's own, rounded to whole hertz: a 44100 Hz file
            // wanted at 48000 gives P = 48000 and Q = 44100.
            const Array P(m_nSampleRate), Q(RoundFloat(file.m_fSampleRate));
            SaveMatlabDebugFile("sresample_in", {{"X", &X}, {"P", &P}, {"Q", &Q}});
            return calls.Call("sresample", 1, {X, P, Q})[0];
        }
        if (file.m_nKind == CDataImportFile::kTextFile) {
            errorFormat = kImportMakeImpulseError;
            const Array Sf = FloatArrayToMatlab(file.m_frequencies);
            const Array Smag = FloatArrayToMatlab(file.m_magnitudes);
            // An empty Sph means that no phase is passed on, either because the file had two
            // columns or because it is to be ignored.
            const Array Sph =
                file.m_bNoPhase || ignorePhase ? Array() : FloatArrayToMatlab(file.m_phases);
            const Array rate(m_nSampleRate), N(m_nLength);
            SaveMatlabDebugFile(
                "MakeImpulseIn.mat",
                {{"Sf", &Sf}, {"Smag", &Smag}, {"Sph", &Sph}, {"MAX_SRATE", &rate}, {"N", &N}});
            return calls.Call("makeimpulse", 1, {Sf, Smag, Sph, rate, N})[0];
        }
    } catch (...) {
        const std::optional<std::string> text = ErrorTextOf(std::current_exception());
        AfxMessageBox(Format(errorFormat, text ? text->c_str() : "unknown error"), MB_OK);
    }
    return std::nullopt;
}

std::optional<Array> CImportWizModel::BuildImpulseMatrix(IRindleCalls& calls)
{
    // Indexed by slot - 1, like the phase, time and gain settings. The entry of an unused slot
    // stays empty.
    Array responses[3];
    for (int slot : {kMidrange, kTweeter, kMain}) {
        if (!UsesSlot(slot, m_nConfig))
            continue;
        const std::optional<Array> made = MakeDriverImpulse(slot, m_bIgnorePhase[slot - 1], calls);
        if (!made)
            return std::nullopt;
        responses[slot - 1] = *made;
    }
    try {
        std::vector<Array> columns;
        // This order is the column order of the stored data: main driver, tweeter, midrange. With
        // PQ_BIAMP there are two columns, main and tweeter.
        for (int slot : {kMain, kTweeter, kMidrange}) {
            if (!UsesSlot(slot, m_nConfig))
                continue;
            // Milliseconds to whole samples: 0.5 ms at 48000 Hz puts 24 zeros in front of the
            // response. A count of zero or less adds nothing.
            const int n =
                RoundFloat(static_cast<float>(m_nSampleRate) * m_fTimeAdjust[slot - 1] / 1000.0f);
            // A reference, so the debug file below gets the responses as delayed and scaled.
            Array& r = responses[slot - 1];
            r = Column(r);
            if (n > 0)
                r = numrt::vertcat(numrt::zeros(Array(n), Array(1.0)), r);
            // Decibels to a factor: 6 dB multiplies by about 1.995, -20 dB by 0.1.
            r = numrt::times(Array(std::pow(10.0, m_fGainAdjust[slot - 1] * 0.05)), r);
            columns.push_back(r);
        }
        Array H = calls.Call("addz", 1, columns)[0];
        const Array L(m_nLength);
        // The joined length depends on the files and their delays, so it is brought to m_nLength:
        // a shorter matrix goes through zpad, a longer one loses its last rows.
        if (H.rows() < m_nLength)
            H = calls.Call("zpad", 1, {H, L})[0];
        else if (H.rows() > m_nLength)
            H = H(numrt::span(1, m_nLength), numrt::all);
        // Comes after the length is settled, so that the scaling sees only the rows that are kept.
        H = calls.Call("sscale2", 1, {H, Array(m_nSampleRate)})[0];
        SaveMatlabDebugFile("Import.mat", {{"Data", &H},
                                           {"Data1", &responses[kMidrange - 1]},
                                           {"Data2", &responses[kMain - 1]},
                                           {"Data3", &responses[kTweeter - 1]}});
        return H;
    } catch (...) {
        return std::nullopt;
    }
}

bool CImportWizModel::ImportMeasurement(IMeasurement* measurement, IRindleCalls& calls)
{
    // Built before the measurement is touched, so a failed calculation writes nothing to it.
    const std::optional<Array> H = BuildImpulseMatrix(calls);
    if (!H)
        return false;
    COleSafeArray data;
    MatlabToSafeArray(*H, data);
    if (FAILED(measurement->put_Data(data))) {
        AfxMessageBox(kImportDatabaseError, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// Uses the objects chosen in p and adds the missing ones from their typed names, parents first
// because each Add needs the one above it. An empty name shows a message and returns with
// measurement still null; whatever was added before that stays. Failures of the data model throw.
void CImportWizModel::FileMeasurement(IProject* project, ISpecifications* catalogue,
                                      const ImportParams& p, com::ComPtr<IMeasurement>& measurement)
{
    com::ComPtr<IManufacturer> maker = p.manufacturer;
    if (!maker) {
        if (p.manufacturerText.empty()) {
            AfxMessageBox(kImportNoManufacturer, MB_OK);
            return;
        }
        com::ComPtr<IManufacturers> makers;
        ThrowIfFailed(catalogue->get_Manufacturers(makers.Put()));
        ThrowIfFailed(makers->Add(Bstr(p.manufacturerText).Get(), maker.Put()));
    }
    com::ComPtr<IModel> model = p.model;
    if (!model) {
        if (p.modelText.empty()) {
            AfxMessageBox(kImportNoModel, MB_OK);
            return;
        }
        com::ComPtr<IModels> models;
        ThrowIfFailed(maker->get_Models(models.Put()));
        ThrowIfFailed(models->Add(Bstr(p.modelText).Get(), model.Put()));
    }
    com::ComPtr<ISpeakerEQ> speaker = p.speaker;
    if (!speaker) {
        if (p.serialText.empty()) {
            AfxMessageBox(kImportNoSerial, MB_OK);
            return;
        }
        com::ComPtr<ISpeakerEQs> speakers;
        ThrowIfFailed(project->get_SpeakerEQs(speakers.Put()));
        ThrowIfFailed(speakers->Add(Bstr(p.serialText).Get(), model.Get(), speaker.Put()));
    }

    com::ComPtr<IConfigs> configs;
    com::ComPtr<IConfig> config;
    ThrowIfFailed(catalogue->get_Configs(configs.Put()));
    // The configuration number serves as the index into the catalogue's configurations, so the PQ_
    // values must agree with the order there.
    ThrowIfFailed(configs->get_Item(m_nConfig, config.Put()));
    const std::string configName = NameOf(config.Get());
    com::ComPtr<IModelConfigs> modelConfigs;
    ThrowIfFailed(model->get_ModelConfigs(modelConfigs.Put()));
    // Model and speaker configurations are both looked up by the configuration's name and added
    // only when not found, so importing again for the same speaker reuses them.
    com::ComPtr<IModelConfig> modelConfig = Found<IModelConfig>(modelConfigs.Get(), configName);
    if (!modelConfig)
        ThrowIfFailed(modelConfigs->Add(config.Get(), modelConfig.Put()));
    com::ComPtr<ISpkrEQConfigs> speakerConfigs;
    ThrowIfFailed(speaker->get_SpkrEQConfigs(speakerConfigs.Put()));
    com::ComPtr<ISpkrEQConfig> speakerConfig =
        Found<ISpkrEQConfig>(speakerConfigs.Get(), configName);
    if (!speakerConfig)
        ThrowIfFailed(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()));

    com::ComPtr<IExperiments> experiments;
    com::ComPtr<IExperiment> experiment;
    ThrowIfFailed(project->get_Experiments(experiments.Put()));
    ThrowIfFailed(experiments->Add(Bstr(p.name).Get(), experiment.Put()));
    // Height and distance are stored in metres; the factor is 1 unless they were entered in feet.
    const float toMetres = p.feet ? static_cast<float>(kFeetToMetres) : 1.0f;
    ThrowIfFailed(experiment->put_MicAngle(static_cast<float>(p.angle)));
    ThrowIfFailed(experiment->put_MicHeight(p.height * toMetres));
    ThrowIfFailed(experiment->put_MicDistance(p.distance * toMetres));

    com::ComPtr<IMeasurements> measurements;
    ThrowIfFailed(speakerConfig->get_Measurements(measurements.Put()));
    // Once this has succeeded the caller holds the measurement, even if a later step throws.
    ThrowIfFailed(measurements->Add(Bstr(p.name).Get(), experiment.Get(), measurement.Put()));
    ThrowIfFailed(measurement->put_SampleRate(m_nSampleRate));
    m_imported.push_back(measurement);
    m_strLastName = p.name;
    // The listener is called before the measurement has its data; ImportNext stores those after
    // this method returns.
    if (onMeasurementAdded)
        onMeasurementAdded(measurement.Get());
}

bool CImportWizModel::ImportNext(IProject* project, ISpecifications* catalogue,
                                 const ImportParams& params, IRindleCalls& calls)
{
    // Asks while someone holds the numeric lock: Retry tests again, Cancel gives up before
    // anything has been created.
    while (GetNumericLockOwner() != 0)
        if (AfxMessageBox(kLockBusy, MB_RETRYCANCEL) == IDCANCEL)
            return false;
    CMatlabContext context;
    // Held until the method returns, so the calculations in ImportMeasurement run under it too.
    CContextScope lock(context);

    // Tested before the filing starts, because both the experiment and the measurement are added
    // under this name.
    if (params.name.empty()) {
        AfxMessageBox(kImportNoName, MB_OK);
        return false;
    }
    com::ComPtr<IMeasurement> measurement;
    try {
        FileMeasurement(project, catalogue, params, measurement);
    } catch (...) {
        // A measurement that exists still gets its data.
        AfxMessageBox(kImportDatabaseError, MB_OK | MB_ICONWARNING);
    }
    // Null when a name was missing or a step before the measurement's Add threw; the user has been
    // told by then.
    if (!measurement)
        return false;
    return ImportMeasurement(measurement.Get(), calls);
}
