// libjpeg's errors returned to the caller instead of ending the process.
//
// Header-only, so that the tools that build on their own need only an include path:
//
//     rt::JpegErrorTrap trap;
//     info.err = trap.arm(rt::JpegWarnings::AreErrors);
//     if (setjmp(trap.jump)) { /* libjpeg failed: trap.message says why */ }
//     jpeg_create_decompress(&info);
//
// setjmp must stand in the function that makes the libjpeg calls, before them; objects
// with destructors that live across the jump belong before it too.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it

#include <jpeglib.h>

namespace rt {

// What a libjpeg warning (such as data that ends early) does.
enum class JpegWarnings {
    AreErrors,  // it fails like an error
    Printed,    // libjpeg's own way: the first one is printed on stderr, and the work goes on
};

// The error manager of one libjpeg object: an error jumps back to `jump` with libjpeg's
// words in `message`.
struct JpegErrorTrap {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};

    // Sets the manager up; the result is what the compress or decompress object's err takes.
    jpeg_error_mgr* arm(JpegWarnings warnings) {
        jpeg_std_error(&mgr);
        mgr.error_exit = &fail;
        if (warnings == JpegWarnings::AreErrors) mgr.emit_message = &failOnWarning;
        return &mgr;
    }

private:
    [[noreturn]] static void fail(j_common_ptr info) {
        auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
        (*info->err->format_message)(info, trap->message);
        std::longjmp(trap->jump, 1);
    }
    static void failOnWarning(j_common_ptr info, int level) {
        if (level < 0) fail(info);  // a warning; trace messages (0 and up) are dropped
    }
};

}  // namespace rt
