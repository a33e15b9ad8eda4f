/*
 * Checks a JPEG's header when a picture is made, and decodes its pixels at most once, into memory
 * from provide() or else from the picture's allocator. The atomic state_ goes from waiting to
 * decoding by a compare-exchange in decode(), so one thread runs decodeNow while buffer() callers
 * on other threads wait on the condition variable until it is done. DecodePool first hands each
 * waiting picture batch memory grouped by size, then runs up to eight threads that claim pictures
 * through one shared counter. A failed background decode only sets a flag, which check() turns
 * into the picture's error on the caller's thread. libjpeg failures come back through a setjmp in
 * the function that makes the libjpeg calls.
 */
#include "runtime/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "runtime/errors.h"
#include "runtime/jpeg_errors.h"

namespace rt {
namespace {

// No picture of a window is larger than this; a header that says so is damaged.
constexpr std::uint64_t kMaxPixels = 4096 * 4096;

// Owns one libjpeg decompress object whose errors jump to trap_.jump. The caller declares it
// before its own setjmp, so a return after a jump still runs the destructor.
class Decompressor {
public:
    explicit Decompressor(std::span<const std::uint8_t> jpeg) {
        // Warnings (such as data that ends early) count as errors too.
        info_.err = trap_.arm(JpegWarnings::AreErrors);
        jpeg_create_decompress(&info_);
        // jpeg_mem_src reads straight from these bytes, so they must outlive every later libjpeg
        // call on this object.
        jpeg_mem_src(&info_, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    }
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct info_{};
    JpegErrorTrap trap_;
};

// The decoder's own output for each layout: it writes every layout directly.
J_COLOR_SPACE colorSpaceOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Xrgb8888:
            return JCS_EXT_BGRX;  // B, G, R, X in memory: the little-endian word 0xXXRRGGBB
        case PixelFormat::Xbgr8888:
            // Bytes R, G, B, X, which read as the little-endian word 0xXXBBGGRR.
            return JCS_EXT_RGBX;
        case PixelFormat::Rgb565:
            return JCS_RGB565;
    }
    // Only reached for a value outside the three enumerators; it falls back to the Xrgb8888
    // layout.
    return JCS_EXT_BGRX;
}

// Decodes into `out`; on failure leaves libjpeg's words in `message`.
bool decodeJpeg(std::span<const std::uint8_t> jpeg, const PixelBuffer& out,
                char (&message)[JMSG_LENGTH_MAX]) {
    Decompressor d(jpeg);
    // setjmp returns 0 on the way in and nonzero when fail() jumps back. Both message arrays are
    // JMSG_LENGTH_MAX long, so the whole text is copied.
    if (setjmp(d.trap_.jump)) {
        std::memcpy(message, d.trap_.message, sizeof message);
        return false;
    }
    // TRUE requires an image, so a stream holding only tables fails through the trap.
    jpeg_read_header(&d.info_, TRUE);
    d.info_.out_color_space = colorSpaceOf(out.format);
    d.info_.dither_mode = JDITHER_NONE;  // 5-6-5 colour as the nearest lower shade, no noise
    jpeg_start_decompress(&d.info_);
    auto* base = static_cast<std::uint8_t*>(out.data);
    // Each row is written at its own stride offset, so padding at the end of a row is left alone.
    // For example, row 3 at a stride of 2560 starts 7680 bytes in.
    while (d.info_.output_scanline < d.info_.output_height) {
        JSAMPROW row = base + std::size_t(d.info_.output_scanline) * std::size_t(out.stride);
        jpeg_read_scanlines(&d.info_, &row, 1);
    }
    jpeg_finish_decompress(&d.info_);
    return true;
}

struct HeapMemory final : PixelMemory {
    std::unique_ptr<std::uint32_t[]> words;
};

}  // namespace

int bytesPerPixel(PixelFormat format) {
    return format == PixelFormat::Rgb565 ? 2 : 4;
}

PixelBuffer heapPixels(int width, int height) {
    auto memory = std::make_shared<HeapMemory>();
    // nothrow new gives null instead of throwing, and the empty buffer returned then tells
    // decodeNow that there is no memory. A picture 640 wide gets a stride of 2560.
    memory->words.reset(new (std::nothrow) std::uint32_t[std::size_t(width) * std::size_t(height)]);
    if (!memory->words) return {};
    return {memory->words.get(), width * 4, PixelFormat::Xrgb8888, std::move(memory)};
}

Picture::Picture(std::string owner, std::span<const std::uint8_t> jpeg, PixelAllocator allocate)
    : owner_(std::move(owner)), jpeg_(jpeg), allocate_(std::move(allocate)) {
    Decompressor d(jpeg_);
    // After a jump, throwing from here unwinds d as well.
    if (setjmp(d.trap_.jump)) throw std::runtime_error(d.trap_.message);
    jpeg_read_header(&d.info_, TRUE);
    if (d.info_.num_components != 3 || d.info_.jpeg_color_space != JCS_YCbCr)
        throw std::runtime_error("picture is not a colour JPEG");
    width_ = static_cast<int>(d.info_.image_width);
    height_ = static_cast<int>(d.info_.image_height);
    // The product is formed in 64 bits. 4096 x 4097 = 16781312 exceeds 16777216 and is refused.
    if (static_cast<std::uint64_t>(width_) * height_ > kMaxPixels)
        throw std::runtime_error("picture of " + std::to_string(width_) + " x " +
                                 std::to_string(height_) + " pixels is too large");
}

