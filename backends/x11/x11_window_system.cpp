/*
 * Runs the runtime's window on X11: open connects to the display with error handlers that end the
 * program, picks a visual the decoder can write into, creates a fixed-size window centred on the
 * screen, and draws a sunken surface that the current picture is put into through the
 * PictureStore. State owns every X resource, and its destructor frees them with the display closed
 * last. Incoming X events are dispatched by type through a table of State member functions, each
 * appending runtime events. open must run before show, hide, pump or wait, and a shown picture
 * must outlive its showing, since State keeps only a pointer to it and puts it again on each
 * expose.
 */
#include "backends/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "backends/x11/clicks.h"
#include "backends/x11/keyboard.h"
#include "backends/x11/keys.h"
#include "backends/x11/picture_store.h"
#include "runtime/errors.h"

namespace rt {
namespace {

// The sunken border of the picture surface and its background, 0xRRGGBB.
constexpr std::uint32_t kShadow = 0xA0A0A0, kDarkShadow = 0x696969;
constexpr std::uint32_t kHighlight = 0xFFFFFF, kLight = 0xE3E3E3;
constexpr std::uint32_t kBackground = 0xF0F0F0;

// What the window takes from the X server, besides what the input method needs.
constexpr long kEventMask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | FocusChangeMask | StructureNotifyMask;

// The name of the display, for the line that tells it went away.
std::string displayName;

[[noreturn]] void noWindow(const std::string& why) {
    fatal("cannot open a window: " + why);
}

// Why no display could be opened, as plainly as can be told.
[[noreturn]] void noDisplay() {
    // The socket probe tells a shortage of descriptors or memory, where no connection could be
    // made at all, apart from a display that simply did not answer.
    const char* name = std::getenv("DISPLAY");
    if (!name) noWindow("no display (DISPLAY is not set)");
    if (!*name) noWindow("no display (DISPLAY is empty)");
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM))
        noWindow(std::string("no connection to the display '") + name + "' can be made (" +
                 std::strerror(errno) + ")");
    // The probe only tests whether a socket can be made; it is closed at once.
    if (probe >= 0) close(probe);
    noWindow(std::string("no display at '") + name + "'");
}

// Xlib calls this when the connection breaks; the program ends with the display name saved by
// open.
int onConnectionLost(Display*) {
    fatal("lost the display '" + displayName + "' (the X server closed the connection)");
}

// Any protocol error ends the program; the zeroed, size-bounded buffer keeps the error text
// terminated, and the request is shown as major.minor.
int onRefused(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    fatal("the X server refused a request: " + std::string(text) + " (request " +
          std::to_string(error->request_code) + "." + std::to_string(error->minor_code) + ")");
}

const char* className(int c_class) {
    switch (c_class) {
        case StaticGray:
            return "StaticGray";
        case GrayScale:
            return "GrayScale";
        case StaticColor:
            return "StaticColor";
        case PseudoColor:
            return "PseudoColor";
        case TrueColor:
            return "TrueColor";
        case DirectColor:
            return "DirectColor";
        default:
            return "unknown";
    }
}

// The default visual if the pictures can be decoded into it, else the best such visual of
// the screen; ends the program where there is none.
x11::VisualFormat chooseVisual(Display* display, int screen) {
    // The default visual is taken when formatOf accepts it; otherwise every usable TrueColor
    // visual is scanned, so the first usable one is kept unless a usable 24-bit one appears, and
    // the last such 24-bit visual wins.
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (auto format = x11::formatOf(display, visual, depth)) return {visual, depth, *format};
    XVisualInfo want{};
    want.screen = screen;
    want.c_class = TrueColor;
    int count = 0;
    XVisualInfo* list = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &want, &count);
    std::optional<x11::VisualFormat> best;
    for (int i = 0; i < count; ++i) {
        const auto format = x11::formatOf(display, list[i].visual, list[i].depth);
        if (format && (!best || list[i].depth == 24))
            best = {list[i].visual, list[i].depth, *format};
    }
    // XGetVisualInfo returns null when no visual matches, so the list is freed only when there is
    // one.
    if (list) XFree(list);
    // The message names the default visual's depth and class, since none of the scanned visuals
    // was usable either.
    if (!best)
        noWindow("the display '" + displayName + "' shows " + std::to_string(depth) + "-bit " +
                 className(visual->c_class) +
                 " pictures only, and these need 16, 24 or 32-bit TrueColor");
    return *best;
}

