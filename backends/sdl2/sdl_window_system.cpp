#include "backends/sdl2/sdl_window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "runtime/errors.h"

namespace rt {
namespace {

// The system's double-click: a second press within this time and distance of the first.
constexpr std::uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlack = 2;

// The sunken border of the picture surface and its background, 0xRRGGBB.
constexpr std::uint32_t kShadow = 0xA0A0A0, kDarkShadow = 0x696969;
constexpr std::uint32_t kHighlight = 0xFFFFFF, kLight = 0xE3E3E3;
constexpr std::uint32_t kBackground = 0xF0F0F0;

[[noreturn]] void noWindow(const std::string& why) {
    fatal("cannot open a window: " + why);
}

std::int16_t buttons(std::uint32_t state) {
    std::int16_t b = 0;
    if (state & SDL_BUTTON_LMASK) b |= 1;
    if (state & SDL_BUTTON_RMASK) b |= 2;
    if (state & SDL_BUTTON_MMASK) b |= 4;
    return b;
}

std::int16_t shiftState() {
    const SDL_Keymod mod = SDL_GetModState();
    std::int16_t s = 0;
    if (mod & KMOD_SHIFT) s |= 1;
    if (mod & KMOD_CTRL) s |= 2;
    if (mod & KMOD_ALT) s |= 4;
    return s;
}

// The character code of a key that types no text: ESC, Enter, Backspace, Tab, Ctrl+A to Ctrl+Z.
int controlCode(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_ESCAPE:
            return 27;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        default:
            break;
    }
    if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z)
        return key.sym - SDLK_a + 1;
    return -1;
}

// Appends one character event per character of UTF-8 text; single-byte codes, '?' for the rest.
void appendText(const char* text, std::vector<Event>& events) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        std::uint32_t cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp &= extra ? (0x3Fu >> extra) : 0x7Fu;
        ++p;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) cp = (cp << 6) | (*p & 0x3Fu);
        events.push_back(Event::character(static_cast<std::int16_t>(cp <= 0xFF ? cp : '?')));
    }
}

// SDL opens the X input method in the locale that the environment names, and in a UTF-8
// locale that means reading the compose tables: two thirds of SDL's start. The window
// takes single-byte characters only, so the input method is opened in the C locale.
int initVideo(const char* driver) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const char* given = std::getenv("LC_ALL");
    const std::optional<std::string> saved =
        given ? std::optional<std::string>(given) : std::nullopt;
    setenv("LC_ALL", "C", 1);
    const int failed = SDL_Init(SDL_INIT_VIDEO);
    if (saved)
        setenv("LC_ALL", saved->c_str(), 1);
    else
        unsetenv("LC_ALL");
    return failed;
}

// X11, or Wayland where there is no X server; never a driver that shows nobody anything.
void initVideo() {
    if (initVideo("x11") == 0) return;
    if (std::getenv("WAYLAND_DISPLAY") && initVideo("wayland") == 0) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) noWindow("no display (DISPLAY is not set)");
    noWindow(std::string("no display at '") + display + "'");
}

}  // namespace

// The X server reads each decoded picture straight from the memory it was decoded into,
// so showing a frame is one request and no copy on this side.
struct SdlWindowSystem::Shared {
    struct Segment {
        XShmSegmentInfo info{};
        XImage* image = nullptr;
    };
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    std::map<int, std::unique_ptr<Segment>> segments;  // by segment id, once attached
};

namespace {
bool attachFailed = false;
int onAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}
}  // namespace

SdlWindowSystem::SdlWindowSystem() = default;

SdlWindowSystem::~SdlWindowSystem() {
    if (shared_) {
        for (auto& [id, segment] : shared_->segments) {
            XShmDetach(shared_->display, &segment->info);
            segment->image->data = nullptr;
            XDestroyImage(segment->image);
        }
        if (shared_->gc) XFreeGC(shared_->display, shared_->gc);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
}

void SdlWindowSystem::open(const WindowLayout& layout) {
    layout_ = layout;
    // A plain window surface: SDL's default puts an OpenGL texture behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    initVideo();
    // With no display SDL would fall back to drawing off screen, and nobody would see it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))
        noWindow(std::string("no display (the video driver is '") + (driver ? driver : "none") +
                 "')");

    // Hidden until its surface exists, so that the window keeps its first X id.
    window_ =
        SDL_CreateWindow(layout.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         layout.clientWidth, layout.clientHeight, SDL_WINDOW_HIDDEN);
    if (!window_) noWindow(SDL_GetError());
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) noWindow(SDL_GetError());
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    // Pictures in shared memory, where the X server can take them and their pixels are
    // laid out as it draws them: 32 bits a pixel, 0xXXRRGGBB.
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11 &&
        XShmQueryExtension(wm.info.x11.display)) {
        XWindowAttributes attributes;
        XGetWindowAttributes(wm.info.x11.display, wm.info.x11.window, &attributes);
        const Visual* v = attributes.visual;
        if ((attributes.depth == 24 || attributes.depth == 32) && v->red_mask == 0xFF0000 &&
            v->green_mask == 0xFF00 && v->blue_mask == 0xFF) {
            shared_ = std::make_unique<Shared>();
            shared_->display = wm.info.x11.display;
            shared_->window = wm.info.x11.window;
            shared_->gc = XCreateGC(shared_->display, shared_->window, 0, nullptr);
            shared_->visual = attributes.visual;
            shared_->depth = attributes.depth;
            sharing_ = true;
        }
    }
    SDL_StartTextInput();
    drawSurface();
    SDL_ShowWindow(window_);
    SDL_UpdateWindowSurface(window_);
}

