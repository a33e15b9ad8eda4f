// How fast the viewer starts, decodes and shows its frames, and how much memory it holds.
//
// Machines differ by several times, so each speed is also given as a ratio to a floor
// measured in the same run, alternating with it: start-up against a bare Xlib + MIT-SHM
// program that puts frame 0 on screen (start_floor), a pass of the loop against a bare
// XShmPutImage + XSync of the same frames, the decoding pool against one thread. The window
// benchmarks need an X display (scripts/bench.sh starts Xvfb); without one they are skipped.
// Targets: start-up at most 1.3 x its floor; a loop pass at most 1.2 x its floor; the pool
// at most 0.5 x one thread; at most 56 MB resident with all 26 frames decoded.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backends/x11/x11_window_system.h"
#include "runtime/count.h"
#include "runtime/formdef.h"
#include "runtime/picture.h"
#include "viewer/definition.h"
#include "viewer/kavro.h"

// Last: Xlib defines macros (Bool, None) that clash with names above.
#include "tests/xwatch/drawings.h"
#include "tests/xwatch/frame_set.h"
#include "tests/xwatch/grab.h"
#include "tests/xwatch/viewer_window.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The 26 JPEG files as the stored definition carries them, Image1 first.
std::vector<std::span<const std::uint8_t>> storedFrames(const rt::formdef::Definition& def) {
    std::vector<std::span<const std::uint8_t>> frames;
    for (int i = 1; i <= 26; ++i)
        frames.push_back(rt::formdef::find(def.window, "Image" + std::to_string(i))->jpeg);
    return frames;
}

// Reading the stored window definition and checking the 26 pictures' headers: the part
// of building the window that comes before its window system.
void BM_ReadDefinition(benchmark::State& state) {
    for (auto _ : state) {
        const auto def = rt::formdef::read(kavroDefinition());
        for (const auto& jpeg : storedFrames(def))
            benchmark::DoNotOptimize(rt::Picture("frame", jpeg));
    }
}
BENCHMARK(BM_ReadDefinition)->Unit(benchmark::kMicrosecond);

