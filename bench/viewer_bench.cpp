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
#include <cstdint>
#include <cstdlib>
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

// Reading the stored window definition and checking the 26 pictures' headers: the part
// of building the window that comes before its window system.
void BM_ReadDefinition(benchmark::State& state) {
    for (auto _ : state) {
        const auto def = rt::formdef::read(kavroDefinition());
        for (const auto& jpeg : storedFrames(def)) benchmark::DoNotOptimize(rt::Picture("frame", jpeg));
    }
}
BENCHMARK(BM_ReadDefinition)->Unit(benchmark::kMicrosecond);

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
    rt::X11WindowSystem system;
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
    // drawing one row of the window is looked at, so the watching costs the server next to
    // nothing. Frame 0 is on show only while the frame table fills; should a later frame be
    // the first one seen, the figure is a little over the truth.
    double startAndWaitForFrameZero() {
        double seconds = 0;
        try {
            drawings_.startOnNextWindow();
            const Clock::time_point start = Clock::now();
            char* argv[] = {const_cast<char*>(program_), nullptr};
            if (posix_spawn(&pid_, program_, nullptr, nullptr, argv, environ) != 0) pid_ = 0;
            long looked = 0;
            while (pid_ && seconds == 0 && Clock::now() - start < std::chrono::seconds(5)) {
                drawings_.wait(std::chrono::milliseconds(100));
                for (; looked < drawings_.count() && seconds == 0; ++looked) {  // a look a drawing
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

void BM_ProcessStartToFrameZero(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    Watched watched;
    for (auto _ : state) {
        const double seconds = watched.startAndWaitForFrameZero();
        watched.stop();
        // Let the X server and the kernel finish with the ended process before the next start.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
