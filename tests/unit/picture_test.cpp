// Pictures decoded in the background: where their memory comes from.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "runtime/picture.h"
#include "tests/support/tiny_frames.h"

namespace rt_test {
namespace {

// The pool takes the memory of every picture nobody has begun to decode, in one batch, on
// the thread that starts it; the pictures are decoded into exactly that memory, in the
// layout it asks for. (A window system whose memory must not be made while the program can
// end, System V segments, relies on it.)
TEST(DecodePool, TakesTheMemoryOfItsPicturesInOneBatchOnTheStartingThread) {
    const std::vector<std::uint8_t> jpeg = tinyJpeg(200, 100, 50);
    std::vector<rt::PictureRef> pictures;
    for (int i = 0; i < 5; ++i) pictures.push_back(std::make_shared<rt::Picture>("picture", jpeg));
    pictures[0]->buffer();  // already decoded: it takes no memory of the batch

    struct Batch {
        int count, width, height;
        std::thread::id thread;
    };
    std::vector<Batch> batches;
    std::vector<void*> given;
    const auto allocate = [&](int count, int width, int height) {
        batches.push_back({count, width, height, std::this_thread::get_id()});
        std::vector<rt::PixelBuffer> memory;
        for (int i = 0; i < count; ++i) {
            rt::PixelBuffer b = rt::heapPixels(width, height);
            given.push_back(b.data);
            memory.push_back(std::move(b));
        }
        return memory;
    };
    rt::DecodePool pool;
    pool.start(pictures, allocate);

    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].count, 4);
    EXPECT_EQ(batches[0].width, 16);
    EXPECT_EQ(batches[0].height, 12);
    EXPECT_EQ(batches[0].thread, std::this_thread::get_id());
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        const rt::PixelBuffer& b = pictures[static_cast<std::size_t>(i)]->buffer();
        EXPECT_EQ(b.data, given[static_cast<std::size_t>(i - 1)]);
        EXPECT_NE(pictures[static_cast<std::size_t>(i)]->pixels(), nullptr);
    }
}

// Each layout a window system can ask for holds the picture's colour where it belongs.
TEST(Picture, DecodesIntoTheLayoutItsMemoryAsksFor) {
    const std::vector<std::uint8_t> jpeg = tinyJpeg(200, 100, 50);
    const struct {
        rt::PixelFormat format;
        int r, g, b;  // the colour read back from the first pixel, 8 bits a channel
    } rows[] = {
        {rt::PixelFormat::Xrgb8888, 200, 100, 50},
        {rt::PixelFormat::Xbgr8888, 200, 100, 50},
        {rt::PixelFormat::Rgb565, 200 & 0xF8, 100 & 0xFC, 50 & 0xF8},  // truncated to 5-6-5
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.format));
        const auto allocate = [&](int width, int height) {
            rt::PixelBuffer b = rt::heapPixels(width, height);
            b.format = row.format;
            b.stride = width * rt::bytesPerPixel(row.format);
            return b;
        };
        const rt::Picture picture("picture", jpeg, allocate);
        const rt::PixelBuffer& b = picture.buffer();
        int r = 0, g = 0, bl = 0;
        if (row.format == rt::PixelFormat::Rgb565) {
            const auto word = *static_cast<const std::uint16_t*>(b.data);
            r = (word >> 11) << 3;
            g = ((word >> 5) & 0x3F) << 2;
            bl = (word & 0x1F) << 3;
        } else {
            const auto word = *static_cast<const std::uint32_t*>(b.data);
            const bool rgb = row.format == rt::PixelFormat::Xrgb8888;
            r = static_cast<int>((word >> (rgb ? 16 : 0)) & 0xFF);
            g = static_cast<int>((word >> 8) & 0xFF);
            bl = static_cast<int>((word >> (rgb ? 0 : 16)) & 0xFF);
        }
        EXPECT_NEAR(r, row.r, 8);
        EXPECT_NEAR(g, row.g, 4);
        EXPECT_NEAR(bl, row.b, 8);
        EXPECT_EQ(picture.pixels() != nullptr, row.format == rt::PixelFormat::Xrgb8888);
    }
}

}  // namespace
}  // namespace rt_test
