// The spool of receipt texts for the cash register: the cheque file's text in code
// page 866, collected in SPOOL and put in the cheque file's place at the end of a run.
#pragma once

constexpr char kSpoolFileName[] = "SPOOL";
// Only the first four bytes are written; the tab has never been part of a spool.
constexpr char kSpoolSeparator[] = "\n$\n\n\t";
constexpr int kSpoolSeparatorLength = 4;
constexpr int kCopyChunkSize = 198;
// Two NULs always follow a chunk, so the converter stops within the buffer.
constexpr int kCopyBufferSize = 200;

// Converts the Cyrillic letters of a NUL-terminated text from Windows-1251 to code
// page 866 in place: 0, or -1 for a null text.
int ConvertCp1251ToCp866(char* text);

// Appends the text of source to destination (created when absent), converted when
// asked, with kSpoolSeparator after it when asked: 0, or -1 when either file does
// not open.
int AppendFileCopy(const char* source, const char* destination, bool convert, bool separator);

int AppendChequeToSpool();
// Removes the cheque file and writes SPOOL in its place; SPOOL stays.
int ReplaceChequeWithSpool();
int RemoveSpool();
