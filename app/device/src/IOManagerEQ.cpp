// The I/O manager bar's parametric-EQ traffic and profile names: single points sent while
// the user edits them, the ring of their requests, and the profile selection.
#include "device/IOManagerBarModel.h"

#include "IOManagerState.h"

#include <bit>

using namespace iomanager;

void CIOManagerBarModel::SetEQPoint(int point, const _PARAMETRICDATAV1& data)
{
    if (!m_host.IsLinkConnected() || point < 0 || point >= kEqPoints || m_nProfile < 0 ||
        m_nProfile > 3 || Info().GetParaeqFormat() == 0)
        return;
    SendEQPoint(m_nProfile, point, data);
}

bool CIOManagerBarModel::SendEQPoint(int profile, int point, const _PARAMETRICDATAV1& data)
{
    int slot = m_nEqWrite;
    bool found = false;
    for (int step = 0; step < kEqRing && !found; ++step) {
        slot = (slot + 1) % kEqRing;
        found = !m_eqWrites[Index(slot)].Exists();
    }
    if (found)
        m_nEqWrite = slot;
    // With every slot busy the slot written last gives up its message; the link keeps its
    // own reference, so that write still reaches the device.
    CIOManagerRequest& request = m_eqWrites[Index(m_nEqWrite)];
    request.Release();
    _PARAMETRICDATAV1 copy = data;
    m_wrap.WriteEQ(profile, point, &copy, request.Create());
    const int word = profile * 20 + point * 2;
    if (m_bEqValid && m_nEqPos < 0 && word >= 0 && word + 1 < kEqCacheWords) {
        m_eqCache[Index(word)] = std::bit_cast<std::int32_t>(data.fFrequency);
        m_eqCache[Index(word + 1)] = static_cast<std::int32_t>(data.dwCoefficients);
    } else {
        m_bRereadEQ = true;
    }
    return true;
}

int CIOManagerBarModel::EQWritesQueued() const
{
    int n = 0;
    for (const CIOManagerRequest& r : m_eqWrites)
        n += r.Exists() ? 1 : 0;
    return n;
}

void CIOManagerBarModel::ConsumeEQRing()
{
    // Bounded by the empty slot after the last write rather than by the write index: a full
    // ring has its write index back on the read index and would never be consumed again.
    for (int n = 0; n < kEqRing; ++n) {
        const int next = (m_nEqRead + 1) % kEqRing;
        CIOManagerRequest& request = m_eqWrites[Index(next)];
        if (!request.Exists() || !request.IsComplete())
            return;
        if (request.Get()->GetMsgItems().nResult < 0) {
            m_host.ShowMessage(359, "Tavo link error on parametric eq change.\n"
                                    "The system will be refreshed and changes discarded.");
            for (CIOManagerRequest& r : m_eqWrites)
                r.Release();
            m_nEqRead = m_nEqWrite = 0;
            m_bRereadEQ = true;
            return;
        }
        request.Release();
        m_nEqRead = next;
    }
}

void CIOManagerBarModel::SelectBank(int profile)
{
    m_profileSelect.Release();
    m_wrap.FilterUse(profile, m_profileSelect.Create());
    m_statusRead.Release();
    m_nProfile = profile;
    if (profile >= 0 && profile <= 3)
        for (int k = 0; k < kOutputs; ++k)
            m_delayMs[Index(k)] = State().delays[Index(profile)][Index(k)] * 4.0 / 3.0;
}

void CIOManagerBarModel::ReadBankNames(int profile)
{
    if (m_bNameDecodeFailed || profile < 0 || profile > 3)
        return;
    CIOManagerRequest& request = m_names[Index(profile)];
    if (!DecodeProfileName(request.Get()->GetReplyWords(), m_profileNames[Index(profile)])) {
        m_bNameDecodeFailed = true;
    } else {
        m_pPanel->SetProfileName(profile, m_profileNames[Index(profile)]);
    }
    if (profile != 3)
        return;
    if (!m_bNameDecodeFailed) {
        CString joined;
        for (const CString& name : m_profileNames)
            joined += name;
        m_strConfigName = joined.IsEmpty() ? CString("Kwt Configuration") : joined;
        m_pPanel->SetConfigurationName(m_strConfigName);
    }
    m_pPanel->ShowNotConnected(false);
    m_pPanel->SetProfileNamesRead(true);
}