// The visual's pixel of a colour 0xRRGGBB.
unsigned long pixelOf(const Visual* visual, std::uint32_t rgb) {
    // Scales an 8-bit channel to the width of the mask, rounded: for the 5-6-5 red mask 0xF800,
    // shift is 11 and top 31, so 240 gives (240*31+127)/255 = 29, then 29 << 11; an 8-bit mask
    // leaves the value unchanged.
    const auto channel = [](unsigned long mask, std::uint32_t value) {
        const int shift = std::countr_zero(mask);
        const unsigned long top = mask >> shift;
        return ((value * top + 127) / 255) << shift;
    };
    return channel(visual->red_mask, (rgb >> 16) & 0xFF) |
           channel(visual->green_mask, (rgb >> 8) & 0xFF) | channel(visual->blue_mask, rgb & 0xFF);
}

// Button bits for the runtime: left is 1, right (Button3) is 2, middle (Button2) is 4.
std::int16_t buttonsOf(unsigned state) {
    std::int16_t b = 0;
    if (state & Button1Mask) b |= 1;
    if (state & Button3Mask) b |= 2;
    if (state & Button2Mask) b |= 4;
    return b;
}

}  // namespace

struct X11WindowSystem::State {
    Display* display = nullptr;
    x11::VisualFormat visual;
    Colormap colormap = 0;
    // Only a colormap created here is freed; the default colormap belongs to the screen.
    bool ownColormap = false;
    Window window = 0;
    GC gc = nullptr;
    WindowLayout layout;
    Atom wmProtocols = 0, wmDeleteWindow = 0;
    std::unique_ptr<x11::PictureStore> store;
    x11::Keyboard keyboard;
    x11::Clicks clicks;
    // Not owned: put again on every complete expose, so it must stay valid while shown.
    const Picture* shown = nullptr;

    // With no display, open never succeeded and nothing was made; otherwise the keyboard, GC and
    // window go first, because each needs the display that is closed last.
    ~State() {
        if (!display) return;
        keyboard.close();
        if (gc) XFreeGC(display, gc);
        if (window) XDestroyWindow(display, window);
        if (ownColormap) XFreeColormap(display, colormap);
        XCloseDisplay(display);
    }

    void createWindow();
    void setProperties(int x, int y);
    void drawSurface();
    void putPicture();
    // Half-open bounds: the pixel at innerLeft() + innerWidth() is already outside.
    bool inInnerArea(int x, int y) const {
        return x >= layout.innerLeft() && x < layout.innerLeft() + layout.innerWidth() &&
               y >= layout.innerTop() && y < layout.innerTop() + layout.innerHeight();
    }
    // Modifier bits for the runtime: shift 1, control 2, alt 4, with the alt mask read from the
    // keyboard's modifier mapping.
    std::int16_t shiftOf(unsigned state) const {
        std::int16_t s = 0;
        if (state & ShiftMask) s |= 1;
        if (state & ControlMask) s |= 2;
        if (state & keyboard.altMask()) s |= 4;
        return s;
    }

    // One function per kind of event: each appends the runtime's events, if any.
    void onKeyPress(XEvent& e, std::vector<Event>& events) { keyboard.press(e.xkey, events); }
    void onButtonPress(XEvent& e, std::vector<Event>& events) {
        const XButtonEvent& b = e.xbutton;
        if (b.button != Button1) return;  // only the left button clicks
        // Clicks get window coordinates and whether the press fell in the inner area; every left
        // release is passed on, wherever it happens.
        clicks.press(static_cast<std::uint32_t>(b.time), b.x, b.y, inInnerArea(b.x, b.y), events);
    }
    void onButtonRelease(XEvent& e, std::vector<Event>& events) {
        if (e.xbutton.button == Button1) clicks.release(events);
    }
    void onMotion(XEvent& e, std::vector<Event>& events) {
        // Over the inner area, or anywhere while a held button keeps the pointer.
        const XMotionEvent& m = e.xmotion;
        const std::int16_t buttons = buttonsOf(m.state);
        // With a button held, moves are reported outside the inner area too, so their coordinates
        // can be negative or beyond its size.
        if (!buttons && !inInnerArea(m.x, m.y)) return;
        Event move = Event::move(m.x - layout.innerLeft(), m.y - layout.innerTop());
        move.button = buttons;
        move.shift = shiftOf(m.state);
        events.push_back(move);
    }
    void onExpose(XEvent& e, std::vector<Event>&) {
        // Only the last expose of a series redraws, so the whole surface is drawn once per series.
        if (e.xexpose.count == 0) drawSurface();
    }
    void onFocusIn(XEvent&, std::vector<Event>&) { keyboard.focus(true); }
    void onFocusOut(XEvent&, std::vector<Event>&) { keyboard.focus(false); }
    void onClientMessage(XEvent& e, std::vector<Event>& events) {
        const XClientMessageEvent& m = e.xclient;
        // Only the WM_DELETE_WINDOW protocol becomes a close event; other client messages are
        // ignored.
        if (m.message_type == wmProtocols && m.format == 32 &&
            static_cast<Atom>(m.data.l[0]) == wmDeleteWindow)
            events.push_back(Event::close());
    }
    void onMapping(XEvent& e, std::vector<Event>&) {
        // Xlib's key tables are refreshed for every mapping change, while the modifiers are reread
        // only when the keyboard or modifier mapping changed and the keyboard is open.
        XRefreshKeyboardMapping(&e.xmapping);
        if (e.xmapping.request != MappingPointer && keyboard.opened()) keyboard.readModifiers();
    }
    void onDestroyed(XEvent& e, std::vector<Event>&) {
        if (e.xdestroywindow.window == window)
            fatal("lost the window: another program destroyed it");
    }
};

