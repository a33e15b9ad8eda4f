// Windows built from a stored definition, their controls, the message pump and the start.
//
// A program's window derives from Form and overrides the events it handles. The
// runtime's start builds the window from the stored definition (every control, every
// picture object), shows it, raises Activate once and never returns; after that the
// window's events reach it only inside a pass of the message pump, DoEvents().
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/formdef.h"
#include "runtime/picture.h"
#include "runtime/window_system.h"

namespace rt {

class Form;

class Control {
public:
    const std::string& name() const { return name_; }
    formdef::Kind kind() const { return kind_; }

    // An image holder's picture; empty for other controls.
    const PictureRef& picture() const { return picture_; }

    // Picture surface: shows `picture` in the inner area in place of the one on show.
    // Returns a result code: 0, or negative when this is no picture surface or there
    // is no picture.
    std::int32_t putPicture(const PictureRef& picture);

    // Picture surface: the picture on show, empty before the first.
    const PictureRef& shown() const { return picture_; }

private:
    friend class Form;
    friend void build(Form&, std::span<const std::uint8_t>, WindowSystem&);
    Form* form_ = nullptr;
    std::string name_;
    formdef::Kind kind_ = formdef::Kind::ImageHolder;
    PictureRef picture_;
};

// The cast of a control to the picture interface: an image holder's picture. Raises a
// type mismatch when the control carries none.
PictureRef castToPicture(const Control& control);

class Form {
public:
    Form() = default;
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // The getter of a control, by name. Raises an error if the window has none.
    Control& control(std::string_view name);

    // The window method the end sequence calls: hides the window; returns a result code.
    std::int32_t Hide();

    const WindowLayout& layout() const { return layout_; }

    // The window's events; a window overrides those it handles. Pointer positions are in
    // the picture surface's coordinate scale.
    virtual void Activate() {}
    virtual void Click(Control&) {}
    virtual void DblClick(Control&) {}
    virtual void KeyPress(Control&, std::int16_t& /*KeyAscii*/) {}
    virtual void MouseMove(Control&, std::int16_t& /*Button*/, std::int16_t& /*Shift*/,
                           float& /*X*/, float& /*Y*/) {}

private:
    friend class Control;
    friend void build(Form&, std::span<const std::uint8_t>, WindowSystem&);
    friend void DoEvents();

    void pumpOnce();
    void shown(const Control& surface);

    WindowSystem* system_ = nullptr;
    WindowLayout layout_;
    formdef::Scale scale_;
    std::vector<std::unique_ptr<Control>> controls_;
    Control* surface_ = nullptr;
    DecodePool pool_;
    std::vector<Event> events_;
};

// Builds `form` from the stored definition and opens its window through `system`.
// A damaged definition ends the program with an error that names the record and the fault.
void build(Form& form, std::span<const std::uint8_t> definition, WindowSystem& system);

// The start: builds and shows the window, raises Activate once, then pumps for ever.
[[noreturn]] void start(Form& form, std::span<const std::uint8_t> definition, WindowSystem& system);

// One pass of the message pump: every event waiting now goes to its handler.
void DoEvents();

}  // namespace rt
