// xprobe: looks at the viewer's window on a live X display for the end-to-end tests.
//
//   xprobe [--frames DIR] frame WID         the frame on show now, or "none" (exit 1)
//   xprobe [--frames DIR] still WID MS      the frame on show, if it is still on show MS
//                                           milliseconds later; else both frames (exit 1)
//   xprobe [--frames DIR] watch WID MS      the frames seen over MS milliseconds, runs collapsed
//   xprobe count WID MS                     drawings of the whole frame per second over MS
//                                           milliseconds, as the X server reports them
//   xprobe [--frames DIR] steps PID WID N US
//                                           stops process PID, lets it run in spells (the first
//                                           of US microseconds) until the frames moved in N of
//                                           them, prints the step of the frames over each
//   xprobe [--frames DIR] border WID        nothing of a frame lies outside the frame's place
//   xprobe close WID                        asks the window to close, as a window manager does
//   xprobe find PID MS                      waits up to MS milliseconds for the 804 x 603
//                                           window of process PID to be mapped, prints its id
//
// Where a WID is expected, pid:PID stands for the window that find would print, and any for
// the one 804 x 603 window on the display (each test has a display of its own); these are
// looked for after the frames are loaded, and again if the window is replaced.
//
// With --ready FILE, watch (and count) create FILE once the frames are loaded and the first look
// at the window is taken, so that a script can act on the window only after watching began
// (for the window "any", once the frames are loaded, before looking for the window). With
// --until N, watch ends early once it has seen N frames.
//
// The frames are DIR/frame00.jpg ... DIR/frame25.jpg (DIR defaults to "frames"), decoded with
// the decoder's defaults. A frame is shown 1:1 at client pixel (2,2) of the window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/jpeg_errors.h"

namespace {

constexpr int kFrameCount = 26;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFrameLeft = 2;
constexpr int kFrameTop = 2;
constexpr int kClientWidth = 804;
constexpr int kClientHeight = 603;
constexpr std::size_t kRowBytes = kWidth * 3;

using Clock = std::chrono::steady_clock;

// An 800 x 600 picture as packed RGB rows.
using Picture = std::vector<std::uint8_t>;

// A process that steps holds stopped and at low priority; let go on if xprobe ends early.
pid_t gStoppedProcess = 0;
int gStoppedPriority = 0;

void letGo() {
    if (!gStoppedProcess) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gStoppedProcess), gStoppedPriority);
    kill(gStoppedProcess, SIGCONT);
    gStoppedProcess = 0;
}

[[noreturn]] void die(const std::string& message) {
    letGo();
    std::fprintf(stderr, "xprobe: %s\n", message.c_str());
    std::exit(2);
}

// Decodes one JPEG file to RGB with the decoder's default settings (as djpeg does).
Picture decodeJpeg(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) die("cannot open " + path);
    Picture picture(kRowBytes * kHeight);
    jpeg_decompress_struct info{};
    rt::JpegErrorTrap trap;
    info.err = trap.arm(rt::JpegWarnings::Printed);
    if (setjmp(trap.jump)) die(std::string("jpeg: ") + trap.message);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width != kWidth || info.output_height != kHeight || info.output_components != 3)
        die(path + " is not an 800 x 600 colour picture");
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &picture[info.output_scanline * kRowBytes];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

std::uint64_t hashBytes(const std::uint8_t* data, std::size_t size,
                        std::uint64_t hash = 1469598103934665603ULL) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ULL;
    return hash;
}

// Rows sampled for the quick first look before the full comparison.
constexpr int kSampleStep = 15;

std::uint64_t sampleHash(const Picture& picture) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (int y = 7; y < kHeight; y += kSampleStep)
        hash = hashBytes(&picture[static_cast<std::size_t>(y) * kRowBytes], kRowBytes, hash);
    return hash;
}

// The 26 decoded frames, each with the hash of its sampled rows.
struct FrameSet {
    std::vector<Picture> pictures;
    std::vector<std::uint64_t> sampleHashes;
};

