// Runtime errors and the end of the program.
//
// Every way the program stops goes through one Exit: the process's own (a message on
// standard error and the exit status) or, in tests, one that throws so the test can look.
#pragma once

#include <cstdint>
#include <string>

namespace rt {

// Error numbers of the runtime.
enum class Error : std::int32_t {
    InvalidCall = 5,          // "Invalid procedure call or argument"
    Overflow = 6,             // "Overflow"
    SubscriptOutOfRange = 9,  // "Subscript out of range"
    DivisionByZero = 11,      // "Division by zero"
    TypeMismatch = 13,        // "Type mismatch"
    InvalidUseOfNull = 94,    // "Invalid use of Null"
};

class Exit {
public:
    virtual ~Exit() = default;
    // The end: status 0. Must not return.
    [[noreturn]] virtual void end() = 0;
    // A runtime error or a fault that stops the program: one line of text and a
    // non-zero status. Must not return.
    [[noreturn]] virtual void fail(const std::string& message, int status) = 0;
};

// Installs the Exit used from now on (nullptr: the process's own). Returns the previous one.
Exit* setExit(Exit* exit);

// The message of a runtime error, as the runtime words it:
// "Run-time error '9': Subscript out of range".
std::string errorMessage(Error error);

// Raises a runtime error: it ends the program (status 1) through the Exit.
[[noreturn]] void raise(Error error);

// The bound error of an array index.
[[noreturn]] void raiseBoundsError();

// The floating-point error: the one the status flags name (overflow and invalid
// operation raise "Overflow", division by zero "Division by zero").
[[noreturn]] void raiseFPException(int feFlags);

// The failed-call check: a negative result code raises
// "Run-time error '-2147467259 (80004005)': Method 'Picture' of object 'PictureBox' failed".
void checkResult(std::int32_t hresult, const char* object, const char* method);

// A fault outside the program's code (a damaged window definition, no display):
// "kavro: <what>" on standard error, status 2.
[[noreturn]] void fatal(const std::string& what);

// No memory left: "kavro: out of memory" on standard error, status 2, at once and without
// allocating anything. The runtime's start makes it the handler of a failed allocation.
[[noreturn]] void outOfMemory();

// The end of the program: status 0, at once.
[[noreturn]] void End();

}  // namespace rt
