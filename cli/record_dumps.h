// The two "/debug" pictures of the request record: one line per named field, and a
// hex dump of every byte. Both byte mode, LF line ends.
#pragma once

#include <cstdio>

#include "common/user_auth_int.h"

// The field lines; >= 0 when all were written, the first failing write's negative
// result otherwise, 0 without writing when record or stream is missing.
int WriteRecordFields(const UserAuthInt* record, FILE* stream);

// 189 lines of 16 bytes each (the last one 11), hex and characters side by side.
void WriteRecordDump(const UserAuthInt* record, FILE* stream);

// The upper-case hex digit of the low four bits.
char HexDigit(unsigned value);

// Opens output_ex.txt and output_ex.dmp in turn and writes each that opens.
void WriteRecordDumps(const UserAuthInt& record);