FrameSet loadFrames(const std::string& dir) {
    FrameSet set;
    for (int i = 0; i < kFrameCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%02d.jpg", i);
        set.pictures.push_back(decodeJpeg(dir + name));
        set.sampleHashes.push_back(sampleHash(set.pictures.back()));
    }
    return set;
}

// The frame number equal to the picture in every pixel, if any.
std::optional<int> matchFrame(const FrameSet& set, const Picture& picture) {
    const std::uint64_t hash = sampleHash(picture);
    for (int i = 0; i < kFrameCount; ++i) {
        if (set.sampleHashes[static_cast<std::size_t>(i)] == hash &&
            set.pictures[static_cast<std::size_t>(i)] == picture)
            return i;
    }
    return std::nullopt;
}

// --- the window ---

bool gXError = false;

struct Display_ {
    Display* display;
    explicit Display_() : display(XOpenDisplay(nullptr)) {
        if (!display) die("cannot open the display");
        XSetErrorHandler([](Display*, XErrorEvent*) {
            gXError = true;
            return 0;
        });
    }
    ~Display_() { XCloseDisplay(display); }
};

unsigned long parseNumber(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (!end || *end != '\0' || end == text || value == 0)
        die(std::string("not a number: ") + text);
    return value;
}

// The process id that a window carries in _NET_WM_PID, or 0.
unsigned long processOf(Display* display, Window window) {
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    gXError = false;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        !gXError && data && type == XA_CARDINAL && format == 32 && items == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return pid;
}

// The windows under the root, two levels deep.
std::vector<Window> windowsUnderRoot(Display* display) {
    std::vector<Window> found;
    auto children = [&](Window parent) {
        Window root = 0;
        Window up = 0;
        Window* list = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        gXError = false;
        if (XQueryTree(display, parent, &root, &up, &list, &count) && !gXError)
            out.assign(list, list + count);
        if (list) XFree(list);
        return out;
    };
    for (Window top : children(DefaultRootWindow(display))) {
        found.push_back(top);
        for (Window inner : children(top)) found.push_back(inner);
    }
    return found;
}

// Waits for the mapped 804 x 603 window of the process (of any process when pid is 0); dies
// after the timeout.
Window findWindow(Display* display, unsigned long pid, long milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::string seen;
    while (Clock::now() < end) {
        seen.clear();
        for (Window window : windowsUnderRoot(display)) {
            if (pid != 0 && processOf(display, window) != pid) continue;
            XWindowAttributes attributes{};
            gXError = false;
            if (!XGetWindowAttributes(display, window, &attributes) || gXError) continue;
            char size[64];
            std::snprintf(size, sizeof size, " %dx%d%s", attributes.width, attributes.height,
                          attributes.map_state == IsViewable ? "" : " (not mapped)");
            seen += size;
            if (attributes.map_state == IsViewable && attributes.width == kClientWidth &&
                attributes.height == kClientHeight)
                return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    die("no mapped 804 x 603 window of " +
        (pid ? "process " + std::to_string(pid) : std::string("any process")) +
        (seen.empty() ? std::string(" (no window)") : "; windows:" + seen));
}

// The window looked at: a window id, or the window of a process (or of any process), looked up
// again when the process replaces its window.
struct Target {
    Display* display;
    Window window;
    bool findAgain;
    unsigned long pid;
};

// A window id; pid:PID for the window of that process; any for the one 804 x 603 window on the
// display. The last two are waited for up to ten seconds.
Target parseTarget(Display* display, const std::string& text) {
    if (text == "any") return Target{display, findWindow(display, 0, 10000), true, 0};
    if (text.rfind("pid:", 0) == 0) {
        const unsigned long pid = parseNumber(text.c_str() + 4);
        return Target{display, findWindow(display, pid, 10000), true, pid};
    }
    return Target{display, static_cast<Window>(parseNumber(text.c_str())), false, 0};
}

int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1UL)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Converts an image of the window to packed RGB rows.
Picture toRgb(XImage* image, int width, int height) {
    Picture out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const int rs = shiftOf(image->red_mask);
    const int gs = shiftOf(image->green_mask);
    const int bs = shiftOf(image->blue_mask);
    const bool fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff;
    std::size_t o = 0;
    for (int row = 0; row < height; ++row) {
        if (fast) {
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
                out[o++] = static_cast<std::uint8_t>((pixel & image->red_mask) >> rs);
                out[o++] = static_cast<std::uint8_t>((pixel & image->green_mask) >> gs);
                out[o++] = static_cast<std::uint8_t>((pixel & image->blue_mask) >> bs);
            }
        }
    }
    return out;
}

