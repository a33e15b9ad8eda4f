// The make-up that every frame's JPEG data shares, and the checks that hold a file to it.
//
// A frame is a complete JPEG file: start-of-image first; one APP0 "JFIF" 1.01 segment with
// 100 x 100 dots per inch and no thumbnail; no comment or other application segment; two
// quantization tables (0 and 1) of 8-bit entries, all 64 of them 1; a baseline SOF0 frame,
// 8-bit, 800 x 600, components 1, 2, 3 sampled 2x2, 1x1, 1x1 with tables 0, 1, 1; the four
// typical Huffman tables; one scan over all three components; no restart interval; the
// end-of-image marker as its last two bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace frame_jpeg {

inline constexpr int kFrameWidth = 800;
inline constexpr int kFrameHeight = 600;

// The first fault found in the make-up of `jpeg`, walking it byte by byte from the start;
// an empty string when it has exactly the shared make-up.
std::string makeupFault(std::span<const std::uint8_t> jpeg);

// The fault met when libjpeg decodes `jpeg` (an error, or any warning such as a premature
// end of data, or a picture other than 800 x 600 in colour); an empty string when none.
std::string decodeFault(std::span<const std::uint8_t> jpeg);

// Reads the file at `path` and checks its make-up, then its decoding. Returns an empty
// string when both pass, otherwise "PATH: fault".
std::string frameFileFault(const std::string& path);

// The whole content of a file; throws std::runtime_error naming the file when it cannot be read.
std::vector<std::uint8_t> readFile(const std::string& path);

}  // namespace frame_jpeg
