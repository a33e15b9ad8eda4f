// How fast the viewer starts, decodes and shows its frames, and how much memory it holds.
//
// The window benchmarks need an X display (scripts/bench.sh starts Xvfb); without one
// they are skipped. Targets on the development machine: frame 0 on screen within 25 ms
// of the process start; a pass of the loop without its count under 0.5 ms; about 25
// frames a second at the start pace; under 80 MB resident.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl2/sdl_window_system.h"
#include "runtime/count.h"
#include "runtime/formdef.h"
#include "runtime/picture.h"
#include "viewer/definition.h"
#include "viewer/kavro.h"

// Last: Xlib defines macros (Bool, None) that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// The 26 JPEG files as the stored definition carries them, Image1 first.
std::vector<std::span<const std::uint8_t>> storedFrames(const rt::formdef::Definition& def) {
    std::vector<std::span<const std::uint8_t>> frames;
    for (int i = 1; i <= 26; ++i)
        frames.push_back(rt::formdef::find(def.window, "Image" + std::to_string(i))->jpeg);
    return frames;
}

void BM_DecodeAllFramesOneThread(benchmark::State& state) {
    const auto def = rt::formdef::read(kavroDefinition());
    const auto frames = storedFrames(def);
    for (auto _ : state) {
        for (const auto& jpeg : frames) {
            rt::Picture picture("frame", jpeg);
            benchmark::DoNotOptimize(picture.pixels());
        }
    }
}
BENCHMARK(BM_DecodeAllFramesOneThread)->Unit(benchmark::kMillisecond);

void BM_DecodeAllFramesPool(benchmark::State& state) {
    const auto def = rt::formdef::read(kavroDefinition());
    const auto frames = storedFrames(def);
    for (auto _ : state) {
        std::vector<rt::PictureRef> pictures;
        for (const auto& jpeg : frames)
            pictures.push_back(std::make_shared<rt::Picture>("frame", jpeg));
        rt::DecodePool pool;
        pool.start(pictures);
        for (const auto& picture : pictures) benchmark::DoNotOptimize(picture->pixels());
    }
}
BENCHMARK(BM_DecodeAllFramesPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// One window for the benchmarks that show frames, built once per process.
struct Shown {
    Kavro window;
    rt::SdlWindowSystem system;
    std::vector<rt::PictureRef> frames;

    Shown() {
        rt::build(window, kavroDefinition(), system);
        for (int i = 1; i <= 26; ++i) {
            frames.push_back(rt::castToPicture(window.control("Image" + std::to_string(i))));
            frames.back()->pixels();  // decoded before the measuring starts
        }
    }
};

Shown& shown() {
    static Shown s;
    return s;
}

// A pass of the loop without its count: the picture set and put on screen, and one
// pump pass with no events waiting.
void BM_LoopPassWithoutCount(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Shown& s = shown();
    rt::Control& picture1 = s.window.control("Picture1");
    std::size_t i = 0;
    for (auto _ : state) {
        picture1.putPicture(s.frames[i++ % 26]);
        rt::DoEvents();
    }
}
BENCHMARK(BM_LoopPassWithoutCount)->Unit(benchmark::kMicrosecond);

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
    Watched() : display_(XOpenDisplay(nullptr)) {
        const auto def = rt::formdef::read(kavroDefinition());
        for (const auto& jpeg : storedFrames(def)) {
            rt::Picture frame("frame", jpeg);
            const std::uint32_t* pixels = frame.pixels();
            rows_.emplace_back(pixels + kRow * 800, pixels + kRow * 800 + 800);
        }
    }
    ~Watched() {
        stop();
        if (display_) XCloseDisplay(display_);
    }

    // Starts the program; returns the seconds until a frame is on screen (0 on failure).
    // Frame 0 is on show only while the frame table fills, a few milliseconds, so the
    // first frame seen may be a later one: the figure is then a little over the truth.
    double startAndWaitForFrameZero() {
        const Clock::time_point start = Clock::now();
        char* argv[] = {const_cast<char*>(KAVRO_EXE), nullptr};
        if (posix_spawn(&pid_, KAVRO_EXE, nullptr, nullptr, argv, environ) != 0) return 0;
        Window w = 0;
        while (Clock::now() - start < std::chrono::seconds(5)) {
            if (!w) w = find();
            if (w && showsAFrame(w))
                return std::chrono::duration<double>(Clock::now() - start).count();
            // The X server serves one client at a time: look only now and then.
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        return 0;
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

    Window find() const {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            if (pidOf(children[i]) == pid_) found = children[i];
        }
        if (children) XFree(children);
        return found;
    }

    // The process a window belongs to, as the window says (_NET_WM_PID).
    long pidOf(Window w) const {
        const Atom property = XInternAtom(display_, "_NET_WM_PID", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(display_, w, property, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            if (items == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        return pid;
    }

    bool showsAFrame(Window w) const {
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XImage* image = XGetImage(display_, w, 2, 2 + kRow, 800, 1, AllPlanes, ZPixmap);
        XSetErrorHandler(previous);
        if (!image) return false;
        bool same = false;
        for (const auto& row : rows_) {
            same = true;
            for (int x = 0; x < 800 && same; ++x)
                same = (XGetPixel(image, x, 0) & 0xFFFFFF) == (row[x] & 0xFFFFFF);
            if (same) break;
        }
        XDestroyImage(image);
        return same;
    }

    Display* display_;
    std::vector<std::vector<std::uint32_t>> rows_;
    pid_t pid_ = 0;
};

void BM_ProcessStartToFrameZero(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Watched watched;
    for (auto _ : state) {
        const double seconds = watched.startAndWaitForFrameZero();
        watched.stop();
        if (seconds == 0) return state.SkipWithError("frame 0 never showed");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ProcessStartToFrameZero)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly();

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

}  // namespace