// An image in memory shared with the X server, which the server fills without sending pixels
// through the connection: a grab then costs the server one copy.
struct SharedImage {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
};

// The shared image for grabs of the given size from windows like this one; null when the
// display cannot share memory (then grabs go through the connection).
XImage* sharedImage(Display* display, Window window, int width, int height) {
    static std::map<std::pair<int, int>, SharedImage> images;
    static const bool shared = XShmQueryExtension(display);
    if (!shared) return nullptr;
    SharedImage& entry = images[{width, height}];
    if (entry.image) return entry.image;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
    XImage* image = XShmCreateImage(
        display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
        &entry.info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return nullptr;
    entry.info.shmid =
        shmget(IPC_PRIVATE,
               static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
               IPC_CREAT | 0600);
    if (entry.info.shmid < 0) die("cannot make shared memory");
    entry.info.shmaddr = image->data = static_cast<char*>(shmat(entry.info.shmid, nullptr, 0));
    entry.info.readOnly = False;
    gXError = false;
    XShmAttach(display, &entry.info);
    XSync(display, False);
    // Marked for removal now, so that it goes away with the last process attached.
    shmctl(entry.info.shmid, IPC_RMID, nullptr);
    if (gXError) die("the X server cannot attach shared memory");
    entry.image = image;
    return image;
}

// Reads a rectangle of the window's client area as packed RGB rows; nullopt if it cannot.
std::optional<Picture> grabWindow(Display* display, Window window, int x, int y, int width,
                                  int height) {
    gXError = false;
    if (XImage* shared = sharedImage(display, window, width, height)) {
        if (!XShmGetImage(display, window, shared, x, y, AllPlanes) || gXError) return std::nullopt;
        return toRgb(shared, width, height);
    }
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image || gXError) {
        if (image) XDestroyImage(image);
        return std::nullopt;
    }
    Picture out = toRgb(image, width, height);
    XDestroyImage(image);
    return out;
}

// Reads a rectangle of the target's client area; dies if the window cannot be read (and, for a
// process's window, cannot be found again).
Picture grab(Target& target, int x, int y, int width, int height) {
    auto picture = grabWindow(target.display, target.window, x, y, width, height);
    if (!picture && target.findAgain) {
        target.window = findWindow(target.display, target.pid, 10000);
        picture = grabWindow(target.display, target.window, x, y, width, height);
    }
    if (!picture) die("cannot read the window (gone, or not mapped)");
    return *picture;
}

// The frame on show: -1 when the picture matches no frame.
int frameOnShow(Target& target, const FrameSet& set) {
    return matchFrame(set, grab(target, kFrameLeft, kFrameTop, kWidth, kHeight)).value_or(-1);
}

// Creates the ready file, if one was asked for.
void signalReady(const std::string& readyFile) {
    if (readyFile.empty()) return;
    FILE* file = std::fopen(readyFile.c_str(), "w");
    if (!file) die("cannot create " + readyFile);
    std::fclose(file);
}

std::string frameName(int frame) {
    return frame < 0 ? "none" : std::to_string(frame);
}

int commandFrame(Target& target, const FrameSet& set) {
    const int frame = frameOnShow(target, set);
    std::printf("%s\n", frameName(frame).c_str());
    return frame < 0 ? 1 : 0;
}

// Prints the frame on show if the same frame is on show again after the pause.
int commandStill(Target& target, const FrameSet& set, long milliseconds) {
    const int first = frameOnShow(target, set);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    const int second = frameOnShow(target, set);
    if (first >= 0 && first == second) {
        std::printf("%d\n", first);
        return 0;
    }
    std::printf("%s %s\n", frameName(first).c_str(), frameName(second).c_str());
    return 1;
}

