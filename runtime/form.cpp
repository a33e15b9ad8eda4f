/*
 * Builds the process's one window from the stored definition and runs it. build walks the control
 * tree in stored order and makes one Control per record. It keeps the single picture surface and
 * its scale, makes each image's picture with pixels from the window system, and then opens the
 * window. start builds, activates and then loops on wait and DoEvents. Putting a picture on the
 * surface shows it, and the first show starts the pool on every image holder's picture. pumpOnce
 * collects events and calls the surface's handlers, and DoEvents reaches it through the form that
 * build recorded.
 */
#include "runtime/form.h"

#include <malloc.h>

#include <new>
#include <stdexcept>

#include "runtime/errors.h"

namespace rt {
namespace {

// Pixel sizes are twips divided by this and truncated: a width of 9000 twips gives 600 pixels.
constexpr int kTwipsPerPixel = 15;
constexpr int kSurfaceBorder = 2;  // a sunken border, two pixels on each side
constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057u);

// The one window of the process, as the runtime's start has built it.
Form* current = nullptr;

[[noreturn]] void damaged(const std::string& what) {
    fatal("stored window definition: " + what);
}

}  // namespace

std::int32_t Control::putPicture(const PictureRef& picture) {
    // A control that is not the picture surface, or a null picture, gets this negative code and
    // nothing changes.
    if (kind_ != formdef::Kind::PictureSurface || !picture) return kInvalidArgument;
    picture_ = picture;
    form_->shown(*this);
    return 0;
}

PictureRef castToPicture(const Control& control) {
    // Only an image holder that has a picture passes; anything else is a type mismatch.
    if (control.kind() != formdef::Kind::ImageHolder || !control.picture())
        raise(Error::TypeMismatch);
    return control.picture();
}

Form::~Form() {
    // The global is cleared only when it still names this form.
    if (current == this) current = nullptr;
}

Control& Form::control(std::string_view name) {
    for (auto& c : controls_)
        if (c->name_ == name) return *c;
    fatal("the window has no control named " + std::string(name));
}

std::int32_t Form::Hide() {
    system_->hide();
    return 0;
}

void Form::shown(const Control& surface) {
    system_->show(*surface.picture_);
    // The pool starts only once, so later shows only draw.
    if (!pool_.started()) {
        // The first picture is on screen: decode all the others now, in the background.
        std::vector<PictureRef> pictures;
        for (const auto& c : controls_)
            if (c->kind_ == formdef::Kind::ImageHolder && c->picture_)
                pictures.push_back(c->picture_);
        // The pool gets its pixel memory for all pictures in one request to the window system.
        pool_.start(std::move(pictures), [this](int count, int width, int height) {
            return system_->allocatePictures(count, width, height);
        });
    }
}

void Form::pumpOnce() {
    // The member vector is moved out, cleared, refilled and moved back at the end, so its capacity
    // carries over from pass to pass.
    std::vector<Event> events = std::move(events_);
    events.clear();
    system_->pump(events);
    pool_.check();
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::Kind::Char: {
                std::int16_t code = e.code;
                KeyPress(*surface_, code);
                break;
            }
            case Event::Kind::MouseMove: {
                std::int16_t button = e.button;
                std::int16_t shift = e.shift;
                // Maps a window pixel into the surface's scale. With left 0, width 1000 and an
                // inner width of 500, x 250 becomes 0 + 250 * 1000 / 500 = 500.
                auto x = static_cast<float>(scale_.left + static_cast<double>(e.x) * scale_.width /
                                                              layout_.innerWidth());
                auto y = static_cast<float>(scale_.top + static_cast<double>(e.y) * scale_.height /
                                                             layout_.innerHeight());
                MouseMove(*surface_, button, shift, x, y);
                break;
            }
            case Event::Kind::Click:
                Click(*surface_);
                break;
            case Event::Kind::DblClick:
                DblClick(*surface_);
                break;
            case Event::Kind::Close:
                // End does not return, so any events after a Close are not handled.
                End();
        }
    }
    events_ = std::move(events);
}

void build(Form& form, std::span<const std::uint8_t> block, WindowSystem& system) {
    formdef::Definition def;
    try {
        def = formdef::read(block, formdef::Keep::DecodedOnly);
    } catch (const formdef::Damaged& e) {
        // A damaged definition becomes a fatal error with status 2.
        damaged(e.what());
    }

    WindowLayout& layout = form.layout_;
    layout.caption = def.window.caption;
    layout.clientWidth = def.window.rect.width / kTwipsPerPixel;
    layout.clientHeight = def.window.rect.height / kTwipsPerPixel;

    // Every control of the tree, in stored order; one picture surface takes the input.
    std::vector<const formdef::Record*> pending{&def.window};
    // The tree is walked depth-first with a stack. Children are pushed in reverse, so the first
    // child comes off first and the records are taken in stored order.
    while (!pending.empty()) {
        const formdef::Record* record = pending.back();
        pending.pop_back();
        for (auto it = record->children.rbegin(); it != record->children.rend(); ++it)
            pending.push_back(&*it);
        // The window record makes no control, but its children are still queued above.
        if (record->kind == formdef::Kind::Window) continue;

        auto control = std::make_unique<Control>();
        control->form_ = &form;
        control->name_ = record->name;
        control->kind_ = record->kind;
        if (record->kind == formdef::Kind::PictureSurface) {
            if (form.surface_) damaged(record->name + ": a second picture surface");
            form.surface_ = control.get();
            form.scale_ = record->scale;
            layout.surfaceLeft = record->rect.left / kTwipsPerPixel;
            layout.surfaceTop = record->rect.top / kTwipsPerPixel;
            layout.surfaceWidth = record->rect.width / kTwipsPerPixel;
            layout.surfaceHeight = record->rect.height / kTwipsPerPixel;
            layout.border = kSurfaceBorder;
            // The mouse mapping in pumpOnce divides by these inner sizes, so they must be
            // positive.
            if (layout.innerWidth() <= 0 || layout.innerHeight() <= 0)
                damaged(record->name + ": the picture surface has no inner area");
        } else if (!record->jpeg.empty()) {
            try {
                control->picture_ = std::make_shared<Picture>(
                    record->name, record->jpeg, [&system](int width, int height) {
                        return system.allocatePixels(width, height);
                    });
            } catch (const std::runtime_error& e) {
                // A picture that throws while it is made is reported as damage to the definition.
                damaged(record->name + ": picture does not decode: " + e.what());
            }
        }
        form.controls_.push_back(std::move(control));
    }
    if (!form.surface_) damaged(def.window.name + ": no picture surface");

    // The system and the global form are set only after the whole tree has been built, just before
    // the window opens.
    form.system_ = &system;
    current = &form;
    system.open(layout);
}

void start(Form& form, std::span<const std::uint8_t> definition, WindowSystem& system) {
    std::set_new_handler(outOfMemory);
    // The decoding threads allocate little; glibc would reserve 64 MB of address space for
    // each of them, enough to fail under a modest limit of it.
    mallopt(M_ARENA_MAX, 1);
    build(form, definition, system);
    form.Activate();
    // The loop has no exit of its own; the program ends through End, for instance on a Close
    // event, or through a runtime error.
    for (;;) {
        system.wait();
        DoEvents();
    }
}

void DoEvents() {
    // build must have run first, since it is what sets the current form.
    current->pumpOnce();
}

}  // namespace rt