void SdlWindowSystem::drawSurface() {
    const int l = layout_.surfaceLeft, t = layout_.surfaceTop;
    const int w = layout_.surfaceWidth, h = layout_.surfaceHeight;
    auto fill = [&](int x, int y, int fw, int fh, std::uint32_t rgb) {
        SDL_Rect r{x, y, fw, fh};
        SDL_FillRect(surface_, &r,
                     SDL_MapRGB(surface_->format, std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8),
                                std::uint8_t(rgb)));
    };
    fill(l, t, w, h, kBackground);
    if (layout_.border >= 2) {
        fill(l, t, w, 1, kShadow);  // outer edge: shadow above and left,
        fill(l, t, 1, h, kShadow);
        fill(l, t + h - 1, w, 1, kHighlight);  // highlight below and right
        fill(l + w - 1, t, 1, h, kHighlight);
        fill(l + 1, t + 1, w - 2, 1, kDarkShadow);  // inner edge
        fill(l + 1, t + 1, 1, h - 2, kDarkShadow);
        fill(l + 1, t + h - 2, w - 2, 1, kLight);
        fill(l + w - 2, t + 1, 1, h - 2, kLight);
    }
    drawPicture();
}

void SdlWindowSystem::drawPicture() {
    if (!picture_) return;
    const int x = layout_.innerLeft(), y = layout_.innerTop();
    const int w = std::min({picture_->width(), layout_.innerWidth(), surface_->w - x});
    const int h = std::min({picture_->height(), layout_.innerHeight(), surface_->h - y});
    if (w <= 0 || h <= 0) return;
    const std::uint32_t* src = picture_->pixels();
    const int srcPitch = picture_->width() * 4;
    auto* dst = static_cast<std::uint8_t*>(surface_->pixels) + y * surface_->pitch +
                x * surface_->format->BytesPerPixel;
    if (surface_->format->format == SDL_PIXELFORMAT_RGB888) {
        // The decoded pixels are in the surface's own format: a plain copy.
        for (int row = 0; row < h; ++row)
            std::memcpy(dst + row * surface_->pitch, src + row * picture_->width(),
                        std::size_t(w) * 4);
    } else {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, src, srcPitch, surface_->format->format,
                          dst, surface_->pitch);
    }
}

PixelBuffer SdlWindowSystem::allocatePixels(int width, int height) {
    if (!sharing_) return heapPixels(width, height);
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return heapPixels(width, height);
    void* memory = shmat(id, nullptr, 0);
    // Marked for removal at once: the segment goes when the last process lets go of it,
    // however this one ends. Linux lets the X server attach it until then.
    shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) return heapPixels(width, height);
    return {static_cast<std::uint32_t*>(memory),
            std::shared_ptr<void>(memory, [](void* m) { shmdt(m); }), id};
}

bool SdlWindowSystem::putShared(const Picture& picture) {
    const PixelBuffer& pixels = picture.buffer();
    if (!sharing_ || pixels.shmid < 0) return false;
    Shared& s = *shared_;
    auto& segment = s.segments[pixels.shmid];
    if (!segment) {
        segment = std::make_unique<Shared::Segment>();
        segment->info.shmid = pixels.shmid;
        segment->info.shmaddr = reinterpret_cast<char*>(pixels.data);
        segment->info.readOnly = True;
        segment->image = XShmCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth),
                                         ZPixmap, segment->info.shmaddr, &segment->info,
                                         static_cast<unsigned>(picture.width()),
                                         static_cast<unsigned>(picture.height()));
        attachFailed = false;
        XErrorHandler previous = XSetErrorHandler(onAttachError);
        const bool attached = segment->image &&
                              segment->image->bytes_per_line == picture.width() * 4 &&
                              XShmAttach(s.display, &segment->info);
        XSync(s.display, False);
        XSetErrorHandler(previous);
        if (!attached || attachFailed) {
            // A display that cannot share memory (another machine's, say): copy from now on.
            if (segment->image) {
                segment->image->data = nullptr;
                XDestroyImage(segment->image);
            }
            s.segments.erase(pixels.shmid);
            sharing_ = false;
            return false;
        }
    }
    const int x = layout_.innerLeft(), y = layout_.innerTop();
    const int w = std::min({picture.width(), layout_.innerWidth(), surface_->w - x});
    const int h = std::min({picture.height(), layout_.innerHeight(), surface_->h - y});
    if (w > 0 && h > 0)
        XShmPutImage(s.display, s.window, s.gc, segment->image, 0, 0, x, y,
                     static_cast<unsigned>(w), static_cast<unsigned>(h), False);
    // Wait until the server has drawn it: the frame is on screen when the pass goes on, and
    // fast paces cannot heap up drawings that the screen would show long after.
    XSync(s.display, False);
    return true;
}