// The drawings that the X server makes into the window, as its DAMAGE extension reports them.
// Each event carries the serial number of the last request of ours that the server had handled
// when it drew, so a drawing can be placed before or after any look of ours at the window.
class Drawings {
public:
    explicit Drawings(Display* display) : display_(display) {
        int errorBase = 0;
        if (!XDamageQueryExtension(display, &eventBase_, &errorBase))
            die("the display has no DAMAGE extension");
    }
    ~Drawings() { stop(); }
    Drawings(const Drawings&) = delete;
    Drawings& operator=(const Drawings&) = delete;

    // Starts taking the drawings into the window, forgetting those taken before.
    void start(Window window) {
        stop();
        gXError = false;
        damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
        XSync(display_, False);
        if (gXError) die("cannot watch the drawings of the window");
        window_ = window;
        whole_.clear();
        touching_.clear();
    }
    Window window() const { return window_; }

    // Takes in the events that have come.
    void take() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != eventBase_ + XDamageNotify) continue;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const XRectangle& a = notify.area;
            const bool covers = a.x <= kFrameLeft && a.y <= kFrameTop &&
                                a.x + a.width >= kFrameLeft + kWidth &&
                                a.y + a.height >= kFrameTop + kHeight;
            const bool touches = a.x < kFrameLeft + kWidth && a.y < kFrameTop + kHeight &&
                                 a.x + a.width > kFrameLeft && a.y + a.height > kFrameTop;
            if (covers) whole_.push_back(notify.serial);
            if (touches) touching_.push_back(notify.serial);
        }
    }
    // Waits up to the given time for an event to come, and takes in what came.
    void wait(std::chrono::milliseconds most) {
        if (!XPending(display_)) {
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(most.count()));
        }
        take();
    }
    // Drawings of the whole frame made before the server handled our request of this serial.
    long wholeBefore(unsigned long serial) const { return countBefore(whole_, serial); }
    // Drawings into the frame's place made before the server handled that request.
    long touchingBefore(unsigned long serial) const { return countBefore(touching_, serial); }
    long touchingTotal() const { return static_cast<long>(touching_.size()); }

private:
    static long countBefore(const std::vector<unsigned long>& serials, unsigned long serial) {
        // A drawing made after the server handled our request of this serial carries it.
        return static_cast<long>(std::lower_bound(serials.begin(), serials.end(), serial) -
                                 serials.begin());
    }
    void stop() {
        if (!damage_) return;
        gXError = false;
        XDamageDestroy(display_, damage_);
        XSync(display_, False);
        damage_ = 0;
    }

    Display* display_;
    int eventBase_ = 0;
    Damage damage_ = 0;
    Window window_ = 0;
    std::vector<unsigned long> whole_;
    std::vector<unsigned long> touching_;
};

