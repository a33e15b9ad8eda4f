/*
 * Decodes the frame JPEG files into packed RGB buffers and gathers them into a FrameSet.
 * loadFrames builds each file name from its index and adds the decoded pictures in index order;
 * decodeJpeg turns libjpeg's fatal errors into std::runtime_error through a setjmp trap, and
 * refuses any picture of another size or component count.
 */
#include "tests/e2e/frame_files.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "runtime/jpeg_errors.h"
#include "tests/xwatch/viewer_window.h"

namespace xprobe {
namespace {

using xwatch::kFrameHeight;
using xwatch::kFrameRowBytes;
using xwatch::kFrameWidth;

xwatch::RgbImage decodeJpeg(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot open " + path);
    xwatch::RgbImage picture(kFrameRowBytes * kFrameHeight);
    jpeg_decompress_struct info{};
    rt::JpegErrorTrap trap;
    info.err = trap.arm(rt::JpegWarnings::Printed);
    // libjpeg's error handler jumps back here with a nonzero value; the decoder is destroyed
    // before throwing, and the unique_ptr closes the file while the exception unwinds.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error(std::string("jpeg: ") + trap.message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width != kFrameWidth || info.output_height != kFrameHeight ||
        info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error(path + " is not an 800 x 600 colour picture");
    }
    while (info.output_scanline < info.output_height) {
        // Each scanline is read straight into its own row of the buffer, at byte offset scanline
        // times kFrameRowBytes.
        JSAMPROW row = &picture[info.output_scanline * kFrameRowBytes];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

}  // namespace

xwatch::FrameSet loadFrames(const std::string& dir, xwatch::Closeness closeness) {
    xwatch::FrameSet set(closeness);
    for (int i = 0; i < xwatch::kFrameCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%02d.jpg", i);
        set.add(decodeJpeg(dir + name));
    }
    return set;
}

}  // namespace xprobe
