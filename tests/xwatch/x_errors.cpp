/*
 * Keeps one process-wide error count, and installs the counting handler while any trap lives. Each
 * trap records the count when it is made and later compares against it.
 */
#include "tests/xwatch/x_errors.h"

#include <X11/Xlib.h>

namespace xwatch {
namespace {

int gTraps = 0;
unsigned long gErrors = 0;
XErrorHandler gPrevious = nullptr;

int countError(Display*, XErrorEvent*) {
    ++gErrors;
    return 0;
}

}  // namespace

ErrorTrap::ErrorTrap() : start_(gErrors) {
    if (gTraps++ == 0) gPrevious = XSetErrorHandler(countError);
}

ErrorTrap::~ErrorTrap() {
    if (--gTraps == 0) XSetErrorHandler(gPrevious);
}

bool ErrorTrap::caught() const {
    return gErrors != start_;
}

}  // namespace xwatch
