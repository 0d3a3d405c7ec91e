// The answer of an operation as lines of output.dat and, with "/debug", of
// output_ex.dat as name=value pairs.
#pragma once

#include <list>
#include <string>

#include "common/user_auth_int.h"

extern std::list<std::string> ResultLines;
extern std::list<std::string> ExtendedResultLines;

// Takes the twelve answer pairs from the record, in their fixed order.
void AddOperationResults(const UserAuthInt& record);

void AddResult(std::string name, std::string value);
void AddExtendedResult(std::string name, std::string value);
void WriteResultFiles();

// Lines separated by line breaks, none after the last; each line up to its first NUL.
void WriteLineFile(const std::list<std::string>& lines, const char* path);
