// The command line of the payment tool: slash switches and "--" options, each
// found anywhere in the line, turned into request fields and run-wide values.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/user_auth_int.h"

// Each value passes through a buffer of this size, so it holds at most 1023 characters.
constexpr std::size_t kSwitchValueBufferSize = 1024;

// Fills the zero-filled record and the run-wide values from the command line.
// -2 after the usage screen, -1 when no operation is defined, 0 otherwise.
int ParseSwitches(UserAuthInt& record, const char* commandLine);

// strtol and strtoul as they behave with a 32-bit long: leading white space and a
// sign allowed, reading stops at the first other character, out of range gives the
// nearest limit (a minus sign negates an unsigned number modulo 2 to the 32nd).
int32_t ToInt32(std::string_view text);
uint32_t ToUInt32(std::string_view text);
