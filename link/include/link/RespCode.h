#pragma once

#include <cstdint>
#include <string>

// The result of every device request. -1 to -24 are the device's own error numbers (a reply
// "FAIL=" with n gives -n); -25 to -32 are failures found on the computer's side.
enum RespCode : std::int32_t {
    RC_OK = 0,
    RC_INVALID_CHARACTER = -1,
    RC_INVALID_COMMAND_LENGTH = -2,
    RC_COMMAND_TIMEOUT = -3,
    RC_INVALID_ARG_COUNT = -4,
    RC_INVALID_COMMAND = -5,
    RC_SERIAL_INIT_FAILED = -6,
    RC_INVALID_BANK_ID = -7,
    RC_INVALID_PARAMETER = -8,
    RC_DSP_OUT_OF_MEMORY = -9,
    RC_INVALID_MEAS_PARAMETER = -10,
    RC_NO_MEAS_REFERENCE = -11,
    RC_NOT_EXECUTED = -12,
    RC_INVALID_FILTER_LENGTH = -13,
    RC_INVALID_CHANNEL = -14,
    RC_DSP_IN_USE = -15,
    RC_BANK_NAME_NOT_INITIALISED = -16,
    RC_INVALID_FLASH_LENGTH = -17,
    RC_NO_MEMORY_INITIALISED = -18,
    RC_INTERPROCESSOR_COMM_FAILED = -19,
    RC_INVALID_LOAD = -20,
    RC_INVALID_DECOMPRESSION = -21,
    RC_E2_SAVE_FAILED = -22,
    RC_E2_LOAD_FAILED = -23,
    RC_INVALID_ALGORITHM_CONFIG = -24,
    RC_INVALID_RESPONSE = -25,
    RC_PC_COMMAND_TIMEOUT = -26,
    RC_RESPONSE_TIMEOUT = -27,
    RC_PC_INVALID_PARAMETER = -28,
    RC_NOT_SENT = -29,
    RC_XMODEM_ERROR = -30,
    RC_96K_NOT_SUPPORTED = -32,
};

// The user-facing text of a code; codes without a text give "Unknown Kwt error".
std::string GetCorvelErrorType(RespCode code);

// Parses "0x" (or "0X") followed by exactly `digits` hex digits and nothing else. Returns 1 and
// the value on success; 0 otherwise, with the value left at -1 (all bits set).
int StrToHex(const char* text, int* value, int digits);
int StrToHex(const char* text, unsigned* value, int digits);
// Stores the parsed 32-bit pattern as an IEEE single.
int StrToHex(const char* text, float* value, int digits);
