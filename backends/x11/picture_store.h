// Where the decoded pictures live, and how they reach the screen.
//
// Each picture is decoded straight into memory that the X server can read: a memfd passed
// to the server (MIT-SHM 1.2), else a System V segment, else, where the display cannot
// share memory, ordinary memory that goes to the server with XPutImage. Pictures taken in
// a batch share one piece of memory, attached to the server once. No segment outlives the
// process, however it ends: a memfd goes with its last holder, and a System V segment is
// marked for removal as soon as it is attached; the runtime takes the memory of a batch
// on its main thread, so that the end never comes between the two.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <optional>

#include "runtime/picture.h"

namespace rt::x11 {

// A visual whose pixels the pictures are decoded into directly.
struct VisualFormat {
    Visual* visual = nullptr;
    int depth = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
};

// The layout of the visual's pixels in an image, if the decoder can write it: TrueColor
// with 8-8-8 colour in 32 bits or 5-6-5 colour in 16, in this machine's byte order.
// Empty for any other visual (colour maps, other depths, masks or byte orders).
std::optional<PixelFormat> formatOf(Display* display, const Visual* visual, int depth);

class PictureStore {
public:
    PictureStore(Display* display, const VisualFormat& visual);

    // Memory for `count` pictures of the visual's layout, in one piece; empty buffers
    // when there is none. Any thread.
    std::vector<PixelBuffer> allocate(int count, int width, int height);

    // Puts the w x h pixels at the top-left corner of the picture at (x, y) of the
    // drawable, without waiting for the server. Main thread.
    void put(Drawable drawable, GC gc, const Picture& picture, int x, int y, unsigned w,
             unsigned h);

private:
    struct Segment;
    struct Memory;
    bool attach(Segment& segment);

    Display* display_;
    VisualFormat visual_;
    // How pictures made from now on are shared with the server: memfds where it takes
    // them (else System V segments), System V segments, or not at all.
    enum class Sharing : int { Copied, SysV, Fd };
    std::atomic<Sharing> sharing_{Sharing::Copied};
};

}  // namespace rt::x11
