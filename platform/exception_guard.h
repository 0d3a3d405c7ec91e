// Calls into the payment library that an exception may end without ending the program.
#pragma once

#include <type_traits>

namespace platform {

// Runs body(context) and tells whether a language exception ended it: a C++ exception
// of any type thrown by this program or the library, and on Windows also the
// structured exception with which a library built with Microsoft's compiler throws
// (code 0xE06D7363). A processor fault (an access violation, a division by zero, a
// stack overflow) is not taken and still ends the process.
//
// The rule for callers: no object with a destructor (a std::string, a container, a
// stream) may be alive across a library call in this program's frames between the
// guard and the library (body and what it calls), nor in a callback's frames between
// the library and its PassExceptionsToTheGuard. On Windows the library's exception
// unwinds the library's frames but leaves ours without running their destructors.
// Make such an object before the guard or after the call.
bool EndedByException(void (*body)(void*), void* context);

// Runs body(context) inside a function that the library calls back, so that an
// exception ending it reaches the EndedByException around the library's call. On
// Windows our compiler's unwinder cannot cross the library's frames, so the exception
// leaves as the library's own kind would: a Microsoft C++ exception that names no
// type, which the library's frames let pass (its destructors still run) and no catch
// clause of theirs takes. Body's own frames are unwound by our unwinder, as usual.
void PassExceptionsToTheGuard(void (*body)(void*), void* context);

template <typename Body>
bool EndedByException(Body&& body) {
    return EndedByException([](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); }, &body);
}

template <typename Body>
void PassExceptionsToTheGuard(Body&& body) {
    PassExceptionsToTheGuard([](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); },
                             &body);
}

}  // namespace platform