// Decodes all 26 frames into memory from `allocate`: on one thread, or on the pool.
double decodeAll(const std::vector<std::span<const std::uint8_t>>& frames,
                 const rt::PixelAllocator& allocate, bool pool) {
    const Clock::time_point start = Clock::now();
    std::vector<rt::PictureRef> pictures;
    for (const auto& jpeg : frames)
        pictures.push_back(std::make_shared<rt::Picture>("frame", jpeg, allocate));
    if (pool) {
        rt::DecodePool decoding;
        decoding.start(pictures);
        for (const auto& picture : pictures) benchmark::DoNotOptimize(picture->buffer().data);
    } else {
        for (const auto& picture : pictures) benchmark::DoNotOptimize(picture->buffer().data);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

rt::X11WindowSystem& windowSystem();

// The pool, alternating with one thread: its time, and the ratio. Argument 0 decodes into
// the process's own memory, 1 into the memory the window system shares with the X server.
void BM_DecodeAllFramesPool(benchmark::State& state) {
    const bool shared = state.range(0) == 1;
    if (shared && !haveDisplay()) return state.SkipWithError("no display");
    const auto def = rt::formdef::read(kavroDefinition());
    const auto frames = storedFrames(def);
    rt::PixelAllocator allocate = rt::heapPixels;
    if (shared) allocate = [](int w, int h) { return windowSystem().allocatePixels(w, h); };
    double pool = 0, one = 0;
    for (auto _ : state) {
        const double p = decodeAll(frames, allocate, true);
        state.PauseTiming();
        one += decodeAll(frames, allocate, false);
        state.ResumeTiming();
        state.SetIterationTime(p);
        pool += p;
    }
    state.counters["one_thread_ms"] = one * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = pool / one;
}
BENCHMARK(BM_DecodeAllFramesPool)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// One window for the benchmarks that show frames, built once per process.
struct Shown {
    Kavro window;
    rt::X11WindowSystem system;
    std::vector<rt::PictureRef> frames;

    Shown() {
        rt::build(window, kavroDefinition(), system);
        for (int i = 1; i <= 26; ++i) {
            frames.push_back(rt::castToPicture(window.control("Image" + std::to_string(i))));
            frames.back()->buffer();  // decoded before the measuring starts
        }
    }
};

Shown& shown() {
    static Shown s;
    return s;
}

rt::X11WindowSystem& windowSystem() {
    return shown().system;
}

// The floor of a loop pass: a window of the same size on the same display, the same 26
// frames in System V segments, and nothing but XShmPutImage and XSync for each.
class BarePut {
public:
    BarePut() : display_(XOpenDisplay(nullptr)) {
        const int screen = DefaultScreen(display_);
        // At the left edge, clear of the viewer's window in the middle of the screen: a
        // window over the other would spare the server part of its drawing.
        apart_ =
            (DisplayWidth(display_, screen) - xwatch::kClientWidth) / 2 >= xwatch::kClientWidth;
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
                                      xwatch::kClientWidth, xwatch::kClientHeight, 0, 0, 0);
        XMapWindow(display_, window_);
        gc_ = DefaultGC(display_, screen);
        const auto def = rt::formdef::read(kavroDefinition());
        segments_.reserve(26);  // each image keeps a pointer to its segment's info
        for (const auto& jpeg : storedFrames(def)) {
            Segment& s = segments_.emplace_back();
            s.image =
                XShmCreateImage(display_, DefaultVisual(display_, screen),
                                static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap,
                                nullptr, &s.info, xwatch::kFrameWidth, xwatch::kFrameHeight);
            const std::size_t size =
                static_cast<std::size_t>(s.image->bytes_per_line) * xwatch::kFrameHeight;
            s.info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            s.info.shmaddr = s.image->data = static_cast<char*>(shmat(s.info.shmid, nullptr, 0));
            shmctl(s.info.shmid, IPC_RMID, nullptr);
            s.info.readOnly = True;
            XShmAttach(display_, &s.info);
            rt::Picture frame("frame", jpeg);
            std::memcpy(s.image->data, frame.pixels(), size);
        }
        XSync(display_, False);
    }
    ~BarePut() {
        for (Segment& s : segments_) {
            XShmDetach(display_, &s.info);
            XDestroyImage(s.image);
            shmdt(s.info.shmaddr);
        }
        XCloseDisplay(display_);
    }
    BarePut(const BarePut&) = delete;
    BarePut& operator=(const BarePut&) = delete;

    bool apart() const { return apart_; }

    void put(std::size_t i) {
        XShmPutImage(display_, window_, gc_, segments_[i % segments_.size()].image, 0, 0,
                     xwatch::kFrameLeft, xwatch::kFrameTop, xwatch::kFrameWidth,
                     xwatch::kFrameHeight, False);
        XSync(display_, False);
    }

private:
    struct Segment {
        XShmSegmentInfo info{};
        XImage* image = nullptr;
    };
    Display* display_;
    bool apart_ = false;
    Window window_ = 0;
    GC gc_ = nullptr;
    std::vector<Segment> segments_;
};

// A pass of the loop without its count (the picture set and put on screen, and one pump
// pass with no events waiting), in rounds of 26 alternating with rounds of the bare put.
void BM_LoopPassWithoutCount(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Shown& s = shown();
    BarePut bare;
    if (!bare.apart()) return state.SkipWithError("the screen is too narrow for two windows apart");
    rt::Control& picture1 = s.window.control("Picture1");
    std::vector<double> passes, floors;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < 26; ++i) {
            picture1.putPicture(s.frames[i]);
            rt::DoEvents();
        }
        const double pass = std::chrono::duration<double>(Clock::now() - start).count() / 26;
        start = Clock::now();
        for (std::size_t i = 0; i < 26; ++i) bare.put(i);
        floors.push_back(std::chrono::duration<double>(Clock::now() - start).count() / 26);
        passes.push_back(pass);
        state.SetIterationTime(pass);
    }
    const double floor = median(floors);
    state.counters["bare_put_us"] = floor * 1e6;
    state.counters["ratio"] = median(passes) / floor;
}
BENCHMARK(BM_LoopPassWithoutCount)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