namespace {

using Handler = void (X11WindowSystem::State::*)(XEvent&, std::vector<Event>&);

// Built at compile time; types without a handler stay null and pump skips them.
constexpr std::array<Handler, LASTEvent> kHandlers = [] {
    using S = X11WindowSystem::State;
    std::array<Handler, LASTEvent> table{};
    table[KeyPress] = &S::onKeyPress;
    table[ButtonPress] = &S::onButtonPress;
    table[ButtonRelease] = &S::onButtonRelease;
    table[MotionNotify] = &S::onMotion;
    table[Expose] = &S::onExpose;
    table[FocusIn] = &S::onFocusIn;
    table[FocusOut] = &S::onFocusOut;
    table[ClientMessage] = &S::onClientMessage;
    table[MappingNotify] = &S::onMapping;
    table[DestroyNotify] = &S::onDestroyed;
    return table;
}();

}  // namespace

void X11WindowSystem::State::createWindow() {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    // A window with another visual than its parent needs a colormap of that visual, and an
    // explicit border pixel, or the server refuses to create it.
    if (visual.visual == DefaultVisual(display, screen)) {
        colormap = DefaultColormap(display, screen);
    } else {
        colormap = XCreateColormap(display, root, visual.visual, AllocNone);
        ownColormap = true;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixelOf(visual.visual, kBackground);
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    attributes.event_mask = kEventMask;
    attributes.bit_gravity = NorthWestGravity;  // a forced resize keeps what is drawn
    // In the middle of the screen.
    const int x = std::max(0, (DisplayWidth(display, screen) - layout.clientWidth) / 2);
    const int y = std::max(0, (DisplayHeight(display, screen) - layout.clientHeight) / 2);
    window = XCreateWindow(
        display, root, x, y, static_cast<unsigned>(layout.clientWidth),
        static_cast<unsigned>(layout.clientHeight), 0, visual.depth, InputOutput, visual.visual,
        CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWBitGravity, &attributes);
    setProperties(x, y);
    // With graphics exposures off, drawing with this GC produces no GraphicsExpose or NoExpose
    // events.
    gc = XCreateGC(display, window, 0, nullptr);
    XSetGraphicsExposures(display, gc, False);
}

void X11WindowSystem::State::setProperties(int x, int y) {
    char* names[] = {const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW"),
                     const_cast<char*>("_NET_WM_NAME"), const_cast<char*>("UTF8_STRING"),
                     const_cast<char*>("_NET_WM_PID")};
    Atom atoms[5] = {};
    // One round trip for all five atoms; the indices used below follow the order of names.
    XInternAtoms(display, names, 5, False, atoms);
    wmProtocols = atoms[0];
    wmDeleteWindow = atoms[1];

    // A client area of a fixed size, placed in the middle of the screen.
    XSizeHints size{};
    // Equal minimum, maximum and base sizes ask the window manager for a window that cannot be
    // resized.
    size.flags = PPosition | PSize | PMinSize | PMaxSize | PBaseSize;
    size.x = x;
    size.y = y;
    size.width = size.min_width = size.max_width = size.base_width = layout.clientWidth;
    size.height = size.min_height = size.max_height = size.base_height = layout.clientHeight;
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XClassHint kind{const_cast<char*>("kavro"), const_cast<char*>("Kavro")};
    // The caption: single-byte text in WM_NAME, and as UTF-8 in _NET_WM_NAME.
    std::string caption = layout.caption;
    // The caption is copied because XTextProperty takes a mutable pointer; it is sent as
    // XA_STRING, single-byte text.
    XTextProperty name{reinterpret_cast<unsigned char*>(caption.data()), XA_STRING, 8,
                       caption.size()};
    XSetWMProperties(display, window, &name, &name, nullptr, 0, &size, &hints, &kind);
    const std::string utf8Caption = x11::utf8FromLatin1(caption);
    XChangeProperty(display, window, atoms[2], atoms[3], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8Caption.data()),
                    static_cast<int>(utf8Caption.size()));
    // Format-32 properties are passed to Xlib as arrays of long even where long has 64 bits, hence
    // a long here and the Atom below.
    const long pid = getpid();
    XChangeProperty(display, window, atoms[4], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(display, window, wmProtocols, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&wmDeleteWindow), 1);
}

