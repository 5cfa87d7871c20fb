#pragma once

// The 256-byte bank-name block the device keeps per profile: a part of the configuration's
// name, the time of the write, the profile's mode, identifier and name, and per speaker its
// filter mode, names, delays and crossover sections. The record is filled from and applied to a
// device configuration of the data model; Serialize defines the bytes (versions 5 and 6 read,
// 6 written).

#include "pelmo/classes/BoxCfgInterfaces.h"

#include "mfc/Archive.h"
#include "mfc/String.h"
#include "mfc/Time.h"
#include "win/WinTypes.h"

#include <array>
#include <functional>
#include <string>

class CBoxCfgBankName
{
public:
    static constexpr int kSpeakers = 4;
    static constexpr int kSections = 6;
    static constexpr int kCurrentVersion = 6;
    static constexpr int kBlockBytes = 256;
    static constexpr int kNameLength = 12;

    // A record of `profile` (0 to 3) of `config`, which it does not own.
    explicit CBoxCfgBankName(IBoxCfg* config = nullptr, int profile = 0);

    void SetDocument(IBoxCfg* config) { m_pConfig = config; }
    IBoxCfg* GetDocument() const { return m_pConfig; }
    void SetBank(int profile) { m_nBank = profile; }
    int GetBank() const { return m_nBank; }
    void SetName(const CString& name) { m_strName = name; }
    const CString& GetName() const { return m_strName; }
    float GetReserved() const { return m_fReserved; }
    // The configuration's identifier as registry-form GUID text.
    CString GetIdText() const;

    // FALSE without a configuration or for a profile outside 0 to 3. Data-model failures
    // throw CDataModelError.
    BOOL FromConfig();
    void ToConfig();
    // Called after ToConfig changed the configuration: the owner's view of it updates itself.
    std::function<void()> m_onApplied;

    void Serialize(CArchive& ar);

    // The profile's part of a configuration name: 12 characters from 12 x profile on.
    static CString NameForProfile(const CString& configName, int profile);
    // Sections carried for speaker s (0 left, 1 left or mono sub, 2 right sub, 3 right).
    static int SectionCount(int mode, int speaker);

    int m_bValid = 0;
    BYTE m_nVersion = kCurrentVersion;
    BYTE m_nMode = 0;
    std::array<BYTE, 16> m_configId{};
    CTime m_time;
    CString m_strName;
    std::array<BYTE, 16> m_profileId{};
    BYTE m_speakerMode[kSpeakers] = {};
    CString m_correctionName[kSpeakers];
    CString m_speakerName[kSpeakers];
    float m_fDelay[kSpeakers] = {};
    float m_fLastCalcedDelay[kSpeakers] = {};
    BYTE m_sectionType[kSpeakers][kSections] = {};
    float m_fHighFrequency[kSpeakers][kSections] = {};
    float m_fLowFrequency[kSpeakers][kSections] = {};
    float m_fHighSlope[kSpeakers][kSections] = {};
    float m_fLowSlope[kSpeakers][kSections] = {};
    BYTE m_enable[kSpeakers][kSections] = {};
    BYTE m_tweak[kSpeakers][kSections] = {};
    float m_fReserved = 0;
    CString m_strProfileName;

private:
    void Store(CArchive& ar) const;
    void Load(CArchive& ar);

    IBoxCfg* m_pConfig = nullptr;
    int m_nBank = 0;
};

// A failed call into the data model, with its result.
class CDataModelError : public std::runtime_error
{
public:
    explicit CDataModelError(HRESULT hr);
    HRESULT m_hr;
};