// Whole passes at the start pace: frames a second.
void BM_FramesAtStartPace(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Shown& s = shown();
    rt::Control& picture1 = s.window.control("Picture1");
    s.window.k = 1000000;
    std::size_t i = 0;
    for (auto _ : state) {
        picture1.putPicture(s.frames[i++ % 26]);
        s.window.FrameDelay();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramesAtStartPace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The real program, started as a user starts it, watched from outside through the X server.
class Watched {
public:
    explicit Watched(const char* program = KAVRO_EXE)
        : program_(program),
          drawings_(x_.display),
          grabber_(x_.display, xwatch::Grabber::Transfer::Connection) {
        const auto def = rt::formdef::read(kavroDefinition());
        for (const auto& jpeg : storedFrames(def)) {
            rt::Picture frame("frame", jpeg);
            const std::uint32_t* pixels = frame.pixels();  // 0xXXRRGGBB
            const std::size_t size = std::size_t{xwatch::kFrameWidth} * xwatch::kFrameHeight;
            xwatch::RgbImage rgb;
            rgb.reserve(size * 3);
            for (std::size_t i = 0; i < size; ++i) {
                rgb.push_back(static_cast<std::uint8_t>(pixels[i] >> 16));
                rgb.push_back(static_cast<std::uint8_t>(pixels[i] >> 8));
                rgb.push_back(static_cast<std::uint8_t>(pixels[i]));
            }
            frames_.add(std::move(rgb));
        }
    }
    ~Watched() { stop(); }

    // Starts the program; returns the seconds until a frame is on screen (0 on failure).
    // The X server tells of the new window and of each drawing in it (DAMAGE), and after each
    // drawing into the frame's place one row of it is looked at, so the watching costs the
    // server next to nothing, and the same for a program that draws a border and one that
    // does not. Frame 0 is on show only while the frame table fills; should a later frame be
    // the first one seen, the figure is a little over the truth.
    double startAndWaitForFrameZero() {
        double seconds = 0;
        try {
            drawings_.startOnNextWindow();
            const Clock::time_point start = Clock::now();
            char* argv[] = {const_cast<char*>(program_), nullptr};
            if (posix_spawn(&pid_, program_, nullptr, nullptr, argv, environ) != 0) pid_ = 0;
            long looked = 0;
            Window known = 0;
            while (pid_ && seconds == 0 && Clock::now() - start < std::chrono::seconds(5)) {
                drawings_.wait(std::chrono::milliseconds(100));
                // A drawing made before the watch on the new window began goes unreported:
                // one look as soon as the window is known (the floor draws only once).
                if (drawings_.window() != known) {
                    known = drawings_.window();
                    if (showsAFrame(known))
                        seconds = std::chrono::duration<double>(Clock::now() - start).count();
                }
                // A look after each drawing into the frame's place (not the border's).
                for (; looked < drawings_.touchingTotal() && seconds == 0; ++looked) {
                    if (showsAFrame(drawings_.window()))
                        seconds = std::chrono::duration<double>(Clock::now() - start).count();
                }
            }
        } catch (const std::exception&) {
            seconds = 0;  // the new window could not be watched
        }
        drawings_.stop();
        return seconds;
    }

    // Resident memory of the program, in MB: now, and the peak.
    std::pair<double, double> memory() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        double rss = 0, peak = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
            if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
        }
        return {rss, peak};
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    static constexpr int kRow = 300;

    // Row kRow of a frame is on show. The row comes through the connection: nothing to set up
    // while the clock runs.
    bool showsAFrame(Window w) {
        const auto row =
            grabber_.grab(w, xwatch::kFrameLeft, xwatch::kFrameTop + kRow, xwatch::kFrameWidth, 1);
        return row && frames_.matchRow(kRow, *row);
    }

    struct Connection {
        Display* display = XOpenDisplay(nullptr);
        ~Connection() {
            if (display) XCloseDisplay(display);
        }
    };

    const char* program_;
    Connection x_;  // first made, last gone
    xwatch::Drawings drawings_;
    xwatch::Grabber grabber_;
    xwatch::FrameSet frames_;
    pid_t pid_ = 0;
};

// Start-up of the program and of its floor, alternating, 20 times each: the program's
// median, the floor's median and their ratio.
void BM_ProcessStartToFrameZero(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Watched program;
    Watched floor(START_FLOOR_EXE);
    std::vector<double> programTimes, floorTimes;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            for (auto [watched, times] :
                 {std::pair{&program, &programTimes}, std::pair{&floor, &floorTimes}}) {
                const double seconds = watched->startAndWaitForFrameZero();
                watched->stop();
                // Let the X server and the kernel finish with the ended process first.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (seconds == 0) return state.SkipWithError("frame 0 never showed");
                times->push_back(seconds);
            }
        }
        state.SetIterationTime(median(programTimes));
    }
    state.counters["floor_ms"] = median(floorTimes) * 1000;
    state.counters["ratio"] = median(programTimes) / median(floorTimes);
}
BENCHMARK(BM_ProcessStartToFrameZero)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_ResidentMemory(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Watched watched;
    double rss = 0, peak = 0;
    for (auto _ : state) {
        if (watched.startAndWaitForFrameZero() == 0)
            return state.SkipWithError("frame 0 never showed");
        std::this_thread::sleep_for(std::chrono::seconds(1));  // all 26 decoded, the loop running
        std::tie(rss, peak) = watched.memory();
        watched.stop();
    }
    state.counters["rss_MB"] = rss;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The seconds of one run of 26 decodings on one thread into the process's own memory.
void BM_DecodeAllFramesOneThread(benchmark::State& state) {
    const auto def = rt::formdef::read(kavroDefinition());
    const auto frames = storedFrames(def);
    for (auto _ : state) decodeAll(frames, rt::heapPixels, false);
}
BENCHMARK(BM_DecodeAllFramesOneThread)->Unit(benchmark::kMillisecond);

}  // namespace
