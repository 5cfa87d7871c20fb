// The device stages of the configuration worker: sending the image and the equalisers, saving
// and restarting, and reading the image back.
#include "device/BoxCfgProcess.h"

#include <numrt/Ops.h>

#include <algorithm>
#include <vector>

namespace {

// These are bit masks, so a status of 3 has both conditions set and each must be tested with &.
constexpr int kStatusFiltering = 0x1;
constexpr int kStatusMeasureSetUp = 0x2;
constexpr const char* kMeasuring = "Cannot write filters to box when performing a measurement";

} // namespace

// Gives 1 only if the box is ready and muted while its digital input is not unlocked. Callers
// store it before they stop filtering, so that it reflects the state beforehand.
int CBoxCfgProcess::MutedFlag()
{
    const BoxCfgIoState io = m_pHost->GetIoState();
    return io.muted && !io.digitalInputUnlocked && io.ready ? 1 : 0;
}

// Adds w to the progress found on entry. On boxes that cannot filter during a transfer, filtering
// is still off after success, and FinishWrite turns it on again. Cancelling returns FALSE without
// setting an error here.
BOOL CBoxCfgProcess::WriteToDevice(int w)
{
    const int start = GetProgress();
    const CBoxInfo cached = m_pHost->GetCachedBoxInfo();
    int status = 0;
    m_pLink->GetStatus(&status);
    if (status & kStatusMeasureSetUp) {
        SetError(kMeasuring);
        return FALSE;
    }
    if (cached.NoFilteringWithXModem()) {
        m_nMuted = MutedFlag();
        const RespCode r = m_pLink->FilterEnable(0, 0);
        if (r < 0) {
            ReportDeviceError("Problem stopping filtering: ", r);
            return FALSE;
        }
    }
    SetProgressValue(start + w * 20 / 120);
    if (!m_pFlash) {
        SetError("Problem Writing filters to memory: ");
        return FALSE;
    }
    {
        // The block ends before the polling loop, so the lock is held while the send is started
        // but not during the sleeps.
        CNumericLockScope numeric;
        // The link only reads the image while it sends it.
        int* image = const_cast<int*>(reinterpret_cast<const int*>(m_pFlash->Image()));
        const RespCode r =
            m_pLink->WriteProg(std::min(m_pFlash->UsedWords(), m_pFlash->Length()), 0, image);
        if (r < 0) {
            ReportDeviceError("Problem Writing filters to memory: ", r);
            return FALSE;
        }
    }
    // A value of 100 means that the transfer is over, not that it worked; GetXmodemResult decides
    // that afterwards.
    for (int percent = m_pLink->WaitXmodem(); percent != 100; percent = m_pLink->WaitXmodem()) {
        // The first 20 of 120 parts were spent on preparation. With w = 60 the transfer starts at
        // 10, stands at 35 when half done and ends at 60.
        SetProgressValue(start + w * (percent + 20) / 120);
        if (Cancelled()) {
            m_pLink->UserCancelXmodem();
            return FALSE;
        }
        m_pClock->Sleep(100);
    }
    SetProgressValue(start + w);
    if (m_pLink->GetXmodemResult() != 0) {
        SetError("Error in XModem transfer");
        return FALSE;
    }
    return TRUE;
}

// Runs after WriteToDevice. The equalisers go out before SaveToFlash so that they are in the
// device when it saves, and filtering restarts only after the save and a pause.
BOOL CBoxCfgProcess::FinishWrite(int w)
{
    const int start = GetProgress();
    const CBoxInfo cached = m_pHost->GetCachedBoxInfo();
    if (cached.NoFilteringWithXModem()) {
        int status = 0;
        m_pLink->GetStatus(&status);
        if (status & kStatusFiltering) {
            SetError("Problem disabling audio");
            return FALSE;
        }
    }
    // The test draws on two records: m_boxInfo for the kind of box and the host's cached copy for
    // the equaliser format.
    if (!m_boxInfo.IsZvA() && cached.GetParaeqFormat() > 0) {
        for (int p = 0; p < kProfiles; ++p) {
            SetProgressValue(start + p * w / 8);
            for (int j = 0; j < kEqPoints; ++j) {
                const RespCode r = m_pLink->WriteEQ(p, j, &m_eqTable[p][j]);
                if (r < 0) {
                    ReportDeviceError("Problem Saving to E2: ", r);
                    return FALSE;
                }
            }
        }
    }
    SetProgressValue(start + w / 2);
    const RespCode saved = m_pLink->SaveToFlash(0);
    if (saved < 0) {
        ReportDeviceError("Problem Saving to flash: ", saved);
        return FALSE;
    }
    SetProgressValue(start + w * 3 / 4);
    m_pClock->Sleep(250);
    if (cached.NoFilteringWithXModem()) {
        const RespCode r = m_pLink->FilterEnable(1, RestartFlags());
        if (r < 0) {
            ReportDeviceError("Problem enabling filtering: ", r);
            return FALSE;
        }
        int status = 0;
        m_pLink->GetStatus(&status);
    }
    m_pClock->Sleep(250);
    SetProgressValue(start + w);
    return TRUE;
}

