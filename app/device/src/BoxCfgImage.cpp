// The flash image stages of the configuration worker: the image's layout, the packed filters,
// the bank-name blocks, the diagnostic dump and the image files.
#include "device/BoxCfgProcess.h"

#include "device/ParaEqBiquad.h"
#include "shell/BoxMode.h"
#include "shell/DebugDump.h"

#include "mfc/Archive.h"
#include "mfc/Exception.h"
#include "mfc/File.h"

#include <numrt/Error.h>
#include <numrt/Ops.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using numrt::Array;

constexpr const char* kSaveFiltersError = "An error occured whilst trying to save the filters";
constexpr int kBlockBytes = CBoxCfgBankName::kBlockBytes;
// A step whose run-time error costs nothing but its own result.
constexpr StageError kBestEffort{.format = nullptr, .unknown = nullptr, .caught = kRunTimeError};

// The job's own text with the cause code, then the file and the system's reason, so that the
// user knows what was not written and why.
std::string SaveError(int cause, const std::string& path, int error)
{
    char text[64];
    std::snprintf(text, sizeof text, "Problem saving to file: %u\n", static_cast<unsigned>(cause));
    return std::string(text) + "\"" + path + "\": " + std::strerror(error != 0 ? error : EIO) + ".";
}

} // namespace

BOOL CBoxCfgProcess::InitFlashImage(int w)
{
    if (!m_pFlash)
        m_pFlash = m_boxInfo.IsZvA() ? static_cast<CFilterFlashBlock*>(&m_zef) : &m_kwt;
    if (!m_pFlash->Init(m_boxInfo, Rate())) {
        // The builder cannot take the filters at this rate: an error, or the dialog would wait
        // for ever.
        SetError("The filter flash image cannot be built for this Tavo at this sample rate");
        return FALSE;
    }
    m_pFlash->SetBankCount(4);
    const int mode = GetProfile(0).mode;
    if (m_boxInfo.IsZvA()) {
        m_zef.SetTweaks(m_tweaks);
        int count = 0;
        if (m_tweaks.ZvA_LockEQ) {
            CNumericLockScope numeric;
            for (int p = 0; p < kProfiles; ++p) {
                const ProfileState& profile = GetProfile(p);
                const int n = profile.eqFrequency.numel();
                for (int i = 1; i <= n; ++i) {
                    const double f = profile.eqFrequency.value(i);
                    const double g = profile.eqGain.value(i);
                    const double v = profile.eqWidth.value(i);
                    // The device designs its sections on the 96 kHz scale: frequencies are
                    // fractions of its 48 kHz Nyquist.
                    BiquadParams params;
                    params.frequency = static_cast<float>(f / 48000.0);
                    params.width = static_cast<float>((std::sqrt(4 * v * v + 1) + 1) / (2 * v));
                    params.gain = static_cast<float>(std::pow(10.0, 0.025 * g));
                    params.type = kBiquadPeaking;
                    BiquadSection s;
                    if (DesignEQBiquad(&s, params) == 0) {
                        const double coefficients[5] = {s.a2, s.a1, s.b2, s.b1, s.b0};
                        m_zef.SetEqSection(p, i - 1, coefficients);
                    }
                }
                count = std::max(count, n);
            }
        }
        // The header holds ten sections a channel: a larger count would send the device past them.
        m_zef.SetEqSectionCount(std::min(count, CZefFlashBlock::kEqPoints));
    }
    RunStage(kBestEffort, [&] {
        CNumericLockScope numeric;
        m_pFlash->SetFilterSegments48k(m_boxInfo.MaxFSegments(48000));
        if (Rate() == 96000)
            m_pFlash->SetFilterSegments96k(m_boxInfo.MaxFSegments(96000));
        int count = 0;
        m_pFlash->FillHeaderWords(GetModeLayoutWord(mode, &count, &m_boxInfo));
        for (int i = 0; i < count && i < kOutputs; ++i)
            m_pFlash->SetMaxFilterLength(
                i, m_boxInfo.MaxFilterLength(Rate(), GetSlotDriverRole(mode, OutputSlot(mode, i))));
    });
    SetProgressValue(GetProgress() + w);
    return TRUE;
}

BOOL CBoxCfgProcess::CompressFilters(int w)
{
    if (!m_pFlash) {
        SetError("Error in fcompress block (1)");
        return FALSE;
    }
    const StageError error{.format = "MATLAB Exception in fcompress: %s\n",
                           .unknown = "Unknown exception in fcompress\n",
                           .known = kRunTimeError};
    const BOOL packed = RunStage(error, [&]() -> BOOL {
        CNumericLockScope numeric;
        // The partner device holds filters at one rate only: its packing takes no second layer.
        const int layers = m_pFlash == &m_zef ? 1 : 2;
        if (!m_pFlash->PackFilters(FilterCell(layers), m_boxInfo.GetNumBanks(),
                                   m_boxInfo.GetNumChannels(), &m_fScale)) {
            SetError("Error in fcompress block (1)");
            return FALSE;
        }
        return TRUE;
    });
    if (!packed)
        return FALSE;
    SetProgressValue(GetProgress() + w);
    return TRUE;
}

