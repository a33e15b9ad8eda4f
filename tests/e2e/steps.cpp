// The command steps: the direction of a run however fast it is, seen by stopping its process
// and letting it run in short spells.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/e2e/commands.h"
#include "tests/xwatch/viewer_window.h"

namespace xprobe {
namespace {

// A process held stopped and at the lowest priority, let go on again (at its own priority)
// when this ends, also when xprobe fails on the way.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid) {
        errno = 0;
        priority_ = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
        if (errno != 0 || kill(pid, SIGSTOP) != 0)
            throw std::runtime_error("cannot stop process " + std::to_string(pid));
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
    }
    ~Stopped() { letGo(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

    // Lets it run for the spell, then stops it again.
    void run(std::chrono::microseconds spell) const {
        kill(pid_, SIGCONT);
        std::this_thread::sleep_for(spell);
        kill(pid_, SIGSTOP);
    }
    void letGo() {
        if (!pid_) return;
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid_), priority_);
        kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_;
    int priority_ = 0;
};

// The frame on show once the window has stopped changing (its process stopped).
int settledFrame(Target& target, const xwatch::FrameSet& set) {
    int last = target.frameOnShow(set);
    for (int tries = 0; tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const int frame = target.frameOnShow(set);
        if (frame >= 0 && frame == last) return frame;
        last = frame;
    }
    throw std::runtime_error("the window keeps changing while its process is stopped");
}

}  // namespace

// Prints the step of the frames over each spell that moved them (-12 to 13, modulo 26). A spell
// grows while the frames do not move and shrinks while they move more than a few, so that on a
// busy machine too a spell holds a few frames. Meanwhile the process runs at the lowest
// priority, so that on a busy machine it is the one that waits, not xprobe.
int commandSteps(Target& target, const xwatch::FrameSet& set, pid_t pid, long wanted,
                 std::chrono::microseconds spell) {
    constexpr int kFew = 4;
    constexpr auto kShortest = std::chrono::microseconds(50);
    constexpr auto kLongest = std::chrono::microseconds(100000);
    constexpr int kFrames = xwatch::kFrameCount;
    Stopped stopped(pid);
    int last = settledFrame(target, set);
    std::string out;
    long moved = 0;
    for (long spells = 0; moved < wanted && spells < wanted * 20; ++spells) {
        stopped.run(spell);
        const int frame = settledFrame(target, set);
        int step = (frame - last + kFrames) % kFrames;
        if (step > kFrames / 2) step -= kFrames;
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
    stopped.letGo();
    std::printf("%s\n", out.c_str());
    std::fprintf(stderr, "xprobe steps: spells ended at %ld us\n",
                 static_cast<long>(spell.count()));
    return 0;
}

}  // namespace xprobe
