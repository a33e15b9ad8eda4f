// Windows built from a stored definition: layout, controls, events and damaged blocks.
#include "runtime/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/formdef.h"
#include "tests/support/scripted_window_system.h"
#include "tests/support/throwing_exit.h"
#include "tests/support/tiny_frames.h"
#include "tools/kavro_form.h"

namespace rt_test {
namespace {

// A window that records which of its events reached it.
class Recorder : public rt::Form {
public:
    // Events are logged in arrival order; KeyPress adds the key code, so '.' is logged as 46.
    std::vector<std::string> log;
    void Click(rt::Control& c) override { log.push_back("Click " + c.name()); }
    void DblClick(rt::Control& c) override { log.push_back("DblClick " + c.name()); }
    void KeyPress(rt::Control& c, std::int16_t& key) override {
        log.push_back("KeyPress " + c.name() + " " + std::to_string(key));
    }
    // Only x and y are kept; the two int16_t arguments are ignored.
    void MouseMove(rt::Control& c, std::int16_t&, std::int16_t&, float& x, float& y) override {
        log.push_back("MouseMove " + c.name());
        xs.push_back(x);
        ys.push_back(y);
    }
    std::vector<float> xs, ys;
};

class FormTest : public ::testing::Test {
protected:
    ThrowingExitGuard guard;
    ScriptedWindowSystem system;
    Recorder form;
    // Every test's system ends the program in pass 101, so a pump loop that keeps going throws
    // Stopped instead of hanging the test.
    void SetUp() override { system.stopAfter(100); }
};

TEST_F(FormTest, BuildsTheWindowFromItsDefinition) {
    rt::build(form, tinyKavroDefinition(), system);
    ASSERT_TRUE(system.opened());
    const rt::WindowLayout& layout = system.layout();
    EXPECT_EQ(layout.caption,
              "    Kavro opposed-piston single-crankshaft single-cylinder full-balanced "
              "built-in-scavenging-pump air-cooled        Use . , / mouse    ESC to Quit");
    EXPECT_EQ(layout.caption.size(), 146u);
    // These match the stored 12060 x 9045 window and the 11520-high surface, each divided by 15.
    // The surface (768) is taller than the client area (603).
    EXPECT_EQ(layout.clientWidth, 804);
    EXPECT_EQ(layout.clientHeight, 603);
    EXPECT_EQ(layout.surfaceLeft, 0);
    EXPECT_EQ(layout.surfaceTop, 0);
    EXPECT_EQ(layout.surfaceWidth, 804);
    EXPECT_EQ(layout.surfaceHeight, 768);
    // The inner area is 4 pixels smaller than the surface in each direction: 804 - 4 and 768 - 4.
    EXPECT_EQ(layout.innerWidth(), 800);
    EXPECT_EQ(layout.innerHeight(), 764);
    EXPECT_EQ(form.control("Picture1").kind(), rt::formdef::Kind::PictureSurface);
    EXPECT_EQ(form.control("Picture1").shown(), nullptr);  // no picture until one is set
    for (int i = 1; i <= 26; ++i) {
        const rt::Control& holder = form.control("Image" + std::to_string(i));
        EXPECT_EQ(holder.kind(), rt::formdef::Kind::ImageHolder);
        // Holders get their pictures at build time; only the surface starts out empty.
        ASSERT_NE(holder.picture(), nullptr) << i;
        EXPECT_EQ(holder.picture()->width(), 16);
    }
    // Building opens the window but shows nothing.
    EXPECT_TRUE(system.shown().empty());
}

TEST_F(FormTest, PointerPositionsInTheSurfaceScale) {
    rt::build(form, tinyKavroDefinition(), system);
    // Pixels map linearly to the surface's scale, where the 800 x 764 inner area spans
    // 14.882816... by 29.84375. So x = px * 14.882816 / 800, and (400, 382) lands at half of each.
    // Negative pixels give negative positions.
    const struct {
        int px, py;
        float x, y;
    } rows[] = {
        {0, 0, 0.0f, 0.0f},
        {800, 764, 14.882816314697265625f, 29.84375f},  // the inner area's far corner
        {400, 382, 14.882816314697265625f / 2, 29.84375f / 2},
        {799, 599, static_cast<float>(799 * 14.882816314697265625 / 800),
         static_cast<float>(599 * 29.84375 / 764)},
        {-8, -2, static_cast<float>(-8 * 14.882816314697265625 / 800),
         static_cast<float>(-2 * 29.84375 / 764)},
    };
    // All five moves are queued for pass 1, so one DoEvents delivers them in order.
    for (const auto& row : rows) system.at(1, rt::Event::move(row.px, row.py));
    rt::DoEvents();
    ASSERT_EQ(form.xs.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(form.xs[i], rows[i].x);
        EXPECT_EQ(form.ys[i], rows[i].y);
    }
    // 799 * 14.8828 / 800 is about 14.864, and 599 * 29.84375 / 764 is about 23.40. The window
    // shows only part of the surface's height.
    EXPECT_NEAR(form.xs[3], 14.864, 0.001);  // the last column
    EXPECT_NEAR(form.ys[3], 23.4, 0.1);      // the last row the window shows
}

TEST_F(FormTest, EventsReachThePictureSurfaceInOrderOnePassAtATime) {
    rt::build(form, tinyKavroDefinition(), system);
    // Pass 1 carries two events and pass 2 carries one. Each DoEvents makes one pump pass, so the
    // double click only arrives with the second call.
    system.at(1, rt::Event::character('.'));
    system.at(1, rt::Event::click());
    system.at(2, rt::Event::dblClick());
    rt::DoEvents();
    EXPECT_EQ(form.log, (std::vector<std::string>{"KeyPress Picture1 46", "Click Picture1"}));
    rt::DoEvents();
    EXPECT_EQ(form.log.back(), "DblClick Picture1");
}

TEST_F(FormTest, TheCloseCommandEndsWithNoHandler) {
    rt::build(form, tinyKavroDefinition(), system);
    // The close command ends with status 0 before any handler runs, so the log stays empty.
    system.at(1, rt::Event::close());
    const auto stopped = stopOf([] { rt::DoEvents(); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 0);
    EXPECT_TRUE(form.log.empty());
}

TEST_F(FormTest, PicturesAndTheirSurface) {
    rt::build(form, tinyKavroDefinition(), system);
    rt::Control& surface = form.control("Picture1");
    rt::Control& holder = form.control("Image3");
    // Casting a holder gives the same picture the holder returns.
    const rt::PictureRef picture = rt::castToPicture(holder);
    EXPECT_EQ(picture, holder.picture());
    // A negative result means refused: a holder cannot show, and a null picture is not put on the
    // surface.
    EXPECT_LT(holder.putPicture(picture), 0);  // a holder shows nothing
    EXPECT_LT(surface.putPicture(nullptr), 0);
    // Success returns 0 and reaches the window system as one show of that same Picture object.
    EXPECT_EQ(surface.putPicture(picture), 0);
    ASSERT_EQ(system.shown().size(), 1u);
    EXPECT_EQ(system.shown()[0].picture, picture.get());
    // Casting the surface is a type mismatch, even right after a picture was put on it.
    const auto stopped = stopOf([&] { rt::castToPicture(surface); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->message, "Run-time error '13': Type mismatch");
}

// A damaged block ends the program with one line that names the record and the fault.
TEST_F(FormTest, DamagedBlocks) {
    const std::vector<std::uint8_t> good = tinyKavroDefinition();
    // Rebuilds the definition with frame `index` replaced and the other 25 valid. Image names are
    // 1-based, so index 4 is Image5.
    auto withFrame = [&](int index, std::vector<std::uint8_t> jpeg) {
        std::vector<std::vector<std::uint8_t>> frames;
        for (int i = 0; i < 26; ++i)
            frames.push_back(i == index ? jpeg : tinyJpeg(10, 20, static_cast<std::uint8_t>(i)));
        return rt::formdef::write(kavro::kavroDefinition(frames));
    };
    // 300 bytes of 0x55 carry no JPEG markers at all.
    std::vector<std::uint8_t> notJpeg(300, 0x55);
    std::vector<std::uint8_t> truncated = tinyJpeg(1, 2, 3);
    truncated.resize(truncated.size() - 40);  // the header intact, the scan cut short
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] = 0x00;
    // The cut falls inside the records, so only the general prefix is checked.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 1000);

    const struct {
        const char* name;
        std::vector<std::uint8_t> block;
        const char* message;
    } rows[] = {
        {"bad header", badMagic, "kavro: stored window definition: header: "},
        {"cut short", cut, "kavro: stored window definition: "},
        {"no JPEG at all", withFrame(4, notJpeg),
         "kavro: stored window definition: Image5: picture does not decode: "},
        {"scan cut short", withFrame(6, truncated),
         "kavro: stored window definition: Image7: picture does not decode: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedWindowSystem fresh;
        Recorder recorder;
        // A fresh system and recorder for each row, so a build that stopped part way leaves
        // nothing behind for the next row.
        const auto stopped = stopOf([&] {
            rt::build(recorder, row.block, fresh);
            // Every picture is decoded once it is needed: show each in turn.
            for (int i = 1; i <= 26; ++i)
                recorder.control("Image" + std::to_string(i)).picture()->pixels();
        });
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->status, 2);
        // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the part that
        // follows gives the detail.
        EXPECT_EQ(stopped->message.rfind(row.message, 0), 0u) << stopped->message;
        // The whole fault must be on a single line.
        EXPECT_EQ(stopped->message.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace rt_test
