#include "runtime/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "runtime/errors.h"
#include "runtime/jpeg_errors.h"

namespace rt {
namespace {

// No picture of a window is larger than this; a header that says so is damaged.
constexpr std::uint64_t kMaxPixels = 4096 * 4096;

class Decompressor {
public:
    explicit Decompressor(std::span<const std::uint8_t> jpeg) {
        // Warnings (such as data that ends early) count as errors too.
        info_.err = trap_.arm(JpegWarnings::AreErrors);
        jpeg_create_decompress(&info_);
        jpeg_mem_src(&info_, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    }
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct info_{};
    JpegErrorTrap trap_;
};

// Decodes into `out` (width pixels a row); on failure leaves libjpeg's words in `message`.
bool decodeJpeg(std::span<const std::uint8_t> jpeg, std::uint32_t* out, int width,
                char (&message)[JMSG_LENGTH_MAX]) {
    Decompressor d(jpeg);
    if (setjmp(d.trap_.jump)) {
        std::memcpy(message, d.trap_.message, sizeof message);
        return false;
    }
    jpeg_read_header(&d.info_, TRUE);
    d.info_.out_color_space = JCS_EXT_BGRX;  // 0xXXRRGGBB in memory order
    jpeg_start_decompress(&d.info_);
    while (d.info_.output_scanline < d.info_.output_height) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(out + std::size_t(d.info_.output_scanline) * width);
        jpeg_read_scanlines(&d.info_, &row, 1);
    }
    jpeg_finish_decompress(&d.info_);
    return true;
}

}  // namespace

PixelBuffer heapPixels(int width, int height) {
    auto memory =
        std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width) * height);
    return {memory->data(), memory};
}

Picture::Picture(std::string owner, std::span<const std::uint8_t> jpeg, PixelAllocator allocate)
    : owner_(std::move(owner)), jpeg_(jpeg), allocate_(std::move(allocate)) {
    Decompressor d(jpeg_);
    if (setjmp(d.trap_.jump)) throw std::runtime_error(d.trap_.message);
    jpeg_read_header(&d.info_, TRUE);
    if (d.info_.num_components != 3 || d.info_.jpeg_color_space != JCS_YCbCr)
        throw std::runtime_error("picture is not a colour JPEG");
    width_ = static_cast<int>(d.info_.image_width);
    height_ = static_cast<int>(d.info_.image_height);
    if (static_cast<std::uint64_t>(width_) * height_ > kMaxPixels)
        throw std::runtime_error("picture of " + std::to_string(width_) + " x " +
                                 std::to_string(height_) + " pixels is too large");
}

void Picture::decodeNow() const {
    PixelBuffer pixels = allocate_(width_, height_);
    char message[JMSG_LENGTH_MAX] = {};
    std::string error;
    if (!pixels.data)
        error =
            "no memory for " + std::to_string(width_) + " x " + std::to_string(height_) + " pixels";
    else if (!decodeJpeg(jpeg_, pixels.data, width_, message))
        error = message;
    std::lock_guard lock(mutex_);
    pixels_ = std::move(pixels);
    error_ = std::move(error);
    state_.store(kDone, std::memory_order_release);
    done_.notify_all();
}

bool Picture::decode() const {
    int expected = kWaiting;
    if (!state_.compare_exchange_strong(expected, kDecoding)) return false;
    decodeNow();
    return true;
}

const PixelBuffer& Picture::buffer() const {
    if (!decode() && state_.load(std::memory_order_acquire) != kDone) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return state_.load() == kDone; });
    }
    if (!error_.empty())
        fatal("stored window definition: " + owner_ + ": picture does not decode: " + error_);
    return pixels_;
}

std::string Picture::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

DecodePool::~DecodePool() {
    next_.store(pictures_.size());  // the workers stop after the picture at hand
}

void DecodePool::start(std::vector<PictureRef> pictures) {
    pictures_ = std::move(pictures);
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t) {
        workers_.emplace_back([this] {
            for (std::size_t i; (i = next_.fetch_add(1)) < pictures_.size();) {
                if (pictures_[i]->decode() && !pictures_[i]->error().empty()) failed_ = true;
            }
        });
    }
}

void DecodePool::check() const {
    if (!failed_.load(std::memory_order_relaxed)) return;
    for (const auto& picture : pictures_) {
        const std::string error = picture->error();
        if (!error.empty())
            fatal("stored window definition: " + picture->owner() +
                  ": picture does not decode: " + error);
    }
}

}  // namespace rt
