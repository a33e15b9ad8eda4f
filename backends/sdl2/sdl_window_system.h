// The window system on SDL2 (X11): the only place that includes SDL.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "runtime/window_system.h"

struct SDL_Window;
struct SDL_Surface;

namespace rt {

class SdlWindowSystem final : public WindowSystem {
public:
    SdlWindowSystem();
    ~SdlWindowSystem() override;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    void open(const WindowLayout& layout) override;
    PixelBuffer allocatePixels(int width, int height) override;
    void show(const Picture& picture) override;
    void hide() override;
    void pump(std::vector<Event>& events) override;
    void wait() override;

private:
    struct Shared;  // pictures in shared memory, put on screen by the X server itself

    bool putShared(const Picture& picture);
    void drawSurface();
    void drawPicture();
    bool inInnerArea(int x, int y) const;

    WindowLayout layout_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    const Picture* picture_ = nullptr;
    std::unique_ptr<Shared> shared_;
    std::atomic<bool> sharing_{false};  // pictures go into shared memory

    // Clicks, judged by the X server's time of each press.
    std::uint32_t pressTime_ = 0;   // time of the last press that began a click
    int pressX_ = 0, pressY_ = 0;   // and where it was
    bool firstClick_ = false;       // that press may start a double-click
    bool pressInside_ = false;      // the press being held began in the inner area
    bool releaseIsClick_ = false;   // its release is a click
    std::uint32_t serverTime_ = 0;  // time of the X button press just read
    bool haveServerTime_ = false;
    bool textBlocked_ = false;  // Ctrl or Alt was held at the last key-down
};

}  // namespace rt
