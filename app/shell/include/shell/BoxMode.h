#pragma once

// The device's six outputs under each box mode: which speaker and driver every output feeds, its
// layout slot, band and engine order, the device channel bits and masks, and the texts of the
// filter modes and crossover methods. Modes are 0 (tri-amp) to 4 (full-range mono); modes 2 and 4
// share one subwoofer for both sides.
#include "win/WinTypes.h"

#include <string>

class CBoxInfo;
struct IBoxCfgSpkr;

// The application's cached device description, used when a caller passes none.
void SetCachedBoxInfo(const CBoxInfo* info);

int SlotToOutput(int mode, int slot);
int OutputToSlot(int mode, int output);
std::string GetOutputName(int output);
std::string GetSlotOutputName(int mode, int slot);
std::string GetOutputDriverName(int mode, int output);
std::string GetDriverTypeName(int mode, int output);
std::string GetSpeakerName(int mode, int speaker);
int GetOutputSpeaker(int mode, int output);
int GetSlotSpeaker(int mode, int slot);
int GetSlotDriverRole(int mode, int slot);
int GetSlotBand(int mode, int slot);
int GetSlotBankOrder(int mode, int slot);
// 1-based slot, -1 when the speaker has no driver of that role (0 low, 1 high, 2 mid).
int GetDriverSlot(int mode, int speaker, int role);
BOOL IsSlotDriverPresent(int mode, int output);
DWORD GetChannelBit(int output, const CBoxInfo* info = nullptr);
DWORD GetSpeakerChannelMask(int mode, int speaker, const CBoxInfo* info = nullptr);
DWORD GetModeLayoutWord(int mode, int* channelCount, const CBoxInfo* info = nullptr);
int MapZvAChannel(int channel);
int GetDesignDriverRole(int kind, int driver);
std::string BoxModeSuffix(int filterMode);
std::string XoverMethodKeyword(int method);
// Switches an output's filter off when it is on in mode `value`; an enabled correction filter
// (mode 2) becomes mode 1 for value 0, else mode 0. Data-model failures are reported.
void UpdateFilterEnable(IBoxCfgSpkr* speaker, int value, int output);
