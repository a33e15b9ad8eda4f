// An Exit for tests: every end of the program throws Stopped instead of ending the process.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "runtime/errors.h"

namespace rt_test {

// How the program stopped: the exit status (0 for the end) and the line it printed.
struct Stopped {
    int status = 0;
    std::string message;
};

class ThrowingExit final : public rt::Exit {
public:
    [[noreturn]] void end() override;
    [[noreturn]] void fail(const std::string& message, int status) override;
};

// Installs a ThrowingExit for its scope and puts the previous Exit back after it.
class ThrowingExitGuard {
public:
    ThrowingExitGuard();
    ~ThrowingExitGuard();
    ThrowingExitGuard(const ThrowingExitGuard&) = delete;
    ThrowingExitGuard& operator=(const ThrowingExitGuard&) = delete;

private:
    ThrowingExit exit_;
    rt::Exit* previous_;
};

// Runs f and returns how it stopped the program, or nothing when it returned.
template <typename F>
std::optional<Stopped> stopOf(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const Stopped& stopped) {
        return stopped;
    }
    return std::nullopt;
}

}  // namespace rt_test
