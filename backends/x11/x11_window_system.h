// The window system on X11: Xlib for the window and its input, MIT-SHM for the pictures.
// The backend's files are the only ones that include an X11 header; this one does not,
// so that what includes it sees no X11 name.
#pragma once

#include <memory>

#include "runtime/window_system.h"

namespace rt {

class X11WindowSystem final : public WindowSystem {
public:
    X11WindowSystem();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    // Opens the display named by DISPLAY and the window; ends the program with one clear
    // line when there is no display, or none that can show the pictures.
    void open(const WindowLayout& layout) override;
    PixelBuffer allocatePixels(int width, int height) override;
    std::vector<PixelBuffer> allocatePictures(int count, int width, int height) override;
    // Puts the picture on screen and waits until the X server has drawn it.
    void show(const Picture& picture) override;
    void hide() override;
    void pump(std::vector<Event>& events) override;
    void wait() override;

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace rt
