#pragma once

// What the set-up pages of the speaker measurement wizard choose for its sheet: the speaker
// under test with the objects its measurements hang on, and the measurement set-up. Members
// carry the sheet's names; the sheet takes them over when a page is left with Next.
#include "com/Unknown.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <string>

struct MeasuredSpeaker
{
    // A chosen object, or the name of one to make when there is none.
    com::ComPtr<IManufacturer> m_pManufacturer;
    std::string m_strNewManufacturer;
    com::ComPtr<IModel> m_pModel;
    std::string m_strNewModel;
    com::ComPtr<ISpeakerEQ> m_pSpeakerEQ;
    std::string m_strSerialNo;
    com::ComPtr<IModelConfig> m_pModelConfig;
    com::ComPtr<IConfig> m_pConfig;
    com::ComPtr<ISpkrEQConfig> m_pSpkrEQConfig;
    // 0 left, 1 mono or left sub, 2 right sub, 3 right; -1 none.
    int m_nPosition = -1;
};

struct MeasureSetup
{
    float m_fSampleRate = 48000.0f;
    int m_nAverages = 0;
    int m_nSignalId = 0;
    const float* m_pSignal = nullptr;
    int m_nSignalLength = 0;
    float m_fMicAngle = 0.0f;
    float m_fMicDistance = 0.0f;
    float m_fMicHeight = 0.0f;
    std::string m_strName;
    int m_bCompressedSignal = 0;
    int m_b96k = 0;
    int m_bPause = 0;
    int m_bSkipLevel = 0;
    int m_bParamsAccepted = 0;
};

// The lower frequency limits of the drivers' measurements and whether each limit filter is on;
// a limit that is off is the smallest positive normal float.
struct MeasureLimits
{
    float m_fTweeterLimit = 0.0f;
    float m_fMidLimit = 0.0f;
    float m_fWooferLimit = 0.0f;
    int m_bTweeterFilter = 1;
    int m_bMidFilter = 0;
    int m_bWooferFilter = 0;
};