void X11WindowSystem::State::drawSurface() {
    const int l = layout.surfaceLeft, t = layout.surfaceTop;
    const int w = layout.surfaceWidth, h = layout.surfaceHeight;
    const auto fill = [&](int x, int y, int fw, int fh, std::uint32_t rgb) {
        XSetForeground(display, gc, pixelOf(visual.visual, rgb));
        XFillRectangle(display, window, gc, x, y, static_cast<unsigned>(fw),
                       static_cast<unsigned>(fh));
    };
    // The window's background is the surface's; the server fills it in.
    if (layout.border >= 2) {
        fill(l, t, w, 1, kShadow);  // outer edge: shadow above and left,
        fill(l, t, 1, h, kShadow);
        fill(l, t + h - 1, w, 1, kHighlight);  // highlight below and right
        fill(l + w - 1, t, 1, h, kHighlight);
        fill(l + 1, t + 1, w - 2, 1, kDarkShadow);  // inner edge
        fill(l + 1, t + 1, 1, h - 2, kDarkShadow);
        fill(l + 1, t + h - 2, w - 2, 1, kLight);
        fill(l + w - 2, t + 1, 1, h - 2, kLight);
    }
    // The picture goes in after the bevel, over the inner area.
    putPicture();
}

void X11WindowSystem::State::putPicture() {
    if (!shown) return;
    // A picture larger than the inner area is cropped at its right and bottom; its top-left corner
    // always shows.
    const int w = std::min(shown->width(), layout.innerWidth());
    const int h = std::min(shown->height(), layout.innerHeight());
    if (w <= 0 || h <= 0) return;
    store->put(window, gc, *shown, layout.innerLeft(), layout.innerTop(), static_cast<unsigned>(w),
               static_cast<unsigned>(h));
}

X11WindowSystem::X11WindowSystem() : s_(std::make_unique<State>()) {}

X11WindowSystem::~X11WindowSystem() = default;

void X11WindowSystem::open(const WindowLayout& layout) {
    XSetIOErrorHandler(onConnectionLost);
    XSetErrorHandler(onRefused);
    State& s = *s_;
    s.layout = layout;
    // The handlers are set before connecting, so failures during start-up also end in one clear
    // line.
    s.display = XOpenDisplay(nullptr);
    if (!s.display) noDisplay();
    displayName = DisplayString(s.display);
    s.visual = chooseVisual(s.display, DefaultScreen(s.display));
    // The store exists before the window; until open, allocatePictures falls back to the base
    // class.
    s.store = std::make_unique<x11::PictureStore>(s.display, s.visual);
    s.createWindow();
    XMapWindow(s.display, s.window);
    s.drawSurface();
    XFlush(s.display);
}

PixelBuffer X11WindowSystem::allocatePixels(int width, int height) {
    // allocatePictures returns count buffers, so the vector of one has a front.
    return allocatePictures(1, width, height).front();
}

std::vector<PixelBuffer> X11WindowSystem::allocatePictures(int count, int width, int height) {
    if (s_->store) return s_->store->allocate(count, width, height);
    return WindowSystem::allocatePictures(count, width, height);
}

void X11WindowSystem::show(const Picture& picture) {
    State& s = *s_;
    // The same picture again (a stopped sequence sets it every pass): the screen has it.
    if (s.shown == &picture) return;
    s.shown = &picture;
    s.putPicture();
    // Wait until the server has drawn it: the frame is on screen when the pass goes on, and
    // fast paces cannot heap up drawings that the screen would show long after.
    XSync(s.display, False);
}

void X11WindowSystem::hide() {
    XUnmapWindow(s_->display, s_->window);
    XSync(s_->display, False);
}

void X11WindowSystem::pump(std::vector<Event>& events) {
    State& s = *s_;
    // The count is read once, so only the events already queued are handled and later ones wait
    // for the next pump.
    for (int waiting = XPending(s.display); waiting > 0; --waiting) {
        XEvent e;
        XNextEvent(s.display, &e);
        // In a UTF-8 locale the input method reads a compose table of thousands of lines,
        // some 10 ms: it is opened for the first key, not while the window starts.
        if (e.type == KeyPress && !s.keyboard.opened())
            s.keyboard.open(s.display, s.window, kEventMask);
        // With None, the event's own window is used to find the input method that may take it.
        if (XFilterEvent(&e, None)) continue;  // taken by the input method
        // Types at or above LASTEvent, such as extension events, are dropped without a handler.
        if (e.type >= 0 && e.type < LASTEvent && kHandlers[e.type])
            (s.*kHandlers[e.type])(e, events);
    }
}

void X11WindowSystem::wait() {
    XEvent e;
    // Blocks until an event is queued, without taking it, so the next pump handles it.
    XPeekEvent(s_->display, &e);
}

}  // namespace rt
