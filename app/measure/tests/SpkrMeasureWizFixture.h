/*
 * Stands in for the program around the wizard: `FakeHost` answers from public fields and keeps the
 * sheet's requests in counters and lists, with a `FakeBar` inside for the control panel.
 * `SpkrMeasureWizData` builds the catalogue and project first, then `Choose` points a sheet at one
 * configuration of them. The two sides are not joined here: `library` and `microphone` in the host
 * stay null until a test assigns them, for example from the data object.
 */
#pragma once

// The measurement wizard's sheet without windows: a control panel and a program that record
// what the wizard asks of them, and a project with a speaker configuration of each kind in a
// small catalogue.
#include "measure/MeasureServices.h"
#include "measure/SpkrMeasureWizModel.h"

#include "device/IOManagerBar.h"
#include "link/BoxInfo.h"
#include "shell/MessageSink.h"

#include "ClassTestSupport.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The hardware codes of the device and of the partner line, and the one that cannot measure.
inline constexpr std::uint32_t kOwnDevice = 0x00600802;
inline constexpr std::uint32_t kPartnerDevice = 0x01070050;
inline constexpr std::uint32_t kHardware14 = 0x0060080E;

// A test sets the plain fields to choose what the panel reports and reads the lists to see the
// calls in their order. The mute, assert, set-up and safe-mode queries are fixed at FALSE, and
// `Mute` leaves no trace, while `MuteAll` is counted.
class FakeBar final : public IIOManagerBar
{
public:
    BOOL IsMuted() override { return FALSE; }
    void Mute(int) override {}
    BOOL HasAssertInfo() override { return FALSE; }
    BOOL IsMeasureSetUp() override { return FALSE; }
    BOOL IsSafeMode() override { return FALSE; }
    void EnableControls(int mode) override { enables.push_back(mode); }
    int GetInputSource() override { return input; }
    int GetOutputSelection() override { return output; }
    BOOL IsVolumeChanged() override { return volumeChanged; }
    // Clearing drops the flag, so a test that sets it to TRUE simulates one volume change and must
    // set it again for a second.
    void ClearVolumeChanged() override { volumeChanged = FALSE; }
    BOOL IsInputClipped() override { return inputClipped; }
    void ClearInputClipped() override { inputClipped = FALSE; }
    void SetFaderValue(float value) override { faders.push_back(value); }
    void BeginLevelSetup() override { ++levelSetups; }
    void MuteAll() override { ++mutes; }
    std::string GetSettingText(int kind) override { return "setting " + std::to_string(kind); }
    void ToggleWindow() override { shown = !shown; }
    BOOL IsWindowShown() override { return shown; }
    BOOL IsMicGainOn() override { return micGain; }
    void SuspendPolling(bool suspend) override { polling.push_back(suspend); }

    int input = 9; // the microphone
    int output = 0;
    BOOL volumeChanged = FALSE, inputClipped = FALSE, shown = FALSE, micGain = FALSE;
    std::vector<int> enables;
    std::vector<float> faders;
    int levelSetups = 0, mutes = 0;
    std::vector<bool> polling;
};

class FakeHost : public ISpkrMeasureHost
{
public:
    IIOManagerBar& Bar() override { return bar; }
    const CBoxInfo& CachedBoxInfo() override { return info; }
    bool IsLinkConnected() override { return connected; }
    com::ComPtr<ISpecifications> GetSpecifications() override { return library; }
    com::ComPtr<IMicrophone> GetSelectedMicrophone() override { return microphone; }
    SpkrMeasureSettings ReadSettings() override { return settings; }
    // The written settings become what `ReadSettings` returns next, as if stored between two runs
    // of the sheet.
    void WriteSettings(const SpkrMeasureSettings& written) override
    {
        settings = written;
        ++settingsWritten;
    }
    // The argument is true to resume, so the count is the present depth: suspend, suspend, resume
    // gives 1, and balanced calls end at 0. A resume too many makes it negative.
    void SuspendProjectEvents(bool resume) override { suspended += resume ? -1 : 1; }
    void MeasurementAdded(IUnknown*) override { ++added; }
    void SaveProject() override { ++saved; }
    void SuspendLinkPoll(bool suspend) override { linkPoll.push_back(suspend); }
    void ShowControlPanel() override { ++panelShown; }
    int Message(UINT id, const std::string& text, UINT) override
    {
        messages.push_back(id);
        texts.push_back(text);
        // The hook runs after the message is recorded and before the answer, so a test can count
        // it or change the fakes while the sheet still waits in this call.
        if (onMessage)
            onMessage(text);
        return IDOK;
    }
    int Warning(UINT id, const std::string& text, UINT style) override
    {
        // A warning also passes through `Message`, so one warning adds an entry to `warnings`,
        // `messages` and `texts`, and runs the hook once.
        warnings.push_back(id);
        return Message(id, text, style);
    }
    void ReportError(std::exception_ptr) override { ++errors; }

    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& t : texts)
            n += t == text;
        return n;
    }

    FakeBar bar;
    CBoxInfo info{static_cast<int>(kOwnDevice), 0x00364100, 4};
    bool connected = true;
    com::ComPtr<ISpecifications> library;
    com::ComPtr<IMicrophone> microphone;
    SpkrMeasureSettings settings;
    int settingsWritten = 0, suspended = 0, added = 0, saved = 0, panelShown = 0, errors = 0;
    std::vector<bool> linkPoll;
    std::vector<UINT> messages, warnings;
    std::vector<std::string> texts;
    std::function<void(const std::string&)> onMessage;
};