void SdlWindowSystem::show(const Picture& picture) {
    // The same picture again (a stopped sequence sets it every pass): the screen has it.
    if (picture_ == &picture) return;
    picture_ = &picture;
    if (putShared(picture)) return;
    drawPicture();
    SDL_Rect r{layout_.innerLeft(), layout_.innerTop(), layout_.innerWidth(),
               layout_.innerHeight()};
    r.w = std::min(r.w, surface_->w - r.x);
    r.h = std::min(r.h, surface_->h - r.y);
    SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

void SdlWindowSystem::hide() {
    SDL_HideWindow(window_);
}

void SdlWindowSystem::wait() {
    SDL_WaitEvent(nullptr);
}

bool SdlWindowSystem::inInnerArea(int x, int y) const {
    return x >= layout_.innerLeft() && x < layout_.innerLeft() + layout_.innerWidth() &&
           y >= layout_.innerTop() && y < layout_.innerTop() + layout_.innerHeight();
}

void SdlWindowSystem::pump(std::vector<Event>& events) {
    SDL_PumpEvents();
    SDL_Event e;
    // Only what the pump above queued: SDL adds nothing more until the next pump.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        switch (e.type) {
            case SDL_SYSWMEVENT: {
                // SDL stamps events when it pumps them; the X server stamps each press
                // when it happens, which is what a double-click is judged by.
                const XEvent& x = e.syswm.msg->msg.x11.event;
                if (x.type == ButtonPress && x.xbutton.button == Button1) {
                    serverTime_ = static_cast<std::uint32_t>(x.xbutton.time);
                    haveServerTime_ = true;
                }
                break;
            }
            case SDL_KEYDOWN: {
                textBlocked_ = (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
                const int code = controlCode(e.key.keysym);
                if (code >= 0) events.push_back(Event::character(static_cast<std::int16_t>(code)));
                break;
            }
            case SDL_TEXTINPUT:
                if (!textBlocked_) appendText(e.text.text, events);
                break;
            case SDL_MOUSEMOTION: {
                // Over the inner area, or anywhere while a held button keeps the pointer.
                if (!inInnerArea(e.motion.x, e.motion.y) && e.motion.state == 0) break;
                Event move =
                    Event::move(e.motion.x - layout_.innerLeft(), e.motion.y - layout_.innerTop());
                move.button = buttons(e.motion.state);
                move.shift = shiftState();
                events.push_back(move);
                break;
            }
            case SDL_MOUSEBUTTONDOWN: {
                if (e.button.button != SDL_BUTTON_LEFT) break;
                const std::uint32_t time = haveServerTime_ ? serverTime_ : e.button.timestamp;
                haveServerTime_ = false;
                pressInside_ = inInnerArea(e.button.x, e.button.y);
                if (!pressInside_) {
                    firstClick_ = false;
                    break;
                }
                const bool doubled = firstClick_ && time - pressTime_ <= kDoubleClickMs &&
                                     std::abs(e.button.x - pressX_) <= kDoubleClickSlack &&
                                     std::abs(e.button.y - pressY_) <= kDoubleClickSlack;
                if (doubled) {
                    events.push_back(Event::dblClick());
                    firstClick_ = false;  // a third press is a plain click again
                    releaseIsClick_ = false;
                } else {
                    firstClick_ = true;
                    pressTime_ = time;
                    pressX_ = e.button.x;
                    pressY_ = e.button.y;
                    releaseIsClick_ = true;
                }
                break;
            }
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && pressInside_ && releaseIsClick_)
                    events.push_back(Event::click());
                if (e.button.button == SDL_BUTTON_LEFT) releaseIsClick_ = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    drawSurface();
                    SDL_UpdateWindowSurface(window_);
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    events.push_back(Event::close());
                }
                break;
            case SDL_QUIT:
                events.push_back(Event::close());
                break;
            default:
                break;
        }
    }
}

}  // namespace rt
