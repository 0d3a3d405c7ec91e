// A test aid: with DIALOG_LAYER_TRACE naming a file, the layer appends a line there for
// each dialog shown and ended (its window, controls and texts), each message box, menu
// and picker, so that tests driving the program from outside can see what it shows.
#pragma once

#include <string>

namespace dialog_trace {

bool Enabled();
void Line(const std::string& line);
// "text" with \\ \" \r \n \t and \xNN for other bytes outside printable ASCII.
std::string Quoted(const std::string& text);

}  // namespace dialog_trace