BOOL CBoxCfgProcess::BuildBankName(int p)
{
    BYTE* block = m_bankNameArea.data() + static_cast<std::size_t>(p) * kBlockBytes;
    // The record was taken from the data model when the configuration was loaded.
    if (!m_bankNameReady[static_cast<std::size_t>(p)]) {
        SetError(kSaveFiltersError);
        return FALSE;
    }
    CBoxCfgBankName record = m_bankNames[static_cast<std::size_t>(p)];
    record.SetName(CBoxCfgBankName::NameForProfile(CString(m_strConfigName), p));
    if (m_boxInfo.IsZvA() && p == 0 && !m_tweaks.ZvA_CustomText.empty()) {
        const std::string& text = m_tweaks.ZvA_CustomText;
        std::memset(block, 0, kBlockBytes);
        std::memcpy(block, text.data(), std::min<std::size_t>(text.size(), kBlockBytes));
        block[kBlockBytes - 1] = 0;
        return TRUE;
    }
    const StageError error{.format = nullptr, .unknown = kSaveFiltersError, .caught = kFileError};
    return RunStage(error, [&]() -> BOOL {
        CMemFile file(1024);
        {
            CArchive ar(&file, CArchive::store, 256);
            record.Serialize(ar);
            ar.Close();
        }
        const std::vector<BYTE> bytes = file.Detach();
        std::memset(block, 0, kBlockBytes);
        std::memcpy(block, bytes.data(), std::min<std::size_t>(bytes.size(), kBlockBytes));
        return TRUE;
    });
}

BOOL CBoxCfgProcess::WriteBankNames(int w)
{
    const int start = GetProgress();
    // A name that cannot be built ends the job; a run-time error costs only the copy.
    const bool refused = RunStage(kBestEffort, [&] {
        CNumericLockScope numeric;
        for (int p = 0; p < kProfiles; ++p) {
            SetProgressValue(start + w * p / 4);
            if (!BuildBankName(p))
                return true;
        }
        if (m_pFlash)
            m_pFlash->CopyToData(m_bankNameArea.data(), kBankNameBytes);
        return false;
    });
    if (refused)
        return FALSE;
    SetProgressValue(start + w);
    return TRUE;
}

BOOL CBoxCfgProcess::DumpFlashImage(int w)
{
    if (m_pFlash) {
        CNumericLockScope numeric;
        RunStage(kBestEffort, [&] {
            const Array filters = FilterCell();
            Array names = numrt::cell(Array(1.0), Array(4.0));
            for (int p = 0; p < kProfiles; ++p) {
                Array bytes = numrt::zeros(1, kBlockBytes);
                for (int b = 0; b < kBlockBytes; ++b) {
                    // Each group of four bytes reversed, as the device's words hold them.
                    const int source = (b / 4) * 4 + (3 - b % 4);
                    bytes(b + 1) = Array(static_cast<double>(
                        m_bankNameArea[static_cast<std::size_t>(p * kBlockBytes + source)]));
                }
                names.content(p + 1) = bytes;
            }
            const Array constant(static_cast<double>(m_pFlash->GetFlashConfig()));
            const Array file("mveskel.bin");
            const Array config(static_cast<double>(m_pFlash->GetHeaderWord(0)));
            const Array version(static_cast<double>(m_pFlash->Version()));
            SaveMatlabDebugFile("writeflash.mat", {{"FILTERS", &filters},
                                                   {"FBANKNAME", &names},
                                                   {"FLASH_CONSTANT", &constant},
                                                   {"FILENAME", &file},
                                                   {"ACONFIG", &config},
                                                   {"VERSION", &version}});
        });
    }
    SetProgressValue(GetProgress() + w);
    return TRUE;
}

BOOL CBoxCfgProcess::SaveWriteCopy()
{
    int cause = 0;
    int error = 0;
    if (!m_pFlash || !m_pFlash->SaveToFile("veskel_write.bin", &cause, &error)) {
        SetError(SaveError(cause, CFilterFlashBlock::SavePath("veskel_write.bin"), error));
        return FALSE;
    }
    return TRUE;
}

BOOL CBoxCfgProcess::ExportImage(int w)
{
    const std::string name = GetExportFileName();
    if (!name.empty()) {
        int cause = 0;
        int error = 0;
        const BOOL saved = m_pFlash ? m_pFlash->SaveToFile(name, &cause, &error) : FALSE;
        SetExportFileName("");
        if (!saved) {
            SetError(SaveError(cause, CFilterFlashBlock::SavePath(name), error));
            return FALSE;
        }
    }
    SetProgressValue(GetProgress() + w);
    return TRUE;
}