// Passes started here have no device unless a test gives one: they fail at once.
class NoDeviceServices final : public IMeasureServices
{
public:
    explicit NoDeviceServices(std::string folder) : m_folder(std::move(folder)) {}
    int GetMeasureLen() const override { return 8192; }
    std::string GetLogFolder() const override { return m_folder; }
    CLink* GetLink() const override { return nullptr; }

private:
    std::string m_folder;
};

// A catalogue with one model that has a model configuration of each of the four
// configurations, and a project with one speaker of that model.
class SpkrMeasureWizData
{
public:
    SpkrMeasureWizData()
    {
        project = class_test::NewProject();
        library = class_test::NewSpecifications();
        com::ComPtr<IManufacturers> makers;
        com::ComPtr<IManufacturer> maker;
        com::ComPtr<IModels> models;
        com::ComPtr<IModelConfigs> modelConfigs;
        com::ComPtr<IConfigs> configs;
        EXPECT_EQ(library->get_Manufacturers(makers.Put()), S_OK);
        EXPECT_EQ(makers->Add(com::ComBstr(u"Tavo"), maker.Put()), S_OK);
        EXPECT_EQ(maker->get_Models(models.Put()), S_OK);
        EXPECT_EQ(models->Add(com::ComBstr(u"Arc 5"), model.Put()), S_OK);
        EXPECT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        EXPECT_EQ(library->get_Configs(configs.Put()), S_OK);
        // The id is both the item number in the catalogue and the index in the arrays, so the
        // highest id must stay below their size of 5.
        for (LONG id = PQ_SINGLEAMP; id <= PQ_SUBWOOFER; ++id) {
            EXPECT_EQ(configs->get_Item(id, config[id].Put()), S_OK);
            EXPECT_EQ(modelConfigs->Add(config[id].Get(), modelConfig[id].Put()), S_OK);
        }
        com::ComPtr<ISpeakerEQs> speakers;
        EXPECT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        EXPECT_EQ(speakers->Add(com::ComBstr(u"SN 1"), model.Get(), speaker.Put()), S_OK);
        EXPECT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
    }

    // The speaker's configuration of `id`, made on first use.
    com::ComPtr<ISpkrEQConfig> SpeakerConfig(LONG id)
    {
        // The map makes a null entry for a new id, and the reference lets `Add` fill it in place.
        // Later calls find the entry set, so a second configuration of the same id is not added to
        // the speaker.
        com::ComPtr<ISpkrEQConfig>& found = spkrConfig[id];
        if (!found) {
            EXPECT_EQ(speakerConfigs->Add(modelConfig[id].Get(), found.Put()), S_OK);
        }
        return found;
    }

    // The sheet set up for a speaker of configuration `id` at `position`.
    void Choose(CSpkrMeasureWizModel& sheet, LONG id, int position)
    {
        // Besides setting fields, this may add the speaker configuration to the project through
        // `SpeakerConfig`, so count configurations after it.
        sheet.m_pProject = project;
        sheet.m_pModelConfig = modelConfig[id];
        sheet.m_pConfig = config[id];
        sheet.m_pSpkrEQConfig = SpeakerConfig(id);
        sheet.m_nPosition = position;
    }

    // Adds to the catalogue and selects nothing: the host's `microphone` must be set to the result
    // for the sheet to find it selected.
    com::ComPtr<IMicrophone> AddMicrophone(const char16_t* serial)
    {
        com::ComPtr<IMicrophones> microphones;
        com::ComPtr<IMicrophone> microphone;
        EXPECT_EQ(library->get_Microphones(microphones.Put()), S_OK);
        EXPECT_EQ(microphones->Add(com::ComBstr(serial), microphone.Put()), S_OK);
        return microphone;
    }

    com::ComPtr<IProject> project;
    com::ComPtr<ISpecifications> library;
    com::ComPtr<IModel> model;
    com::ComPtr<IConfig> config[5];
    com::ComPtr<IModelConfig> modelConfig[5];
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfigs> speakerConfigs;
    std::map<LONG, com::ComPtr<ISpkrEQConfig>> spkrConfig;
};
