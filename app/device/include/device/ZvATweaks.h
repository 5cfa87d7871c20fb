#pragma once

// The partner model's per-profile settings, as the configuration holds them: 16 profiles x 6
// output channels, entry (profile - 1) x 6 + (channel - 1), then one value per profile.

#include <cstdint>
#include <string>

struct ZvATweaks
{
    static constexpr int kProfiles = 16;
    static constexpr int kChannels = 6;
    static constexpr int kEntries = kProfiles * kChannels;

    std::int32_t ZvA_DelayTweak[kEntries] = {};
    float ZvA_LevelTweak[kEntries] = {};
    std::int32_t ZvA_Invert[kEntries] = {};
    std::int32_t ZvA_Mute[kEntries] = {};
    std::int32_t ZvA_FIR[kProfiles] = {};
    std::int32_t ZvA_IIRLeft[kProfiles] = {};
    std::int32_t ZvA_IIRRight[kProfiles] = {};
    std::int16_t ZvA_UserParametric = 0;
    std::string ZvA_CustomText;
    std::int32_t ZvA_LockEQ = 0;
};
