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

// Memory for a decoded picture: width * height pixels, from whoever will show it.
struct PixelBuffer {
    std::uint32_t* data = nullptr;
    std::shared_ptr<void> keep;  // holds the memory for as long as the picture lives
    int shmid = -1;              // the shared memory segment, where the pixels are in one
};

// Gives memory for a decoded picture; may be called from any thread.
using PixelAllocator = std::function<PixelBuffer(int width, int height)>;

// Plain memory of the process.
PixelBuffer heapPixels(int width, int height);

class Picture {
public:
    // Reads the JPEG header; throws std::runtime_error naming the fault when it is no JPEG
    // this runtime can show (not 8-bit colour, too large, or damaged). The pixels will be
    // decoded into memory from `allocate`.
    Picture(std::string owner, std::span<const std::uint8_t> jpeg,
            PixelAllocator allocate = heapPixels);

    const std::string& owner() const { return owner_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The decoded picture, width * height pixels of 0xXXRRGGBB (the top byte
    // unused), row by row. Decodes it
    // now unless another thread has begun to; waits for that thread if it has.
    // A picture that does not decode ends the program with a clear error.
    const std::uint32_t* pixels() const { return buffer().data; }
    const PixelBuffer& buffer() const;

    // Decodes the picture if no thread has begun to; returns false if it was taken.
    bool decode() const;

    // The error of a decoding that failed, empty otherwise (valid once decoded).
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
    void start(std::vector<PictureRef> pictures);
    // On the caller's thread: ends the program if a background decoding failed.
    void check() const;
    bool started() const { return !workers_.empty(); }

private:
    std::vector<PictureRef> pictures_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::vector<std::jthread> workers_;
};

}  // namespace rt
