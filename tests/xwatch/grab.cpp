/*
 * Grabs rectangles of a window and turns them into packed RGB. With MIT-SHM, the grabber keeps one
 * shared-memory image per grab size. Each is made on the first grab of that size, with that
 * window's visual and depth, and reused afterwards. Without MIT-SHM, each grab makes and frees an
 * image through the connection. Both paths end in toRgb, which copies 32-bit little-endian 8-8-8
 * pixels byte by byte and converts any other format pixel by pixel through the channel masks. X
 * errors are trapped and reported as nullopt.
 */
#include "tests/xwatch/grab.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "tests/xwatch/x_errors.h"

namespace xwatch {
namespace {

// Counts the zero bits below the mask's lowest set bit: 0xff00 gives 8, and a zero mask gives 0.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1UL)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// One channel of a pixel as 8 bits: a channel of fewer bits (5-6-5 colour) spread over 0 to 255.
class Channel {
public:
    explicit Channel(unsigned long mask)
        : shift_(shiftOf(mask)), mask_(mask), top_(mask >> shift_) {}
    std::uint8_t operator()(unsigned long pixel) const {
        const unsigned long value = (pixel & mask_) >> shift_;
        // Scales the channel to 0..255. A 5-bit channel has top 31, so 31 becomes 255 and 16
        // becomes 16*255/31 = 131. 8-bit channels pass through unchanged, and a zero mask gives 0.
        return static_cast<std::uint8_t>(top_ == 0xFF || top_ == 0 ? value : value * 255 / top_);
    }

private:
    int shift_;
    unsigned long mask_;
    unsigned long top_;
};

// Converts an image of a window to packed RGB rows.
RgbImage toRgb(XImage* image, int width, int height) {
    RgbImage out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const Channel red(image->red_mask);
    const Channel green(image->green_mask);
    const Channel blue(image->blue_mask);
    // A 32-bit little-endian pixel with these masks lies in memory as blue, green, red, unused.
    // The fast path therefore copies bytes 2, 1, 0 and skips the fourth.
    const bool fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff;
    std::size_t o = 0;
    for (int row = 0; row < height; ++row) {
        if (fast) {
            // Rows are stepped by bytes_per_line, which can exceed width*4 when rows are padded.
            const auto* p = reinterpret_cast<const std::uint8_t*>(image->data) +
                            static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
            for (int col = 0; col < width; ++col, p += 4) {
                out[o++] = p[2];
                out[o++] = p[1];
                out[o++] = p[0];
            }
        } else {
            for (int col = 0; col < width; ++col) {
                const unsigned long pixel = XGetPixel(image, col, row);
                out[o++] = red(pixel);
                out[o++] = green(pixel);
                out[o++] = blue(pixel);
            }
        }
    }
    return out;
}

}  // namespace

Grabber::Grabber(Display* display, Transfer transfer)
    : display_(display),
      shared_(transfer == Transfer::SharedMemory && XShmQueryExtension(display)) {}

Grabber::~Grabber() {
    for (auto& [size, entry] : images_) {
        // Entries whose creation failed have a null image and were never attached.
        if (!entry.image) continue;
        ErrorTrap trap;
        XShmDetach(display_, &entry.info);
        // The sync makes the server handle the detach before the local mapping is removed.
        XSync(display_, False);
        XDestroyImage(entry.image);  // leaves the shared memory alone
        shmdt(entry.info.shmaddr);
    }
}

// The shared image for grabs of the given size from windows like this one; null when it cannot
// be made (then grabs go through the connection).
XImage* Grabber::sharedImage(Window window, int width, int height) {
    if (!shared_) return nullptr;
    // operator[] inserts an empty entry for a new size. If creation fails below, the entry keeps a
    // null image, and the next grab of that size tries again.
    Shared& entry = images_[{width, height}];
    if (entry.image) return entry.image;
    XWindowAttributes attributes{};
    // The visual and depth come from the window of the first grab of this size. Later grabs of the
    // same size reuse the image whatever window they read.
    if (!XGetWindowAttributes(display_, window, &attributes)) return nullptr;
    XImage* image = XShmCreateImage(
        display_, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
        &entry.info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return nullptr;
    entry.info.shmid =
        shmget(IPC_PRIVATE,
               static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
               IPC_CREAT | 0600);
    if (entry.info.shmid < 0) throw std::runtime_error("cannot make shared memory");
    void* memory = shmat(entry.info.shmid, nullptr, 0);
    // Marked for removal at once, so that it goes with the last process attached, however this
    // one ends (watchers are killed); Linux still lets the X server attach it.
    shmctl(entry.info.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) throw std::runtime_error("cannot map shared memory");
    entry.info.shmaddr = image->data = static_cast<char*>(memory);
    entry.info.readOnly = False;
    ErrorTrap trap;
    // XShmAttach has no reply, so only after the XSync can an error from it have reached the trap.
    XShmAttach(display_, &entry.info);
    XSync(display_, False);
    if (trap.caught()) throw std::runtime_error("the X server cannot attach shared memory");
    // The image is stored only after a successful attach, so the destructor detaches only attached
    // segments.
    entry.image = image;
    return image;
}

std::optional<RgbImage> Grabber::grab(Window window, int x, int y, int width, int height) {
    // One trap covers both paths. XShmGetImage and XGetImage wait for replies, so any error they
    // cause has arrived before caught() is asked.
    ErrorTrap trap;
    if (XImage* shared = sharedImage(window, width, height)) {
        if (!XShmGetImage(display_, window, shared, x, y, AllPlanes) || trap.caught())
            return std::nullopt;
        return toRgb(shared, width, height);
    }
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image || trap.caught()) {
        // An image returned despite an error is freed before giving up.
        if (image) XDestroyImage(image);
        return std::nullopt;
    }
    RgbImage out = toRgb(image, width, height);
    XDestroyImage(image);
    return out;
}

}  // namespace xwatch