// Must precede ReadFilters: it stops filtering where the box needs that and has the device load
// from flash, so that the transfer reads the stored image.
BOOL CBoxCfgProcess::PrepareRead(int w)
{
    const CBoxInfo cached = m_pHost->GetCachedBoxInfo();
    if (cached.NoFilteringWithXModem()) {
        m_nMuted = MutedFlag();
        const RespCode r = m_pLink->FilterEnable(0, 0);
        int status = 0;
        m_pLink->GetStatus(&status);
        // An accepted command is not enough; the status must also show that filtering has stopped.
        if (r < 0 || (status & kStatusFiltering)) {
            ReportDeviceError("Problem stopping filtering: ", r);
            return FALSE;
        }
    }
    const RespCode loaded = m_pLink->LoadFromFlash(0);
    if (loaded < 0) {
        ReportDeviceError("Problem loading from flash: ", loaded);
        return FALSE;
    }
    SetProgressValue(GetProgress() + w);
    return TRUE;
}

BOOL CBoxCfgProcess::ReadFilters(int w)
{
    const int start = GetProgress();
    const CBoxInfo cached = m_pHost->GetCachedBoxInfo();
    int status = 0;
    m_pLink->GetStatus(&status);
    if (status & kStatusMeasureSetUp) {
        SetError(kMeasuring);
        return FALSE;
    }
    // A negative size becomes 0; converted to size_t it would otherwise request a huge buffer.
    const int words = std::max(cached.GetFiltFlashSizeInWords(), 0);
    // The buffer is a member sized before the read starts, so the pointer given to the link stays
    // valid throughout the polling.
    m_readBuffer.assign(static_cast<std::size_t>(words), 0);
    const RespCode r =
        m_pLink->ReadProg(words, 0, reinterpret_cast<int*>(m_readBuffer.data()));
    if (r < 0) {
        ReportDeviceError("Problem reading filters from memory: ", r);
        return FALSE;
    }
    for (int percent = m_pLink->WaitXmodem(); percent != 100; percent = m_pLink->WaitXmodem()) {
        SetProgressValue(start + w * percent / 120);
        if (Cancelled()) {
            m_pLink->UserCancelXmodem();
            return FALSE;
        }
        m_pClock->Sleep(100);
    }
    SetProgressValue(start + w * 100 / 120);
    if (m_pLink->GetXmodemResult() != 0) {
        SetError("Error in XModem transfer");
        return FALSE;
    }
    // The image is already in m_readBuffer, so filtering can restart before it is parsed.
    if (cached.NoFilteringWithXModem()) {
        const RespCode enabled = m_pLink->FilterEnable(1, RestartFlags());
        if (enabled < 0) {
            ReportDeviceError("Problem enabling filtering: ", enabled);
            return FALSE;
        }
        m_pLink->GetStatus(&status);
    }
    // The first word selects the format: 0x1001 and above goes to m_zef, 0x1000 and below to
    // m_kwt. Testing words first keeps an empty buffer from being indexed, and that case also uses
    // m_kwt.
    const bool partner = words > 0 && m_readBuffer[0] >= 0x1001;
    // The cast gives both branches one pointer type. m_pFlash points at a member and owns nothing.
    m_pFlash = partner ? static_cast<CFilterFlashBlock*>(&m_zef) : &m_kwt;
    m_pFlash->Load(words, m_readBuffer.data());
    SetProgressValue(start + w);
    return TRUE;
}

// Needs the block that ReadFilters selected. Each profile receives a matrix with one column per
// output and as many rows as the longest filter.
BOOL CBoxCfgProcess::DecompressFilters(int w)
{
    const int start = GetProgress();
    constexpr const char* kDamaged = "The filters read from the Tavo are damaged";
    if (!m_pFlash) {
        SetError(kDamaged);
        return FALSE;
    }
    // The lengths come from the device's image: no filter is longer than the image can hold nor
    // than the device can run.
    const CBoxInfo cached = m_pHost->GetCachedBoxInfo();
    // Counts two taps for every word left after header and slots: 1000 words with 100 of them
    // taken give 1800. The max stops a short image from going negative, and 2LL keeps the product
    // in 64 bits.
    const long long imageTaps =
        2LL * std::max(m_pFlash->Length() - m_pFlash->HeaderWords() - CFilterFlashBlock::kSlots, 0);
    const long long deviceTaps =
        std::max({static_cast<long long>(cached.MaxFSegments(48000).nMaxLength),
                  static_cast<long long>(cached.MaxFSegments(96000).nMaxLength),
                  static_cast<long long>(cached.m_unMaxFilterLength)});
    const int n = m_pFlash->GetLongestFilter();
    // This has to come before the allocation, because n sets the buffer size. Zero is accepted and
    // gives empty matrices.
    if (n < 0 || n > imageTaps || n > deviceTaps) {
        SetError(kDamaged);
        return FALSE;
    }
    CNumericLockScope numeric;
    std::vector<float> buffer(static_cast<std::size_t>(kOutputs) * static_cast<std::size_t>(n));
    for (int p = 0; p < kProfiles; ++p) {
        for (int k = 0; k < kOutputs; ++k) {
            // Columns lie one after another: with n = 100, output 2 starts at element 200. The
            // matrix uses the same order, so the buffer is copied across in one go.
            float* column = buffer.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
            if (m_pFlash->UnpackFilter(kOutputs * p + k, column, n) < 0) {
                SetError(kDamaged);
                return FALSE;
            }
            // Integer division drops the remainder, for example 2 per filter when w is 50, so the
            // exact end value is set after the loops.
            SetProgressValue(GetProgress() + w / 24);
            m_pClock->Sleep(10);
        }
        // A new array is made for each profile, since the buffer is overwritten by the next one.
        numrt::Array matrix = numrt::zeros(n, kOutputs);
        double* out = matrix.mutableRealData();
        std::copy(buffer.begin(), buffer.end(), out);
        Profile(p).finalFilters = matrix;
    }
    SetProgressValue(start + w);
    m_pFlash->SaveToFile("veskel_read.bin");
    return TRUE;
}
