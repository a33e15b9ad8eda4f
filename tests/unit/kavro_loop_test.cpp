// The loading phase, the animation loop and its pacing, pass by pass.
#include <cmath>

#include "runtime/count.h"
#include "tests/unit/kavro_fixture.h"

namespace rt_test {
namespace {

using ::testing::ElementsAre;

TEST_F(KavroTest, LoadingPhaseShowsFrameZeroFirstAndMakesTwentyFivePasses) {
    const Stopped stopped = run(kLoadingPasses);
    EXPECT_EQ(stopped.status, 0);
    ASSERT_EQ(system.shown().size(), 2u);
    EXPECT_EQ(frameOf(system.shown()[0].picture), 0);
    EXPECT_EQ(system.shown()[0].passesBefore, 0);      // frame 0 is on show before the first pass
    EXPECT_EQ(frameOf(system.shown()[1].picture), 1);  // the loop's first frame
    EXPECT_EQ(system.shown()[1].passesBefore, kLoadingPasses);
    for (int i = 0; i < 26; ++i) {
        SCOPED_TRACE(i);
        const auto& holder = window.control("Image" + std::to_string(i + 1)).picture();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(window.frameTable()[i], holder);  // the slot shares the holder's picture
    }
    // The first count after the start values runs at the start pace.
    const auto& counts = system.countsBeforePass();
    EXPECT_EQ(counts[kLoadingPasses] - counts[kLoadingPasses - 1], 1000001u);
    EXPECT_EQ(counts[kLoadingPasses - 1] - counts[0], 0u);  // no count while loading
}

TEST_F(KavroTest, LoadingPhaseCopiesOneSlotBeforeEachPass) {
    system.at(5, rt::Event::character(27));
    run(100);
    // Slots 1 to 5 were copied before pass 5 ended the program; the rest never were.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(window.frameTable()[i] != nullptr, i <= 5) << i;
    EXPECT_EQ(system.shown().size(), 1u);
}

// What input during the loading phase leaves behind, seen after the loop's first pass.
struct LoadingInput {
    const char* name;
    std::vector<std::pair<int, rt::Event>> events;
    rt::Value n, k, nm, n1, mm1, m1;
};

TEST_F(KavroTest, InputDuringLoading) {
    const rt::Event minus = rt::Event::character('-');
    const rt::Event click = rt::Event::click();
    // clang-format off
    const LoadingInput rows[] = {
        {"a command key is replaced by the start values", {{3, minus}},
         I2(1), I4(1000000), E(), E(), E(), E()},
        {"a pointer move's pace is replaced", {{5, rt::Event::move(700, 500)}},
         I2(1), I4(1000000), E(), E(), E(), E()},
        {"a key then a click saves the key's code", {{3, minus}, {4, click}},
         I2(1), I4(1000000), I2(1), I2(-1), E(), E()},
        {"one click leaves scrub mode on", {{2, click}},
         I2(1), I4(1000000), I2(1), E(), E(), E()},
        {"two clicks turn it off again", {{2, click}, {2, click}},
         I2(1), I4(1000000), I2(0), E(), E(), E()},
        {"a scrub move's command and pace are replaced", {{2, click}, {6, rt::Event::move(10, 50)}},
         I2(1), I4(1000000), I2(1), E(), E(), E()},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedWindowSystem fresh;
        Kavro kavro;
        for (const auto& [pass, event] : row.events) fresh.at(pass, event);
        fresh.stopAfter(kLoadingPasses);
        ASSERT_TRUE(stopOf([&] { rt::start(kavro, block, fresh); }));
        EXPECT_TRUE(rt::identical(kavro.n, row.n)) << rt::describe(kavro.n);
        EXPECT_TRUE(rt::identical(kavro.k, row.k)) << rt::describe(kavro.k);
        EXPECT_TRUE(rt::identical(kavro.nm, row.nm)) << rt::describe(kavro.nm);
        EXPECT_TRUE(rt::identical(kavro.n1, row.n1)) << rt::describe(kavro.n1);
        EXPECT_TRUE(rt::identical(kavro.mm1, row.mm1));
        EXPECT_TRUE(rt::identical(kavro.m1, row.m1));
        EXPECT_TRUE(kavro.m.isEmpty());
        EXPECT_TRUE(kavro.mm.isEmpty());
        EXPECT_TRUE(rt::identical(kavro.l, I2(1)));  // the opening run's first step
    }
}

TEST_F(KavroTest, ScrubMoveDuringLoadingKeepsItsY) {
    system.at(2, rt::Event::click());
    system.at(6, rt::Event::move(10, 50));
    run(kLoadingPasses);
    EXPECT_TRUE(rt::identical(window.yyy, R4(static_cast<float>(50 * 29.84375 / 764))))
        << rt::describe(window.yyy);
}

TEST_F(KavroTest, RunsForwardAndWraps) {
    fastFrom(kLoadingPasses + 1);
    run(kLoadingPasses + 30);
    EXPECT_THAT(shownFrames(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 0, 1, 2, 3, 4, 5));
}

// Every motion state against every pending code: the move of the frame on show in the
// pass that applies the code, and the state after it.
struct Transition {
    char state;  // the key that brought the state about: 0 for the opening run
    char code;   // the key that leaves the code: 0 for none
    int move;
    rt::Value n, m, mm;
};

TEST_F(KavroTest, TransitionTable) {
    // clang-format off
    const Transition rows[] = {
        // opening run
        {0, 0, +1, I2(1), E(), E()},         {0, '-', -2, I2(1), I2(1), I2(0)},
        {0, ',', +2, I2(1), I2(0), I2(1)},   {0, '/', -1, I2(0), I2(0), I2(0)},
        {0, '.', +1, I2(0), I2(0), I2(0)},
        // forward run
        {',', 0, +1, I2(1), I2(0), I2(1)},   {',', '-', -2, I2(1), I2(1), I2(0)},
        {',', ',', +2, I2(1), I2(0), I2(1)}, {',', '/', 0, I2(0), I2(0), I2(0)},
        {',', '.', 0, I2(0), I2(0), I2(0)},
        // backward run
        {'-', 0, -1, I2(1), I2(1), I2(0)},   {'-', '-', -2, I2(1), I2(1), I2(0)},
        {'-', ',', +2, I2(1), I2(0), I2(1)}, {'-', '/', 0, I2(0), I2(0), I2(0)},
        {'-', '.', 0, I2(0), I2(0), I2(0)},
        // stopped
        {'.', 0, 0, I2(0), I2(0), I2(0)},    {'.', '-', -2, I2(1), I2(1), I2(0)},
        {'.', ',', +2, I2(1), I2(0), I2(1)}, {'.', '/', -1, I2(0), I2(0), I2(0)},
        {'.', '.', +1, I2(0), I2(0), I2(0)},
    };
    // clang-format on
    constexpr int kState = kLoadingPasses + 1, kCode = kLoadingPasses + 3;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("state '") + (row.state ? row.state : 'o') + "', code '" +
                     (row.code ? row.code : '0') + "'");
        ScriptedWindowSystem fresh;
        Kavro kavro;
        fresh.at(kState, rt::Event::move(0, 0));
        if (row.state) fresh.at(kState, rt::Event::character(row.state));
        if (row.code) fresh.at(kCode, rt::Event::character(row.code));
        fresh.stopAfter(kCode);
        ASSERT_TRUE(stopOf([&] { rt::start(kavro, block, fresh); }));
        const auto& shown = fresh.shown();
        ASSERT_GE(shown.size(), 2u);
        const int before = frameIn(kavro, shown[shown.size() - 2].picture);
        const int after = frameIn(kavro, shown.back().picture);
        EXPECT_EQ((after - before + 26) % 26, (row.move + 26) % 26);
        EXPECT_TRUE(rt::identical(kavro.n, row.n)) << rt::describe(kavro.n);
        EXPECT_TRUE(rt::identical(kavro.m, row.m)) << rt::describe(kavro.m);
        EXPECT_TRUE(rt::identical(kavro.mm, row.mm)) << rt::describe(kavro.mm);
    }
}