void Picture::decodeNow() const {
    PixelBuffer pixels;
    {
        std::lock_guard lock(mutex_);
        // given_ is written by provide() under the same mutex. Once the state is kDecoding,
        // provide() refuses, so this is the last value it can have.
        pixels = std::move(given_);
    }
    if (!pixels.data) pixels = allocate_(width_, height_);
    char message[JMSG_LENGTH_MAX] = {};
    std::string error;
    if (!pixels.data)
        error = "out of memory: no room for the picture of " + owner_ + " (" +
                std::to_string(width_) + " x " + std::to_string(height_) + " pixels)";
    else if (pixels.stride < width_ * bytesPerPixel(pixels.format))
        error = "the memory given for the picture of " + owner_ + " is too small";
    else if (!decodeJpeg(jpeg_, pixels, message))
        error = "stored window definition: " + owner_ + ": picture does not decode: " + message;
    std::lock_guard lock(mutex_);
    pixels_ = std::move(pixels);
    error_ = std::move(error);
    // The results are stored before the release store, so a thread that acquire-loads kDone sees
    // them. The notify then wakes the threads waiting in buffer().
    state_.store(kDone, std::memory_order_release);
    done_.notify_all();
}

bool Picture::decode() const {
    int expected = kWaiting;
    // Only the thread that wins the swap from kWaiting decodes; a picture that is decoding or done
    // gives false.
    if (!state_.compare_exchange_strong(expected, kDecoding)) return false;
    decodeNow();
    return true;
}

const PixelBuffer& Picture::buffer() const {
    if (!decode() && state_.load(std::memory_order_acquire) != kDone) {
        std::unique_lock lock(mutex_);
        // decodeNow sets kDone under this mutex before notifying, so the predicate cannot miss the
        // change.
        done_.wait(lock, [this] { return state_.load() == kDone; });
    }
    // pixels_ and error_ are written once, before kDone, so they are read here without the lock.
    if (!error_.empty()) fatal(error_);
    return pixels_;
}

bool Picture::provide(PixelBuffer memory) const {
    std::lock_guard lock(mutex_);
    if (state_.load() != kWaiting) return false;
    given_ = std::move(memory);
    return true;
}

const std::uint32_t* Picture::pixels() const {
    const PixelBuffer& b = buffer();
    if (b.format != PixelFormat::Xrgb8888 || b.stride != width_ * 4) return nullptr;
    return static_cast<const std::uint32_t*>(b.data);
}

std::string Picture::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

DecodePool::~DecodePool() {
    // workers_ is the last member declared, so the jthreads are joined first, while pictures_ and
    // next_ still exist. Each worker's next fetch_add then returns an index past the end.
    next_.store(pictures_.size());  // the workers stop after the picture at hand
}

void DecodePool::start(std::vector<PictureRef> pictures, const PixelBatchAllocator& allocate) {
    pictures_ = std::move(pictures);
    started_ = true;
    if (allocate) {
        std::map<std::pair<int, int>, std::vector<const Picture*>> bySize;
        for (const auto& picture : pictures_)
            if (picture->state_.load() == Picture::kWaiting)
                bySize[{picture->width(), picture->height()}].push_back(picture.get());
        for (const auto& [size, group] : bySize) {
            std::vector<PixelBuffer> memory =
                allocate(static_cast<int>(group.size()), size.first, size.second);
            // With fewer buffers than pictures, the rest use their own allocator; extra buffers
            // are dropped, and provide() refuses if a decode began meanwhile.
            for (std::size_t i = 0; i < group.size() && i < memory.size(); ++i)
                if (memory[i].data) group[i]->provide(std::move(memory[i]));
        }
    }
    // Gives 1 to 8 threads; a hardware_concurrency of 0 gives one.
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t) {
        try {
            workers_.emplace_back([this] {
                // fetch_add gives each index to exactly one worker.
                for (std::size_t i; (i = next_.fetch_add(1)) < pictures_.size();) {
                    // A failure is flagged only when this worker did the decoding; a picture
                    // decoded first by buffer() reports its error there instead.
                    if (pictures_[i]->decode() && !pictures_[i]->error().empty()) failed_ = true;
                }
            });
        } catch (const std::system_error&) {
            // No more threads to be had: those made do the work, and a picture that none
            // of them has reached is decoded when it is first shown.
            break;
        }
    }
}

void DecodePool::check() const {
    // Each picture's error() takes its own lock, so the relaxed load only decides whether to look.
    // The first failing picture in list order is reported.
    if (!failed_.load(std::memory_order_relaxed)) return;
    for (const auto& picture : pictures_) {
        const std::string error = picture->error();
        if (!error.empty()) fatal(error);
    }
}

}  // namespace rt
