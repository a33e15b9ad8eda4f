// A window system for tests: a real backend with its own queue and no screen.
//
// It records every picture shown and every pump pass, delivers chosen events in chosen
// passes, and ends the program by the runtime's own end when a chosen number of passes
// is over, which is how a test stops a window whose Activate never returns.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "runtime/window_system.h"

namespace rt_test {

class ScriptedWindowSystem final : public rt::WindowSystem {
public:
    struct Shown {
        const rt::Picture* picture;
        int passesBefore;  // pump passes made before this show
    };

    // Queues `event` for pump pass number `pass` (the first pass is 1).
    void at(int pass, const rt::Event& event) { script_[pass].push_back(event); }
    // Ends the program (status 0) in pass number `passes` + 1, before it delivers anything.
    void stopAfter(int passes) { stopAfter_ = passes; }

    const std::vector<Shown>& shown() const { return shown_; }
    int passes() const { return passes_; }
    // The runtime's count of counting-loop steps when pass p began ([p - 1]), the pass
    // that stopped the program included.
    const std::vector<std::uint64_t>& countsBeforePass() const { return counts_; }
    const rt::WindowLayout& layout() const { return layout_; }
    bool opened() const { return opened_; }
    bool hidden() const { return hidden_; }

    void open(const rt::WindowLayout& layout) override;
    void show(const rt::Picture& picture) override;
    void hide() override { hidden_ = true; }
    void pump(std::vector<rt::Event>& events) override;
    void wait() override {}

private:
    std::map<int, std::vector<rt::Event>> script_;
    int stopAfter_ = 0;
    int passes_ = 0;
    std::vector<Shown> shown_;
    std::vector<std::uint64_t> counts_;
    rt::WindowLayout layout_;
    bool opened_ = false;
    bool hidden_ = false;
};

}  // namespace rt_test
