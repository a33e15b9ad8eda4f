/*
 * Both ends throw Stopped; end uses status 0 and no message. The guard installs its exit with
 * setExit and puts the returned previous exit back on destruction.
 */
#include "tests/support/throwing_exit.h"

namespace rt_test {

void ThrowingExit::end() {
    throw Stopped{0, {}};
}

void ThrowingExit::fail(const std::string& message, int status) {
    throw Stopped{status, message};
}

ThrowingExitGuard::ThrowingExitGuard() : previous_(rt::setExit(&exit_)) {}

ThrowingExitGuard::~ThrowingExitGuard() {
    rt::setExit(previous_);
}

}  // namespace rt_test
