// The library entry wrapper on 32-bit x86, where the payment library's entry points may
// be cdecl or stdcall: each call reaches the entry with its arguments, returns its
// result, and leaves the caller's stack pointer and locals as they were. A program of
// its own (no test framework for this target), run under qemu-i386 where the machine
// does not run 32-bit code itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/entry_point.h"

#if !defined(__i386__)
#error "built for 32-bit x86 only"
#endif

namespace {

std::vector<std::uint32_t> received;
bool argumentsAligned = false;

template <typename... Arguments>
int Receive(const Arguments&... arguments) {
    const void* addresses[] = {&arguments..., nullptr};
    argumentsAligned = reinterpret_cast<std::uintptr_t>(addresses[0]) % 16 == 0;
    received = {platform::StackWord(arguments)...};
    return static_cast<int>(sizeof...(Arguments)) * 1000 + 7;
}

// The callee's convention removes its arguments or leaves them.
template <typename... Arguments>
__attribute__((noinline, cdecl)) int CdeclEntry(Arguments... arguments) {
    return Receive(arguments...);
}

template <typename... Arguments>
__attribute__((noinline, stdcall)) int StdcallEntry(Arguments... arguments) {
    return Receive(arguments...);
}

__attribute__((noinline, stdcall)) void* StdcallNextByte(char* text) { return text + 1; }

__attribute__((noinline, cdecl)) int CdeclThrows(int code) { throw code; }

int failures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
}

std::uintptr_t StackPointer() {
    std::uintptr_t pointer;
    asm volatile("movl %%esp, %0" : "=r"(pointer));
    return pointer;
}

// As GetProcAddress hands it over: an address, called as the entry point's shape.
template <typename Function, typename Callee>
platform::LibraryEntry<Function> EntryAt(Callee* callee) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(callee));
}

// Many calls in a row: a stack pointer left off by each call would add up, and the
// locals around the call would be read from the wrong place.
template <typename... Arguments>
__attribute__((noinline)) void CallMany(const std::string& name, platform::LibraryEntry<int (*)(Arguments...)> entry,
                                        Arguments... arguments) {
    volatile std::uint32_t guardBefore = 0x5AFE0001;
    volatile std::uint32_t guardAfter = 0x5AFE0002;
    const std::vector<std::uint32_t> sent = {platform::StackWord(arguments)...};
    for (int call = 0; call < 1000; ++call) {
        received.assign(8, 0xDEADBEEF);
        std::uintptr_t before = StackPointer();
        int result = entry(arguments...);
        std::uintptr_t after = StackPointer();
        Check(before == after, name + ": stack pointer moved by " + std::to_string(after - before));
        Check(result == static_cast<int>(sizeof...(Arguments)) * 1000 + 7, name + ": result " + std::to_string(result));
        Check(received == sent, name + ": arguments as received");
        Check(argumentsAligned || sizeof...(Arguments) == 0, name + ": arguments on a 16-byte boundary");
        if (failures > 0) break;
    }
    Check(guardBefore == 0x5AFE0001 && guardAfter == 0x5AFE0002, name + ": caller's locals");
}

template <typename... Arguments>
void CallBothConventions(Arguments... arguments) {
    using Function = int (*)(Arguments...);
    std::string arity = std::to_string(sizeof...(Arguments)) + " arguments";
    CallMany<Arguments...>("cdecl, " + arity, EntryAt<Function>(&CdeclEntry<Arguments...>), arguments...);
    CallMany<Arguments...>("stdcall, " + arity, EntryAt<Function>(&StdcallEntry<Arguments...>), arguments...);
}

}  // namespace

int main() {
    char text[] = "record";
    CallBothConventions();
    CallBothConventions(-1);
    CallBothConventions(text, 3019);
    CallBothConventions(512, text);
    CallBothConventions(text, text + 1, text + 2);
    CallBothConventions(1, 2, 3, 4, 5);
    CallBothConventions(0x7FFFFFFF, text, -2, text + 5, 0, 99, 100);

    auto nextByte = EntryAt<void* (*)(char*)>(&StdcallNextByte);
    Check(nextByte(text) == text + 1, "stdcall, a pointer result");

    auto throws = EntryAt<int (*)(int)>(&CdeclThrows);
    int caught = 0;
    try {
        throws(42);
    } catch (int code) {
        caught = code;
    }
    Check(caught == 42, "an exception unwinds through the call to its catch");

    platform::LibraryEntry<int (*)(int)> none;
    Check(none == nullptr && !(none != nullptr), "an entry not found compares equal to nullptr");

    std::printf(failures == 0 ? "all calls kept the caller's stack\n" : "%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