TEST_F(KavroTest, OfSeveralCodesInOnePassTheLastWins) {
    fastFrom(kLoadingPasses + 1);
    key(kLoadingPasses + 1, '.');  // stopped on frame 2
    key(kLoadingPasses + 3, '/');
    key(kLoadingPasses + 3, '.');
    key(kLoadingPasses + 5, '.');
    key(kLoadingPasses + 5, '/');
    run(kLoadingPasses + 6);
    EXPECT_THAT(shownFrames(), ElementsAre(0, 1, 2, 2, 3, 3, 2, 2));
}

TEST_F(KavroTest, StartCommandsStepTwiceThenOnce) {
    fastFrom(kLoadingPasses + 1);
    key(kLoadingPasses + 3, ',');  // on frame 3
    key(kLoadingPasses + 6, '-');  // on frame 7
    run(kLoadingPasses + 9);
    EXPECT_THAT(shownFrames(), ElementsAre(0, 1, 2, 3, 5, 6, 7, 5, 4, 3, 2));
}

// FrameDelay's count for each kind of pace, then its one pass of the message pump.
TEST_F(KavroTest, FrameDelayCounts) {
    build();
    const struct {
        rt::Value k;
        std::uint64_t counts;
    } rows[] = {
        {I4(1000000), 1000001}, {I2(10000), 10001}, {I2(0), 1},
        {R4(0.0f), 1},          {R4(-0.0f), 1},     {R4(0.4f), 1},
        {R4(13.7f), 14},        {R4(-1.0f), 0},     {I2(-5), 0},
        {R4(300.0f), 301},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(rt::describe(row.k));
        window.k = row.k;
        const std::uint64_t before = rt::countsMade();
        const int passes = system.passes();
        window.FrameDelay();
        EXPECT_EQ(rt::countsMade() - before, row.counts);
        EXPECT_EQ(system.passes(), passes + 1);
        EXPECT_TRUE(rt::identical(window.k, row.k));
    }
}

TEST_F(KavroTest, APaceSetInAPassGovernsTheNextCount) {
    system.at(kLoadingPasses + 1, rt::Event::move(400, 382));  // X * 30 * Y = 7.44 * 30 * 14.92
    run(kLoadingPasses + 2);
    const auto& counts = system.countsBeforePass();
    EXPECT_EQ(counts[kLoadingPasses] - counts[kLoadingPasses - 1], 1000001u);
    const float x = static_cast<float>(400 * 14.882816314697265625 / 800);
    const float y = static_cast<float>(382 * 29.84375 / 764);
    const double k = static_cast<float>(double(x) * 30 * double(y));
    EXPECT_EQ(counts[kLoadingPasses + 1] - counts[kLoadingPasses],
              std::uint64_t(std::floor(k)) + 1);
}

}  // namespace
}  // namespace rt_test
