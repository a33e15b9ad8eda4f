/*
 * Turns runtime errors, failed-call results and faults into one line of text and an exit status,
 * and hands them to the installed Exit. errorMessage, checkResult and fatal build the text, and
 * stop passes it to the current Exit's fail; End goes to its end. setExit swaps the current Exit
 * and falls back to the process's own, which flushes stdio and calls _Exit. outOfMemory alone
 * bypasses the Exit and writes a fixed line itself.
 */
#include "runtime/errors.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>

namespace rt {
namespace {

// The process's own end: the line goes to standard error, stdio is flushed, and the
// process ends at once, without unwinding the window's endless loop or running destructors.
class ProcessExit final : public Exit {
public:
    [[noreturn]] void end() override {
        // _Exit skips the flushing that exit would do, so every open output stream is flushed
        // here.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    [[noreturn]] void fail(const std::string& message, int status) override {
        // Standard output is flushed first, so output already written comes ahead of the error
        // line.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(nullptr);
        std::_Exit(status);
    }
};

ProcessExit processExit;
Exit* current = &processExit;

const char* description(Error error) {
    switch (error) {
        case Error::InvalidCall:
            return "Invalid procedure call or argument";
        case Error::Overflow:
            return "Overflow";
        case Error::SubscriptOutOfRange:
            return "Subscript out of range";
        case Error::DivisionByZero:
            return "Division by zero";
        case Error::TypeMismatch:
            return "Type mismatch";
        case Error::InvalidUseOfNull:
            return "Invalid use of Null";
    }
    // Any Error value not listed above gets this text.
    return "Application-defined or object-defined error";
}

// Through the installed Exit; one that breaks its promise and returns aborts the process.
[[noreturn]] void stop(const std::string& message, int status) {
    current->fail(message, status);
    std::abort();
}

}  // namespace

Exit* setExit(Exit* exit) {
    // The process's own Exit is reported as nullptr, and passing that back to setExit restores it.
    Exit* previous = current == &processExit ? nullptr : current;
    current = exit != nullptr ? exit : &processExit;
    return previous;
}

std::string errorMessage(Error error) {
    // For example, Error::DivisionByZero gives "Run-time error '11': Division by zero".
    return "Run-time error '" + std::to_string(static_cast<std::int32_t>(error)) +
           "': " + description(error);
}

void raise(Error error) {
    stop(errorMessage(error), 1);
}

void raiseBoundsError() {
    raise(Error::SubscriptOutOfRange);
}

void raiseFPException(int feFlags) {
    // Division by zero wins when it is set together with other flags; any other set of flags gives
    // Overflow.
    raise((feFlags & FE_DIVBYZERO) != 0 ? Error::DivisionByZero : Error::Overflow);
}

void checkResult(std::int32_t hresult, const char* object, const char* method) {
    // Zero and positive codes are success and have no effect.
    if (hresult >= 0) return;
    char hex[9];
    // Nine bytes hold eight hex digits and the terminator. The unsigned cast prints a negative
    // code in two's complement, so -2147024809 shows as 80070057.
    std::snprintf(hex, sizeof hex, "%08X", static_cast<std::uint32_t>(hresult));
    stop("Run-time error '" + std::to_string(hresult) + " (" + hex + ")': Method '" + method +
             "' of object '" + object + "' failed",
         1);
}

void fatal(const std::string& what) {
    stop("kavro: " + what, 2);
}

void outOfMemory() {
    // Writes a literal with no std::string, so nothing is allocated after an allocation has
    // already failed.
    std::fputs("kavro: out of memory\n", stderr);
    std::fflush(nullptr);
    std::_Exit(2);
}

void End() {
    current->end();
    std::abort();
}

}  // namespace rt
