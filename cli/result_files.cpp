/*
 * Turns the finished request record into lines and writes them to the output files.
 * AddOperationResults feeds AddResult, which stores the bare value and passes the pair on to
 * AddExtendedResult. The plain list keeps empty values, while the extended list takes pairs only
 * in debug mode. WriteResultFiles must come after the adding, since it writes just what the lists
 * hold at that moment.
 */
#include "cli/result_files.h"

#include <cstdio>
#include <cstring>

#include "cli/library_binding.h"
#include "cli/run_state.h"
#include "platform/file.h"

// Values without names: a reader knows them by position, so an empty one still takes its line.
std::list<std::string> ResultLines;
// Pairs as name=value, at most one for each name and none with an empty value.
std::list<std::string> ExtendedResultLines;

namespace {

// A text field runs to its first NUL, on into the fields after it when the library
// filled it to the brim; the end of the record is the furthest it can go.
std::string TextFrom(const UserAuthInt& record, const char* field) {
    const char* end = reinterpret_cast<const char*>(&record) + sizeof record;
    return std::string(field, strnlen(field, static_cast<std::size_t>(end - field)));
}

// "000000012500" becomes "12500", and a text of nothing but zeros becomes empty, which leaves a
// blank line in output.dat.
std::string WithoutLeadingZeros(const std::string& text) {
    std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

void AddOperationResults(const UserAuthInt& record) {
    AddResult("RC", TextFrom(record, record.responseCode));
    AddResult("PAN", TextFrom(record, record.pan));
    AddResult("TID", TextFrom(record, record.terminalID));
    AddResult("AUTH_CODE", TextFrom(record, record.authCode));
    AddResult("APP_LABLE", TextFrom(record, record.ApplicationLabel));
    AddResult("TEXT_MSG", TextFrom(record, record.text_message));
    AddResult("TRACE_ID", TextFrom(record, record.TraceID));
    AddResult("ORIGINAL_DATE_TIME", TextFrom(record, record.OriginalDateTime));
    AddResult("AMOUNT", WithoutLeadingZeros(TextFrom(record, record.amount)));
    // Taken at full width, NULs included, so the string is never empty and the debug list gets its
    // ENC_DATA line even for a blank field. WriteLineFile later cuts it at the first NUL.
    AddResult("ENC_DATA", std::string(record.enc_data, sizeof record.enc_data));
    AddResult("RRN", TextFrom(record, record.rrn));
    AddExtendedResult("TRANS_ID", TextFrom(record, record.TransactionID));
}

void AddResult(std::string name, std::string value) {
    // Copied here, because the next line moves the value away.
    ResultLines.push_back(value);
    AddExtendedResult(std::move(name), std::move(value));
}

void AddExtendedResult(std::string name, std::string value) {
    if (!DebugMode || value.empty()) return;
    // With the equals sign in the prefix, a name does not match a longer one that begins alike.
    std::string prefix = name + "=";
    for (const std::string& line : ExtendedResultLines) {
        // The first value for a name stays; a later one is dropped.
        if (line.compare(0, prefix.size(), prefix) == 0) return;
    }
    ExtendedResultLines.push_back(prefix + value);
}

void WriteResultFiles() {
    WriteLineFile(ResultLines, OutputDatPath);
    if (DebugMode) WriteLineFile(ExtendedResultLines, OutputExDatPath);
}

void WriteLineFile(const std::list<std::string>& lines, const char* path) {
    FILE* file = platform::OpenFile(path, "w");
    if (file == nullptr) return;
    bool first = true;
    for (const std::string& line : lines) {
        // The break goes before each line but the first, so an empty list gives an empty file.
        if (!first) std::fputs("\n", file);
        std::fputs(line.c_str(), file);
        first = false;
    }
    std::fclose(file);
}