// Prints every frame seen over the period, consecutive repeats collapsed. The window is looked
// at after each drawing into it; "?" stands before a frame when the server drew the whole frame
// more than once between two looks, so that a frame between them may be unseen.
int commandWatch(Target& target, const FrameSet& set, long milliseconds,
                 const std::string& readyFile, long until) {
    Drawings drawings(target.display);
    drawings.start(target.window);
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(milliseconds);
    std::string out;
    int last = -2;
    int looks = 0;
    long seen = 0;
    long gaps = 0;
    long wholeAtLast = 0;
    long touchingAtLast = 0;
    bool sawNone = false;
    while (Clock::now() < end && (until == 0 || seen < until)) {
        if (looks > 0) {
            drawings.wait(std::chrono::milliseconds(20));
            // Nothing drawn into the frame's place since the last look: nothing new to see.
            if (drawings.touchingTotal() == touchingAtLast) continue;
        }
        const unsigned long serial = NextRequest(target.display);
        const int frame = frameOnShow(target, set);
        if (drawings.window() != target.window) {
            // The process put up a new window: start again on it.
            drawings.start(target.window);
            wholeAtLast = touchingAtLast = 0;
            last = -2;
            continue;
        }
        drawings.take();
        const long whole = drawings.wholeBefore(serial);
        touchingAtLast = drawings.touchingBefore(serial);
        if (looks == 0) signalReady(readyFile);
        const bool gap = looks > 0 && whole - wholeAtLast >= 2;
        ++looks;
        wholeAtLast = whole;
        sawNone = sawNone || frame < 0;
        if (frame != last) {
            if (!out.empty()) out += ' ';
            if (gap) {
                out += "? ";
                ++gaps;
            }
            out += frameName(frame);
            last = frame;
            if (frame >= 0) ++seen;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s\n", out.c_str());
    std::fprintf(stderr,
                 "xprobe watch: %d looks, %ld frames seen in %.2f s, %ld places where a frame "
                 "may be unseen\n",
                 looks, seen, seconds, gaps);
    return sawNone ? 1 : 0;
}

// Counts the drawings that cover the whole frame's place, as the X server makes them, and prints
// how many come in a second: the passes of the program's loop, however fast, with no sampling.
int commandCount(Target& target, long milliseconds, const std::string& readyFile) {
    Drawings drawings(target.display);
    drawings.start(target.window);
    signalReady(readyFile);
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) drawings.wait(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    drawings.take();
    const long whole = drawings.wholeBefore(NextRequest(target.display));
    std::printf("%.1f\n", static_cast<double>(whole) / seconds);
    std::fprintf(stderr, "xprobe count: %ld drawings of the whole frame in %.2f s\n", whole,
                 seconds);
    return 0;
}

// The frame on show once the window has stopped changing (its process stopped).
int settledFrame(Target& target, const FrameSet& set) {
    int last = frameOnShow(target, set);
    for (int tries = 0; tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const int frame = frameOnShow(target, set);
        if (frame >= 0 && frame == last) return frame;
        last = frame;
    }
    die("the window keeps changing while its process is stopped");
}

// Lets the process run in short spells, stopping it in between, until the frames have moved in
// the given number of spells, and prints the step of the frames over each spell that moved them
// (-12 to 13, modulo 26): the direction of a run however fast it is. A spell starts at the given
// length, grows while the frames do not move and shrinks while they move more than a few, so
// that on a busy machine too a spell holds a few frames. Meanwhile the process runs at the
// lowest priority, so that on a busy machine it is the one that waits, not xprobe.
int commandSteps(Target& target, const FrameSet& set, pid_t pid, long wanted,
                 std::chrono::microseconds spell) {
    constexpr int kFew = 4;
    constexpr auto kShortest = std::chrono::microseconds(50);
    constexpr auto kLongest = std::chrono::microseconds(100000);
    errno = 0;
    const int priority = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (errno != 0 || kill(pid, SIGSTOP) != 0) die("cannot stop process " + std::to_string(pid));
    gStoppedProcess = pid;
    gStoppedPriority = priority;
    setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
    int last = settledFrame(target, set);
    std::string out;
    long moved = 0;
    for (long spells = 0; moved < wanted && spells < wanted * 20; ++spells) {
        kill(pid, SIGCONT);
        std::this_thread::sleep_for(spell);
        kill(pid, SIGSTOP);
        const int frame = settledFrame(target, set);
        int step = (frame - last + kFrameCount) % kFrameCount;
        if (step > kFrameCount / 2) step -= kFrameCount;
        last = frame;
        if (step == 0) {
            spell = std::min(spell * 2, kLongest);
            continue;
        }
        if (step > kFew || step < -kFew) spell = std::max(spell / 2, kShortest);
        if (!out.empty()) out += ' ';
        out += std::to_string(step);
        ++moved;
    }
    letGo();
    std::printf("%s\n", out.c_str());
    std::fprintf(stderr, "xprobe steps: spells ended at %ld us\n",
                 static_cast<long>(spell.count()));
    return 0;
}

// Each pixel of the span has the same colour as the first.
bool uniform(const Picture& picture, int width, int x0, int y0, int x1, int y1) {
    const auto at = [&](int x, int y) {
        return &picture[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3];
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (std::memcmp(at(x, y), at(x0, y0), 3) != 0) return false;
    return true;
}

// Checks that the border lines around the frame and the row below it are each one colour,
// and prints those colours so that two calls on different frames can be compared.
int commandBorder(Target& target) {
    const Picture client = grab(target, 0, 0, kClientWidth, kClientHeight);
    struct Span {
        const char* name;
        int x0, y0, x1, y1;
    };
    const Span spans[] = {
        {"row 0", 2, 0, 801, 0},          {"row 1", 2, 1, 801, 1},
        {"column 0", 0, 2, 0, 601},       {"column 1", 1, 2, 1, 601},
        {"column 802", 802, 2, 802, 601}, {"column 803", 803, 2, 803, 601},
        {"row 602", 2, 602, 801, 602},
    };
    int status = 0;
    for (const Span& span : spans) {
        const bool ok = uniform(client, kClientWidth, span.x0, span.y0, span.x1, span.y1);
        const std::uint8_t* p = &client[(static_cast<std::size_t>(span.y0) * kClientWidth +
                                         static_cast<std::size_t>(span.x0)) *
                                        3];
        std::printf("%s %02x%02x%02x%s\n", span.name, p[0], p[1], p[2], ok ? "" : " mixed");
        if (!ok) status = 1;
    }
    return status;
}

// Sends WM_DELETE_WINDOW in a WM_PROTOCOLS client message, as a window manager's close does.
int commandClose(const Target& target) {
    Display* display = target.display;
    const Window window = target.window;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    gXError = false;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    if (gXError) die("cannot send to the window");
    return 0;
}

void usage() {
    std::fprintf(stderr,
                 "usage: xprobe [--frames DIR] [--ready FILE] [--until N] frame WID | still WID MS "
                 "| watch WID "
                 "MS |"
                 " count WID MS | steps PID WID N US | border WID | close WID | find PID MS\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string framesDir = "frames";
    std::string readyFile;
    long until = 0;
    int arg = 1;
    while (argc > arg + 1 && std::strncmp(argv[arg], "--", 2) == 0) {
        if (std::strcmp(argv[arg], "--frames") == 0)
            framesDir = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--ready") == 0)
            readyFile = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--until") == 0)
            until = static_cast<long>(parseNumber(argv[arg + 1]));
        else
            usage();
        arg += 2;
    }
    if (argc < arg + 2) usage();
    const std::string command = argv[arg];
    const std::string text = argv[arg + 1];
    Display_ x;
    if (command == "find" && argc == arg + 3) {
        const Window window = findWindow(x.display, parseNumber(text.c_str()),
                                         static_cast<long>(parseNumber(argv[arg + 2])));
        std::printf("%lu\n", static_cast<unsigned long>(window));
        return 0;
    }
    if (command == "close" && argc == arg + 2) return commandClose(parseTarget(x.display, text));
    if (command == "count" && argc == arg + 3) {
        Target target = parseTarget(x.display, text);
        return commandCount(target, static_cast<long>(parseNumber(argv[arg + 2])), readyFile);
    }
    if (command == "steps" && argc == arg + 5) {
        const FrameSet set = loadFrames(framesDir);
        Target target = parseTarget(x.display, argv[arg + 2]);
        return commandSteps(target, set, static_cast<pid_t>(parseNumber(text.c_str())),
                            static_cast<long>(parseNumber(argv[arg + 3])),
                            std::chrono::microseconds(parseNumber(argv[arg + 4])));
    }
    if (command == "border" && argc == arg + 2) {
        Target target = parseTarget(x.display, text);
        return commandBorder(target);
    }
    if (command == "frame" && argc == arg + 2) {
        const FrameSet set = loadFrames(framesDir);
        Target target = parseTarget(x.display, text);
        return commandFrame(target, set);
    }
    if ((command == "still" || command == "watch") && argc == arg + 3) {
        const long milliseconds = static_cast<long>(parseNumber(argv[arg + 2]));
        const FrameSet set = loadFrames(framesDir);
        // Watching for a window yet to come is ready as soon as the frames are loaded.
        if (text == "any") signalReady(readyFile);
        Target target = parseTarget(x.display, text);
        if (command == "still") return commandStill(target, set, milliseconds);
        return commandWatch(target, set, milliseconds, readyFile, until);
    }
    usage();
}
