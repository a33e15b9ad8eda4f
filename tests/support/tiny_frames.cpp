/*
 * Encodes flat-colour JPEGs in memory with libjpeg and builds the window's stored block from 26 of
 * them. Tests get a definition that really decodes, without needing image files.
 */
#include "tests/support/tiny_frames.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "tools/kavro_form.h"

namespace rt_test {

std::vector<std::uint8_t> tinyJpeg(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    constexpr int kWidth = 16, kHeight = 12;
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest lets libjpeg allocate the buffer and fill out and size when compression
    // finishes. The bytes are then copied and the buffer released with free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the size and colour fields must be set before it.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(kWidth * 3);
    for (int x = 0; x < kWidth; ++x) {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
    }
    JSAMPROW rows[1] = {row.data()};
    // The same row is written 12 times because every pixel has one colour.
    for (int y = 0; y < kHeight; ++y) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

std::vector<std::uint8_t> tinyKavroDefinition() {
    std::vector<std::vector<std::uint8_t>> frames;
    // Frame i gets red 9i, green 255 - 9i and blue 40 when i is odd or 200 when even. For example,
    // i = 3 gives (27, 228, 40), so no two frames match.
    for (int i = 0; i < 26; ++i)
        frames.push_back(tinyJpeg(static_cast<std::uint8_t>(i * 9),
                                  static_cast<std::uint8_t>(255 - i * 9),
                                  static_cast<std::uint8_t>(i % 2 ? 40 : 200)));
    return rt::formdef::write(kavro::kavroDefinition(frames));
}

}  // namespace rt_test
