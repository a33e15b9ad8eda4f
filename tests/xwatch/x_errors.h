// X errors kept instead of ending the process, which is what Xlib does with them by default.
#pragma once

namespace xwatch {

// While at least one trap lives, every X error is counted and otherwise ignored; a trap tells
// whether any came since it was made. Traps nest; the previous handler is put back when the
// last one goes. One thread only.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Whether an error has come since the trap was made. The error of a request without a
    // reply comes only after a round trip, such as XSync.
    bool caught() const;

private:
    unsigned long start_;
};

}  // namespace xwatch
