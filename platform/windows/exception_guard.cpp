// The Windows side of platform/exception_guard.h. A library built with Microsoft's
// compiler throws a structured exception of its own code, which our compiler's catch
// clauses never take; the guard catches it with a structured-exception frame of its
// own. How such a frame is made differs between the two processors: on x86-64 it is a
// scope in the function's unwind data, on i386 a record on the thread's list.
#include "platform/exception_guard.h"

#include <windows.h>

namespace platform {
namespace {

constexpr DWORD kMicrosoftCppException = 0xE06D7363;
// The first parameter of every such exception; the others are the thrown object and
// the description of its type.
constexpr ULONG_PTR kMicrosoftCppMagic = 0x19930520;

// Our own exceptions are caught here, before they could reach the frame below: on
// i386 our unwinder would pass over that frame without taking it off the list.
__attribute__((noinline)) bool EndedByCppException(void (*body)(void*), void* context) noexcept {
    try {
        body(context);
    } catch (...) {
        return true;
    }
    return false;
}

#if defined(__x86_64__)

// The filter of the scope below. Every other code, a processor fault included, goes
// on to the next frame and, with none to take it, ends the process.
extern "C" __attribute__((used)) LONG TakeMicrosoftCppException(EXCEPTION_POINTERS* exception, void*) {
    return exception->ExceptionRecord->ExceptionCode == kMicrosoftCppException ? EXCEPTION_EXECUTE_HANDLER
                                                                               : EXCEPTION_CONTINUE_SEARCH;
}

// The system's handler for compiler-made scopes unwinds the frames above this one and
// resumes at the scope's end, with `ended` still as set before the call. The labels
// are the assembler's own, so the function must exist once: never inlined or cloned.
// The nop keeps the call's return address inside the scope.
__attribute__((noinline, noclone)) bool RunInScope(void (*body)(void*), void* context) {
    volatile bool ended = true;
    asm volatile(
        ".Ldrovik_guard_begin:\n\t"
        ".seh_handler __C_specific_handler, @except\n\t"
        ".seh_handlerdata\n\t"
        ".long 1\n\t"
        ".rva .Ldrovik_guard_begin, .Ldrovik_guard_end, TakeMicrosoftCppException, .Ldrovik_guard_end\n\t"
        ".seh_code" ::
            : "memory");
    ended = EndedByCppException(body, context);
    asm volatile(
        "nop\n"
        ".Ldrovik_guard_end:\n\t"
        "nop" ::
            : "memory");
    return ended;
}

#elif defined(__i386__)

// A record on the thread's list of exception frames; the system hands the handler
// the record's address, so it comes first.
struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD registration;
    void* resume[5];  // __builtin_setjmp's: our frame and where to go on in it
};

// RtlUnwind calls the handlers of the frames above `frame`, the library's among them,
// takes them off the list and returns. It may leave any register changed, so ebp and
// ebx are kept on the stack and the rest are given up; it is told to go on right
// after its call.
void UnwindFramesAbove(EXCEPTION_REGISTRATION_RECORD* frame, EXCEPTION_RECORD* record) {
    void* unused1;
    void* unused2;
    void* unused3;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%ebx\n\t"
        "pushl $0\n\t"
        "pushl %2\n\t"
        "pushl $1f\n\t"
        "pushl %1\n\t"
        "call *%0\n"
        "1:\n\t"
        "popl %%ebx\n\t"
        "popl %%ebp"
        : "=a"(unused1), "=S"(unused2), "=D"(unused3)
        : "0"(&RtlUnwind), "1"(frame), "2"(record)
        : "ecx", "edx", "memory", "cc");
}

EXCEPTION_DISPOSITION NTAPI TakeMicrosoftCppException(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND | EXCEPTION_NESTED_CALL)) != 0 ||
        record->ExceptionCode != kMicrosoftCppException) {
        return ExceptionContinueSearch;
    }
    GuardFrame* guard = static_cast<GuardFrame*>(frame);
    UnwindFramesAbove(&guard->registration, record);
    // Our frame is the newest on the list again; the guard takes it off.
    __builtin_longjmp(guard->resume, 1);
}

// The head of the thread's list of exception frames, at offset 0 of the segment fs.
EXCEPTION_REGISTRATION_RECORD* NewestFrame() {
    EXCEPTION_REGISTRATION_RECORD* frame;
    asm volatile("movl %%fs:0, %0" : "=r"(frame));
    return frame;
}

void SetNewestFrame(EXCEPTION_REGISTRATION_RECORD* frame) {
    asm volatile("movl %0, %%fs:0" : : "r"(frame) : "memory");
}

__attribute__((noinline)) bool RunInScope(void (*body)(void*), void* context) {
    GuardFrame guard;
    guard.registration.Next = NewestFrame();
    guard.registration.Handler = &TakeMicrosoftCppException;
    if (__builtin_setjmp(guard.resume) != 0) {
        SetNewestFrame(guard.registration.Next);
        return true;
    }
    SetNewestFrame(&guard.registration);
    const bool ended = EndedByCppException(body, context);
    SetNewestFrame(guard.registration.Next);
    return ended;
}

#else
#error "the exception guard knows x86-64 and i386 Windows only"
#endif

}  // namespace

bool EndedByException(void (*body)(void*), void* context) {
    return RunInScope(body, context);
}

void PassExceptionsToTheGuard(void (*body)(void*), void* context) {
    // Raised only once our own exception is over: the frame that caught it is left.
    if (!EndedByCppException(body, context)) return;
    // No thrown object and no type: a Microsoft frame then has nothing to catch and
    // lets it pass to the guard (its own destructors run when the guard unwinds). A
    // 64-bit Microsoft throw carries a fourth parameter, the module that describes
    // the type; with no type there is none.
    const ULONG_PTR parameters[] = {kMicrosoftCppMagic, 0, 0, 0};
    RaiseException(kMicrosoftCppException, EXCEPTION_NONCONTINUABLE, sizeof(void*) == 8 ? 4 : 3, parameters);
}

}  // namespace platform
