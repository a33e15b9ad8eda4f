// encode_frame: turns one rendered frame (a binary PPM of 800 x 600 pixels) into the JPEG
// file that the program carries, with the one make-up every frame shares:
// JFIF 1.01 at 100 x 100 dots per inch without thumbnail, quantization tables of all
// ones, baseline 8-bit, luminance sampled 2 x 2 and colour 1 x 1, the typical Huffman
// tables, one interleaved scan, no restart interval, no other segment.
//
// Usage: encode_frame INPUT.ppm OUTPUT.jpg
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/jpeg_errors.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3 bytes, rows top to bottom
};

// Reads the next header number of a PPM, skipping white space and comments.
int readHeaderNumber(const std::vector<unsigned char>& bytes, std::size_t& at) {
    for (;;) {
        while (at < bytes.size() && std::isspace(bytes[at])) ++at;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
            continue;
        }
        break;
    }
    if (at >= bytes.size() || !std::isdigit(bytes[at])) throw std::runtime_error("bad PPM header");
    int value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at])) {
        value = value * 10 + (bytes[at] - '0');
        if (value > 100000) throw std::runtime_error("bad PPM header");
        ++at;
    }
    return value;
}

// Reads a binary PPM (P6) with 8-bit samples.
Image readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
        throw std::runtime_error(path + ": not a binary PPM (P6)");
    }
    std::size_t at = 2;
    Image image;
    image.width = readHeaderNumber(bytes, at);
    image.height = readHeaderNumber(bytes, at);
    const int maxval = readHeaderNumber(bytes, at);
    if (maxval != 255) throw std::runtime_error(path + ": maxval is not 255");
    if (at >= bytes.size() || !std::isspace(bytes[at])) {
        throw std::runtime_error(path + ": bad PPM header");
    }
    ++at;  // the single white space character before the samples
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
    if (bytes.size() - at < size) throw std::runtime_error(path + ": PPM data is short");
    image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return image;
}

// Writes the frame with the shared make-up. libjpeg's errors throw "libjpeg: ...", and the
// caller removes the half-written file.
void writeFrame(const Image& image, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct cinfo{};
    rt::JpegErrorTrap trap;
    cinfo.err = trap.arm(rt::JpegWarnings::Printed);
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(out);
        throw std::runtime_error(std::string("libjpeg: ") + trap.message);
    }
    jpeg_create_compress(&cinfo);
    {
        jpeg_stdio_dest(&cinfo, out);
        cinfo.image_width = static_cast<JDIMENSION>(image.width);
        cinfo.image_height = static_cast<JDIMENSION>(image.height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_colorspace(&cinfo, JCS_YCbCr);

        // Every quantization step 1, for luminance (table 0) and colour (table 1).
        unsigned int ones[DCTSIZE2];
        for (unsigned int& step : ones) step = 1;
        jpeg_add_quant_table(&cinfo, 0, ones, 100, TRUE);
        jpeg_add_quant_table(&cinfo, 1, ones, 100, TRUE);

        cinfo.comp_info[0].h_samp_factor = 2;
        cinfo.comp_info[0].v_samp_factor = 2;
        cinfo.comp_info[0].quant_tbl_no = 0;
        cinfo.comp_info[0].dc_tbl_no = 0;
        cinfo.comp_info[0].ac_tbl_no = 0;
        for (int c = 1; c < 3; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
            cinfo.comp_info[c].quant_tbl_no = 1;
            cinfo.comp_info[c].dc_tbl_no = 1;
            cinfo.comp_info[c].ac_tbl_no = 1;
        }

        cinfo.write_JFIF_header = TRUE;
        cinfo.JFIF_major_version = 1;
        cinfo.JFIF_minor_version = 1;
        cinfo.density_unit = 1;  // dots per inch
        cinfo.X_density = 100;
        cinfo.Y_density = 100;
        cinfo.write_Adobe_marker = FALSE;
        cinfo.optimize_coding = FALSE;  // the typical tables, as they stand
        cinfo.arith_code = FALSE;
        cinfo.restart_interval = 0;
        cinfo.restart_in_rows = 0;
        cinfo.dct_method = JDCT_ISLOW;
        cinfo.smoothing_factor = 0;

        jpeg_start_compress(&cinfo, TRUE);
        const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[cinfo.next_scanline * stride]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    }
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: encode_frame INPUT.ppm OUTPUT.jpg\n");
        return 2;
    }
    try {
        const Image image = readPpm(argv[1]);
        if (image.width != kWidth || image.height != kHeight) {
            throw std::runtime_error(std::string(argv[1]) + ": a frame is 800 x 600 pixels, not " +
                                     std::to_string(image.width) + " x " +
                                     std::to_string(image.height));
        }
        writeFrame(image, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encode_frame: %s\n", e.what());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
