// The console of a program that has no window: opened only to show a screen of text.
#pragma once

namespace platform {

// Points standard output and standard error, unbuffered, at the console that
// AllocConsole has just made.
void AttachStandardStreamsToConsole();

// What the command processor's "pause" does: waits for a key. Only a person at a
// terminal is asked, so that a script never hangs.
void PauseConsole();

}  // namespace platform
