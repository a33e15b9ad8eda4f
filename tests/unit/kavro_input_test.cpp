// The handlers of the keys and the pointer, and the end.
#include <bit>
#include <cstring>

#include "tests/unit/kavro_fixture.h"

namespace rt_test {
namespace {

using ::testing::ElementsAre;

TEST_F(KavroTest, Keys) {
    build();
    const struct {
        int code;
        rt::Value n;  // what n holds after the key, from n = 7
    } rows[] = {
        {'-', I2(-1)}, {'+', I2(3)}, {',', I2(3)}, {'/', I2(-2)}, {'*', I2(2)}, {'.', I2(2)},
        {' ', I2(2)},  {'a', I2(7)}, {'Z', I2(7)}, {'5', I2(7)},  {'=', I2(7)}, {'_', I2(7)},
        {13, I2(7)},   {8, I2(7)},   {9, I2(7)},   {0, I2(7)},    {255, I2(7)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        window.n = 7;
        std::int16_t code = static_cast<std::int16_t>(row.code);
        window.Picture1_KeyPress(code);
        EXPECT_TRUE(rt::identical(window.n, row.n)) << rt::describe(window.n);
        EXPECT_EQ(code, row.code);  // handed back unchanged
    }
}

TEST_F(KavroTest, EscAndDoubleClickEnd) {
    for (const rt::Event& event : {rt::Event::character(27), rt::Event::dblClick()}) {
        ScriptedWindowSystem fresh;
        Kavro kavro;
        // A key and a click wait behind the end in the same pass: the end leaves them unread.
        fresh.at(kLoadingPasses + 2, event);
        fresh.at(kLoadingPasses + 2, rt::Event::character(','));
        fresh.at(kLoadingPasses + 2, rt::Event::click());
        fresh.stopAfter(kLoadingPasses + 10);
        const auto stopped = stopOf([&] { rt::start(kavro, block, fresh); });
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->status, 0);
        EXPECT_EQ(fresh.passes(), kLoadingPasses + 2);  // at once, in the pass that had it
        EXPECT_TRUE(fresh.hidden());
        EXPECT_TRUE(rt::identical(kavro.n, I2(1)));
        EXPECT_TRUE(kavro.nm.isEmpty());
    }
}

float bitsToFloat(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

TEST_F(KavroTest, PointerPaceInNormalMode) {
    build();
    // Expected values are the nearest 32-bit reals to the exact products, worked out apart.
    const struct {
        float x, y;
        std::uint32_t k;
    } rows[] = {
        {2.5f, 4.0f, 0x43960000},   // 300
        {0.0f, 7.0f, 0x00000000},   // 0
        {-3.0f, 0.0f, 0x80000000},  // negative zero
        {0.0f, -2.0f, 0x80000000},
        {-2.0f, 3.0f, 0xC3340000},            // -180: used as it comes
        {-2.0f, -3.0f, 0x43340000},           // 180
        {14.864212f, 23.40625f, 0x462315DB},  // near the bottom-right corner: 10437.46
        // Rounded once, not after each multiplication (that would give ...38 and ...97).
        {bitsToFloat(0x415857B4), bitsToFloat(0x3F373F09), 0x43912E37},
        {bitsToFloat(0x3EC36C99), bitsToFloat(0x414AB470), 0x43111198},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + " x " + std::to_string(row.y));
        std::int16_t button = 0, shift = 0;
        float x = row.x, y = row.y;
        window.n = 1;
        window.Picture1_MouseMove(button, shift, x, y);
        ASSERT_EQ(window.k.kind(), rt::Kind::Real32);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(window.k.asReal32()), row.k)
            << rt::describe(window.k);
        EXPECT_TRUE(rt::identical(window.n, I2(1)));  // normal mode changes k alone
        EXPECT_TRUE(window.yyy.isEmpty());
    }
}

TEST_F(KavroTest, PaceOverflowRaisesTheFloatingPointErrorAndKeepsK) {
    build();
    window.k = 1000000;
    std::int16_t button = 0, shift = 0;
    float x = 1e20f, y = 1e20f;
    const auto stopped = stopOf([&] { window.Picture1_MouseMove(button, shift, x, y); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 1);
    EXPECT_EQ(stopped->message, "Run-time error '6': Overflow");
    EXPECT_TRUE(rt::identical(window.k, I4(1000000)));
}

TEST_F(KavroTest, ScrubSteps) {
    build();
    window.Picture1_Click();  // scrub mode on
    std::int16_t button = 0, shift = 0;
    const struct {
        float y;
        rt::Value n;
    } moves[] = {
        {-1.0f, I2(-2)},  // the first move compares with 0
        {5.0f, I2(2)},    // down
        {5.0f, I2(2)},    // sideways
        {4.5f, I2(-2)},   // up
        {1e30f, I2(2)},   // any size, no error
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.y);
        float x = 3.0f, y = move.y;
        window.Picture1_MouseMove(button, shift, x, y);
        EXPECT_TRUE(rt::identical(window.n, move.n)) << rt::describe(window.n);
        EXPECT_TRUE(rt::identical(window.k, I2(10000)));
        EXPECT_TRUE(rt::identical(window.yyy, R4(move.y)));
    }
}

TEST_F(KavroTest, ScrubYCarriesAcrossSpells) {
    build();
    std::int16_t button = 0, shift = 0;
    float x = 1.0f, y = 10.0f;
    window.Picture1_Click();
    window.Picture1_MouseMove(button, shift, x, y);
    window.Picture1_Click();  // off: moves set the pace and leave yyy
    y = 2.0f;
    window.Picture1_MouseMove(button, shift, x, y);
    EXPECT_TRUE(rt::identical(window.yyy, R4(10.0f)));
    window.Picture1_Click();  // on again: the first move compares with the last spell's Y
    y = 5.0f;
    window.Picture1_MouseMove(button, shift, x, y);
    EXPECT_TRUE(rt::identical(window.n, I2(-2)));
}

TEST_F(KavroTest, ClickSavesAndRestoresTheMotion) {
    build();
    // The first click in the opening run saves n and the empty flags; the second puts them back.
    window.n = 1;
    window.Picture1_Click();
    EXPECT_TRUE(rt::identical(window.nm, I2(1)));
    EXPECT_TRUE(rt::identical(window.n1, I2(1)));
    EXPECT_TRUE(window.mm1.isEmpty());
    EXPECT_TRUE(window.m1.isEmpty());
    window.n = -2;  // a scrub move and the loop change the motion meanwhile
    window.m = 0;
    window.mm = 0;
    window.Picture1_Click();
    EXPECT_TRUE(rt::identical(window.nm, I2(0)));
    EXPECT_TRUE(rt::identical(window.n, I2(1)));
    EXPECT_TRUE(window.m.isEmpty());
    EXPECT_TRUE(window.mm.isEmpty());
    EXPECT_TRUE(rt::identical(window.n1, I2(1)));  // the saved copies stay

    // Two clicks with scrub mode off leave the motion; with it on, restore and save again.
    window.n = 3;
    window.Picture1_Click();
    window.Picture1_Click();
    EXPECT_TRUE(rt::identical(window.n, I2(3)));
    EXPECT_TRUE(rt::identical(window.nm, I2(0)));
    window.Picture1_Click();  // on, saving n = 3
    window.n = 2;
    window.Picture1_Click();
    window.Picture1_Click();
    EXPECT_TRUE(rt::identical(window.nm, I2(1)));
    EXPECT_TRUE(rt::identical(window.n, I2(3)));
    EXPECT_TRUE(rt::identical(window.n1, I2(3)));
}

TEST_F(KavroTest, BackwardRunComesBackFromWhereScrubbingLeftIt) {
    constexpr int p = kLoadingPasses;
    fastFrom(p + 1);
    key(p + 1, '-');                             // frame 1: runs backward from the next pass
    system.at(p + 3, rt::Event::click());        // scrub mode on
    system.at(p + 4, rt::Event::move(10, 100));  // stops the run
    system.at(p + 5, rt::Event::move(10, 200));  // down: a step forward
    system.at(p + 6, rt::Event::move(10, 300));  // down: forward
    system.at(p + 7, rt::Event::move(10, 250));  // up: back
    system.at(p + 8, rt::Event::click());        // off: the backward run, at the scrub pace
    run(p + 10);
    EXPECT_THAT(shownFrames(), ElementsAre(0, 1, 25, 24, 23, 23, 24, 25, 24, 23, 22, 21));
    const auto& counts = system.countsBeforePass();
    EXPECT_EQ(counts[p + 9] - counts[p + 8], 10001u);
}

TEST_F(KavroTest, ForwardRunComesBackAfterAScrubSpell) {
    constexpr int p = kLoadingPasses;
    fastFrom(p + 1);
    key(p + 1, ',');                       // a forward run, not the opening run
    system.at(p + 3, rt::Event::click());  // scrub mode on, and at once
    system.at(p + 4, rt::Event::click());  // off again: the forward run is back
    key(p + 5, '.');                       // so "." stops it on the frame on show
    run(p + 7);
    EXPECT_THAT(shownFrames(), ElementsAre(0, 1, 3, 4, 5, 6, 6, 6, 6));
}

TEST_F(KavroTest, AStartCommandSavedByAClickIsAppliedAgain) {
    constexpr int p = kLoadingPasses;
    fastFrom(p + 1);
    key(p + 1, '.');                       // stopped on frame 2
    key(p + 3, ',');                       // start forward, and in the same pass
    system.at(p + 3, rt::Event::click());  // scrub mode on, saving the code 3
    system.at(p + 5, rt::Event::click());  // off: 3 is back and starts forward again
    run(p + 6);
    EXPECT_THAT(shownFrames(), ElementsAre(0, 1, 2, 2, 4, 5, 7, 8));
}

TEST_F(KavroTest, EmptyMotionPutBackStandsStill) {
    system.at(3, rt::Event::click());  // during loading: saves empty n, mm and m
    constexpr int p = kLoadingPasses;
    fastFrom(p + 1);
    system.at(p + 2, rt::Event::click());  // puts the empty values back
    key(p + 5, '.');
    key(p + 7, '/');
    run(p + 8);
    EXPECT_THAT(shownFrames(), ElementsAre(0, 1, 2, 2, 2, 2, 3, 3, 2, 2));
}

}  // namespace
}  // namespace rt_test
