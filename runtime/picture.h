// Picture objects made from the stored JPEG data.
//
// A picture checks its JPEG header when it is made and is decoded exactly once, by
// whichever thread asks first: the show of a picture on screen decodes it on the spot
// if nobody has, and the decoding pool decodes the others in the background. A thread
// that needs pixels still being decoded elsewhere waits for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace rt {

// How a decoded picture lies in memory: one of the layouts the decoder writes directly.
enum class PixelFormat : std::uint8_t {
    Xrgb8888,  // 32 bits a pixel, the word 0xXXRRGGBB (the top byte unused)
    Xbgr8888,  // 32 bits a pixel, the word 0xXXBBGGRR
    Rgb565,    // 16 bits a pixel, red in the top 5 bits, green 6, blue 5
};

int bytesPerPixel(PixelFormat format);

// Whatever the owner of a picture's memory keeps with it: the memory itself, and what it
// needs to show it. Opaque to the runtime; released with the last reference.
struct PixelMemory {
    virtual ~PixelMemory() = default;
};

// Memory for a decoded picture: height rows of `stride` bytes, each holding width pixels.
struct PixelBuffer {
    void* data = nullptr;
    int stride = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
    std::shared_ptr<PixelMemory> memory;  // keeps `data` for as long as the picture lives
};

// Gives memory for a decoded picture; may be called from any thread. An empty buffer
// (no data) means there is no memory for it.
using PixelAllocator = std::function<PixelBuffer(int width, int height)>;

// Gives memory for `count` decoded pictures of one size at once, on the thread that starts
// their decoding. An empty buffer where there is no memory.
using PixelBatchAllocator =
    std::function<std::vector<PixelBuffer>(int count, int width, int height)>;

// Plain memory of the process, Xrgb8888 without padding. Empty when there is no memory.
PixelBuffer heapPixels(int width, int height);

class Picture {
    friend class DecodePool;

public:
    // Reads the JPEG header; throws std::runtime_error naming the fault when it is no JPEG
    // this runtime can show (not 8-bit colour, too large, or damaged). The pixels will be
    // decoded into memory from `allocate`.
    Picture(std::string owner, std::span<const std::uint8_t> jpeg,
            PixelAllocator allocate = heapPixels);

    const std::string& owner() const { return owner_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The decoded picture, in the layout its allocator chose. Decodes it now unless
    // another thread has begun to; waits for that thread if it has. A picture that does
    // not decode ends the program with a clear error.
    const PixelBuffer& buffer() const;

    // The decoded picture as rows of 0xXXRRGGBB words without padding, where its
    // allocator chose that layout (heapPixels does); null otherwise.
    const std::uint32_t* pixels() const;

    // Decodes the picture if no thread has begun to; returns false if it was taken.
    bool decode() const;

    // Gives the picture the memory it will be decoded into, in place of its allocator's.
    // Returns false, keeping nothing, when a thread has already begun to decode it.
    bool provide(PixelBuffer memory) const;

    // Why the decoding failed, as the line that ends the program says it; empty otherwise
    // (valid once decoded).
    std::string error() const;

private:
    enum State : int { kWaiting, kDecoding, kDone };
    void decodeNow() const;

    std::string owner_;
    std::span<const std::uint8_t> jpeg_;
    PixelAllocator allocate_;
    int width_ = 0;
    int height_ = 0;
    mutable std::atomic<int> state_{kWaiting};
    mutable PixelBuffer pixels_;
    mutable PixelBuffer given_;  // memory provided before the decoding
    mutable std::string error_;
    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
};

// A counted reference to a picture, as a frame table slot or a surface holds it.
using PictureRef = std::shared_ptr<const Picture>;

// Decodes a set of pictures on several threads, each picture once.
class DecodePool {
public:
    ~DecodePool();
    // Starts decoding every picture of the list that nobody has taken yet. Called once.
    // With `allocate`, the memory of those pictures is taken first, on this thread, a batch
    // for each size, before any decoding thread runs.
    void start(std::vector<PictureRef> pictures, const PixelBatchAllocator& allocate = {});
    // On the caller's thread: ends the program if a background decoding failed.
    void check() const;
    bool started() const { return started_; }

private:
    std::vector<PictureRef> pictures_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    bool started_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace rt
