// The replay reader and writer on hostile and generated text: every limit refuses with one short
// line, repeats are expanded only as frames are asked for, and whatever the reader takes the
// writer writes back as the same frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/replay.h"
#include "fuzz/replay_fuzz.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;

const std::string kHead = "kelp-replay 1\nseed 1\nscene s\nframes\n";
const std::size_t kLine = ReplayLimits::kLineChars;
// Built from the limit itself, so it follows a change of kLineChars. Most other limits below are
// written into the expected messages as plain numbers, such as 5184000 or 128, and must be edited
// by hand when the limit moves.
const std::string kLineTooLong = "the line is over " + std::to_string(kLine) + " characters";

/// Reads the whole replay by runs; the error, or "" when it reads.
std::string ReadError(const std::string& text, uint64_t* frames = nullptr) {
    std::string error;
    // One error string serves both stages: a refusal while the reader is made, and one met later
    // while its runs are walked. A caller cannot tell the two apart except by the message.
    auto r = ReplayReader::FromText(text, error);
    if (!r) return error;
    InputFrame f;
    uint64_t n = 0, total = 0;
    while (r->NextRun(f, n, error)) total += n;
    // Written only once a reader exists. When the reader itself is refused the caller's value
    // stays untouched, and when a later line is refused this holds the frames counted before it.
    if (frames) *frames = total;
    return error;
}

TEST(ReplayLimitsTest, EachLimitRefusesWithOneShortLineThatQuotesAtMostEightyCharacters) {
    // One over the limit of 128, so the name is refused for its length and for nothing else.
    const std::string longName(129, 'n');
    const std::string longToken(100, 'K');
    const std::string tenMegabytes(10u << 20, 'K');
    std::string pointers;
    // Each token is 8 characters, so the line is 257 * 8 = 2056 characters long. It has to stay
    // within kLineChars, or the line length would be refused before the pointer events were
    // counted.
    for (int i = 0; i < 257; ++i) pointers += "pm0@1,2 ";
    // The error is looked for as a part of the message, not as the whole of it. That lets one
    // input appear twice, as the 100 character key does, to check the quoted start and the length
    // complaint separately.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"kelp-replay 1\nseed -5\n", "line 2: seed must be a whole number"},
        {"kelp-replay 1\nseed 18446744073709551616\n", "line 2: seed must be a whole number"},
        {"kelp-replay 1\nseed 5x\n", "seed must be a whole number"},
        {"kelp-replay 1\nseed 5 6\n", "seed must be a whole number"},
        {"kelp-replay 1\nscene \nframes\n", "line 2: scene needs a name"},
        {"kelp-replay 1\nscene a b\nframes\n",
         "line 2: the scene name must be one word, not \"a b\""},
        {"kelp-replay 1\nscene " + longName + "\n",
         "line 2: the scene name is over 128 characters"},
        {"kelp-replay 1\nframes 3\n", "line 2: nothing may follow \"frames\""},
        {kHead + "D " + longToken + "\n", "line 5: \"KKKK"},
        {kHead + "D " + longToken + "\n", "is over 64 characters"},
        {kHead + ".\n" + std::string(kLine + 1, 'D') + "\n", "line 6: " + kLineTooLong},
        {kHead + tenMegabytes + "\n", "line 5: " + kLineTooLong},
        {kHead + pointers + "\n", "line 5: more than 256 pointer events in one frame"},
        {kHead + "pd0@nan,1\n", "has a bad number"},
        {kHead + "pd0@1,inf\n", "has a bad number"},
        {kHead + "pd0@1e50,1\n", "has a bad number"},
        {kHead + "*18446744073709551616 D\n", "bad repeat count"},
        {kHead + "*5184001 .\n", "line 5: the replay is longer than 5184000 frames"},
        {kHead + "*5184000 .\nD\n", "line 6: the replay is longer than 5184000 frames"},
        {kHead + "*10000000 .\n*10000000 .\n", "line 5: the replay is longer than 5184000 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        std::string error = ReadError(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The bound holds for the ten megabyte line as well, so a message's size must not grow
        // with the input.
        EXPECT_LT(error.size(), 200u) << error;
    }
    // A quoted name shows its first 80 characters and says how long it was.
    std::string error = ReadError("kelp-replay 1\nscene " + longName + "\n");
    // The closing quote comes right after the 80th character, and the dots and the full length
    // stand outside it: 129 characters in, 80 shown, then "... (129 characters)".
    EXPECT_NE(error.find('"' + std::string(80, 'n') + "\"... (129 characters)"), std::string::npos)
        << error;
    // Control characters are not written into the log as they are.
    error = ReadError(kHead + "D\x1b[2J\n");
    // The escape byte comes out as one question mark and the printable rest is kept, so a terminal
    // showing the log does not act on the sequence.
    EXPECT_NE(error.find("unknown key \"D?[2J\""), std::string::npos) << error;
}

TEST(ReplayLimitsTest, WhatIsJustInsideTheLimitsReads) {
    uint64_t frames = 0;
    // Three limits are met exactly: the seed is 2^64 - 1, the name has 128 characters, and the
    // frames add up to 5183999 + 1 = 5184000. The sum runs across lines, so the last single frame
    // is what reaches the limit.
    EXPECT_EQ(ReadError("kelp-replay 1\nseed 18446744073709551615\nscene " + std::string(128, 'n') +
                            "\nframes\n*5183999 .\nD\n",
                        &frames),
              "");
    EXPECT_EQ(frames, ReplayLimits::kFrames);
    std::string pointers;
    for (int i = 0; i < 256; ++i) pointers += "pm0@1,2 ";
    // A token of 64 characters is only an unknown key.
    EXPECT_NE(ReadError(kHead + std::string(64, 'K') + "\n").find("unknown key"),
              std::string::npos);
    // The second line is as long as a line may be and holds only spaces. It still counts as a
    // frame with nothing held, which is why two frames are expected.
    EXPECT_EQ(ReadError(kHead + pointers + "\n" + std::string(kLine, ' ') + "\n", &frames), "");
    EXPECT_EQ(frames, 2u);
}

TEST(ReplayLimitsTest, AFileOverTheSizeLimitOrADeviceWithoutLinesIsRefusedWithoutReadingIt) {
    // The process id keeps test runs at the same time from sharing the file. The stream in the
    // next line is a temporary, destroyed at the end of its statement, so the header is flushed
    // and the file closed before it is resized.
    fs::path big = fs::temp_directory_path() / ("kelp-replay-big-" + std::to_string(::getpid()));
    { std::ofstream(big) << kHead; }
    fs::resize_file(big, ReplayLimits::kFileBytes + 1);  // sparse: nothing is written
    std::string error;
    EXPECT_FALSE(ReplayReader::Open(big.string(), error));
    // 64 MiB is 64 * 1024 * 1024 = 67108864 bytes, and the file is one byte more.
    EXPECT_NE(error.find("is larger than 64 MiB (67108865 bytes)"), std::string::npos) << error;
    fs::remove(big);

    // The device gives zero bytes without end and no newline, so a size check cannot stop it. The
    // line limit has to apply while the bytes are still being read, or this call would not return.
    EXPECT_FALSE(ReplayReader::Open("/dev/zero", error));
    EXPECT_EQ(error, "replay line 1: " + kLineTooLong);
    EXPECT_FALSE(ReplayReader::Open(fs::temp_directory_path().string(), error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
}

TEST(ReplayReaderTest, RepeatsAreExpandedOnlyAsFramesAreAsked) {
    std::string text = kHead;
    // This asks for 50 million frames, far over the limit, yet making the reader must succeed: the
    // length is judged as frames are walked, not when the text is taken.
    for (int i = 0; i < 5; ++i) text += "*10000000 .\n";
    std::string error;
    auto r = ReplayReader::FromText(text, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->Skip(60, error), 60u) << error;
    InputFrame f;
    // The frame is dirtied first, so the comparison below shows that Next replaces what the caller
    // passed in instead of adding to it.
    f.Press(Action::Right);
    ASSERT_TRUE(r->Next(f, error)) << error;
    EXPECT_EQ(f, InputFrame{});
    // The position counts frames handed out or skipped: 60 skipped and 1 read.
    EXPECT_EQ(r->position(), 61u);
    // Past the day's worth of frames the replay is refused, at the line that goes over.
    EXPECT_FALSE(r->Skip(UINT64_MAX, error));
    EXPECT_EQ(error,
              "replay line 5: the replay is longer than 5184000 frames (a day at 60 a second)");
    // A refusal lasts. Asking again gives the same reason rather than an end of replay, so a
    // caller that missed the first failure still sees it.
    EXPECT_FALSE(r->Next(f, error));
    EXPECT_NE(error.find("longer than"), std::string::npos);
}

TEST(ReplayReaderTest, SkipNextAndRewindWalkTheSameFrames) {
    std::string error;
    // Five frames from three lines: three of D, one where Space goes down, one where it is let go.
    // The steps below cross from one line to the next in different ways.
    auto r = ReplayReader::FromText(kHead + "*3 D\n+Space D\n-Space\n", error);
    ASSERT_TRUE(r) << error;
    InputFrame f;
    EXPECT_EQ(r->Skip(2, error), 2u);
    ASSERT_TRUE(r->Next(f, error));
    // This is the third frame, the last of the repeat. In the first format the key D also reads as
    // the action Right.
    EXPECT_TRUE(f.Held(Action::Right));
    ASSERT_TRUE(r->Next(f, error));
    EXPECT_TRUE(f.Pressed(Key::Space));
    // Four frames are behind, so only one of the ten asked for is left. Skip reports what it
    // really passed, and running short is not an error.
    EXPECT_EQ(r->Skip(10, error), 1u);
    EXPECT_FALSE(r->Next(f, error));
    // Next returns false both at the end and on a failure. The empty error is what marks this as
    // the end, so callers must look at both.
    EXPECT_EQ(error, "");
    ASSERT_TRUE(r->Rewind(error));
    uint64_t n = 0;
    ASSERT_TRUE(r->NextRun(f, n, error));
    EXPECT_EQ(n, 3u);
    // Taken singly after a run, this must give the fourth frame, not one of the three the run
    // already covered.
    ASSERT_TRUE(r->Next(f, error));
    ASSERT_TRUE(r->NextRun(f, n, error));
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(f.Released(Key::Space));
    // Rewind set the count back to zero, and the run, the single frame and the last run add up to
    // 3 + 1 + 1 = 5.
    EXPECT_EQ(r->position(), 5u);
}

TEST(ReplayReaderTest, TodaysSpellingsReadAsBefore) {
    struct Case {
        std::string text;
        uint64_t frames;
    } cases[] = {
        {"# by hand\n\nkelp-replay 1\n# a note\nseed 42\n\nscene s\nframes\nD\n", 1},
        {"kelp-replay 1\r\nseed 7\r\nscene s\r\nframes\r\n*3 D\r\n.\r\n", 4},
        {kHead + "\n\n", 2},  // a blank line is a frame with nothing held
        {kHead + "*3\n", 3},
        {kHead + "D\t+Space  -F", 1},             // tabs, double spaces, no last newline
        {"kelp-replay 1\nseed 7\nscene s\n", 0},  // no frames line: no frames
        {kHead + "pd0@+5,-.5\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is no expected count. The replay without a frames line expects 0, and a count that
        // was never written would show up as 99 instead of passing.
        uint64_t frames = 99;
        EXPECT_EQ(ReadError(c.text, &frames), "");
        EXPECT_EQ(frames, c.frames);
    }
    std::string error;
    auto r = ParseReplay(kHead + "pd0@+5,-.5\n", error);
    ASSERT_TRUE(r) << error;
    // The spellings are checked by value here, since the table above only counts frames: \"+5\" is
    // 5 and \"-.5\" is -0.5.
    EXPECT_EQ(r->frames[0].pointer[0], (PointerEvent{PointerEvent::Type::Down, 0, 5, -0.5f}));
}

TEST(ReplayWriterTest, RefusesWhatTheReaderWould) {
    struct Case {
        std::string scene;
        std::string error;
    } scenes[] = {
        {"", "a replay needs a scene name"},
        {"a b", "must be one word, not \"a b\""},
        {"a\tb", "must be one word"},
        {std::string(129, 'n'), "over 128 characters"},
    };
    for (const Case& c : scenes) {
        Replay r;
        r.scene = c.scene;
        std::string error;
        EXPECT_FALSE(FormatReplay(r, error)) << c.scene;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    ReplayWriter w;
    ASSERT_TRUE(w.Begin(1, "s", error));
    InputFrame f;
    // A repeat count is charged in full, so this one call fills the writer and a single further
    // frame is refused.
    EXPECT_TRUE(w.Add(f, ReplayLimits::kFrames, error));
    EXPECT_FALSE(w.Add(f, 1, error));
    EXPECT_NE(error.find("at most 5184000 frames"), std::string::npos) << error;
    // The writer is already full here, yet the messages expected from now on are about the frame's
    // contents. Add therefore has to judge the contents before the replay's length.
    for (int i = 0; i < 257; ++i) f.pointer.push_back({PointerEvent::Type::Move, 0, 1, 2});
    EXPECT_FALSE(w.Add(f, 1, error));
    EXPECT_NE(error.find("at most 256 pointer events"), std::string::npos) << error;
    f.pointer = {{PointerEvent::Type::Move, 0, std::nanf(""), 2}};
    EXPECT_FALSE(w.Add(f, 1, error));
    EXPECT_NE(error.find("finite"), std::string::npos) << error;
    // The bad coordinate must go first, or it could be reported in place of the presses.
    f.pointer.clear();
    f.presses.assign(kMaxPressesPerFrame + 1, {"", "K"});
    EXPECT_FALSE(w.Add(f, 1, error));
    EXPECT_NE(error.find("at most 32 presses"), std::string::npos) << error;
    // The limit is on the token as written, not on the name. \"press:\" and 59 letters make 65
    // characters. The 30 spaces look short, but at three characters each as \"%20\" they take 90,
    // before the prefix and the device are added.
    for (const DevicePress& p : {DevicePress{"", ""}, DevicePress{"", std::string(59, 'k')},
                                 DevicePress{"PS4", std::string(30, ' ')}}) {
        f.presses = {p};
        EXPECT_FALSE(w.Add(f, 1, error)) << p.name;
        EXPECT_NE(error.find("a replay's press needs a name, and at most 64 characters"),
                  std::string::npos)
            << error;
    }
}

TEST(ReplayReaderTest, FingersStayApartFromTheMouseInBothFormatsAndTheEastButtonReadsAsBack) {
    const PointerEvent mouse{PointerEvent::Type::Down, 0, 5, 6};
    // The last field marks a finger. Without it an event with the same type, id and position would
    // pass for the mouse's.
    const PointerEvent finger{PointerEvent::Type::Move, 10, 7, 8, true};
    for (const char* head : {"kelp-replay 1\nframes\n", "kelp-replay 2\nframes\n"}) {
        SCOPED_TRACE(head);
        std::string error;
        // A leading f in place of p marks a finger: \"fm\" moves and \"fu\" lifts. The order of
        // the tokens on a line is the order of the events in the frame.
        auto r = ParseReplay(std::string(head) + "pd0@5,6 fm10@7,8\nfu10@7,8\n", error);
        ASSERT_TRUE(r) << error;
        ASSERT_EQ(r->frames.size(), 2u);
        EXPECT_EQ(r->frames[0].pointer, (std::vector<PointerEvent>{mouse, finger}));
        ASSERT_EQ(r->frames[1].pointer.size(), 1u);
        EXPECT_TRUE(r->frames[1].pointer[0].touch);
        EXPECT_EQ(r->frames[1].pointer[0].type, PointerEvent::Type::Up);
    }
    // The first format wrote the controller's east button as the key Back: a menu key, no
    // action, and no keyboard key that went down.
    std::string error;
    auto r = ParseReplay(kHead + "+Back\nBack\n-Back\n", error);
    ASSERT_TRUE(r) << error;
    EXPECT_TRUE(r->frames[0].Pressed(Key::Back));
    EXPECT_TRUE(r->frames[1].Held(Key::Back));
    EXPECT_TRUE(r->frames[2].Released(Key::Back));
    // For a keyboard key the first format may give a press by name too, but Back came from a
    // controller, so the list has to stay empty.
    EXPECT_TRUE(r->frames[0].presses.empty());
    EXPECT_FALSE(r->frames[0].actionHeld.any());
    // Written today, fingers and Back come back as they were.
    Replay in;
    in.scene = "s";
    InputFrame f;
    f.Press(Key::Back);
    f.pointer = {mouse, finger};
    in.frames.push_back(f);
    std::optional<std::string> text = FormatReplay(in, error);
    ASSERT_TRUE(text) << error;
    EXPECT_NE(text->find("fm10@7,8"), std::string::npos) << *text;
    std::optional<Replay> out = ParseReplay(*text, error);
    ASSERT_TRUE(out) << error << "\n" << *text;
    ASSERT_EQ(out->frames.size(), 1u);
    EXPECT_EQ(out->frames[0], f) << *text;
}

TEST(ReplayWriterTest, EveryKeyStateAndCoordinateComesBackExactly) {
    Replay in;
    // The largest seed would lose digits if it went through a double, and would not fit a signed
    // number.
    in.seed = std::numeric_limits<uint64_t>::max();
    in.scene = "s";
    // Each call adds two frames, one for a key and one for an action, with the flags in the order
    // pressed, released, held. Six of the eight combinations follow; left out are no flag at all,
    // and pressed without being held or released.
    auto add = [&](bool p, bool r, bool h) {
        InputFrame f;
        f.pressed[0] = p;
        f.released[0] = r;
        f.held[0] = h;
        in.frames.push_back(f);
        InputFrame a;  // the same of an action
        a.actionPressed[1] = p;
        a.actionReleased[1] = r;
        a.actionHeld[1] = h;
        in.frames.push_back(a);
    };
    // Every state a line can spell: held, let go, let go and held again, pressed, tapped,
    // let go and pressed again.
    add(false, false, true);
    add(false, true, false);
    add(false, true, true);
    add(true, false, true);
    add(true, true, false);
    add(true, true, true);
    InputFrame f;
    // These are values that a short decimal form would round or drop: one needing many digits, one
    // near the largest float, negative zero, the smallest normal float and the smallest subnormal
    // one. Each is paired with its opposite sign.
    for (float v : {120.123456f, 1e-7f, 3.4e38f, -0.0f, 1.17549435e-38f, 1e-45f})
        f.pointer.push_back({PointerEvent::Type::Move, -1, v, -v});
    in.frames.push_back(f);
    // Presses by any name: spaces, '%', ':', control bytes and UTF-8 come back as they were.
    InputFrame p;
    // The name K stands both first and last, so repeated presses must be kept and in order. A
    // device may itself hold a colon, the mark that parts device from name, so it has to be
    // escaped when written.
    p.presses = {{"", "K"},      {"", "Left Shift"}, {"", "Keypad :"},
                 {"", "100%"},   {"PS4", "a"},       {"Joy-Con pair", "dpleft"},
                 {"a:b", "c d"}, {"", "\t\x7f\x01"}, {"", "\xc3\xa9"},
                 {"", "K"}};
    in.frames.push_back(p);
    std::string error;
    std::optional<std::string> text = FormatReplay(in, error);
    ASSERT_TRUE(text) << error;
    std::optional<Replay> out = ParseReplay(*text, error);
    ASSERT_TRUE(out) << error << "\n" << *text;
    EXPECT_EQ(out->seed, in.seed);
    ASSERT_EQ(out->frames.size(), in.frames.size()) << *text;
    for (std::size_t i = 0; i < in.frames.size(); ++i)
        EXPECT_EQ(out->frames[i], in.frames[i]) << i << "\n" << *text;
}

TEST(ReplayWriterTest, TheLongestFrameWithinTheLimitsWritesAsALineTheReaderTakes) {
    InputFrame f;
    for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k) {
        f.Release(static_cast<Key>(k));
        f.Press(static_cast<Key>(k));
    }
    for (size_t a = 0; a < static_cast<size_t>(Action::Count); ++a) {
        f.Release(static_cast<Action>(a));
        f.Press(static_cast<Action>(a));
    }
    // The odd presses come to 6 + 58 = 64 characters with \"press:\" in front. The even ones have
    // the device, a colon, 50 letters and an escaped space: 6 + 4 + 50 + 3 = 63.
    for (std::size_t i = 0; i < kMaxPressesPerFrame; ++i)  // each token of the longest
        f.presses.push_back(i % 2 ? DevicePress{"", std::string(58, 'k')}
                                  : DevicePress{"PS4", std::string(50, 'b') + " "});
    // The smallest int has the longest spelling of an id, 11 characters with its sign, and both
    // coordinates need a sign, many digits and a two-digit negative exponent.
    for (std::size_t i = 0; i < ReplayLimits::kPointerEvents; ++i)
        f.pointer.push_back({PointerEvent::Type::Move, std::numeric_limits<int>::min(),
                             -1.17549435e-38f, -1.23456789e-37f});
    // Texts whose every byte is written escaped at its longest.
    f.text = f.composition = f.paste = std::string(kMaxTextBytes, '\x01');
    ReplayWriter w;
    std::string error;
    ASSERT_TRUE(w.Begin(1, std::string(ReplayLimits::kSceneChars, 's'), error));
    // The full repeat count also makes the prefix of the line as long as it can be.
    ASSERT_TRUE(w.Add(f, ReplayLimits::kFrames, error)) << error;
    std::optional<std::string> text = w.Finish(error);
    ASSERT_TRUE(text) << error;
    auto r = ReplayReader::FromText(*text, error);
    ASSERT_TRUE(r) << error;
    InputFrame back;
    uint64_t n = 0;
    ASSERT_TRUE(r->NextRun(back, n, error)) << error;
    // All the repeats come back from one call, as a single run.
    EXPECT_EQ(n, ReplayLimits::kFrames);
    EXPECT_EQ(back, f);
}

TEST(ReplayTextTest, TypedComposedAndPastedTextReadAsJsonStringsAndWriteBackTheSame) {
    // The letter before the string picks the field: t is typed text, e a composition and v a
    // paste. The emoji case spells one character twice, as raw UTF-8 and as a surrogate pair, and
    // both must read alike.
    struct Case {
        std::string token;
        std::string text, composition, paste;
    } cases[] = {
        {"t\"a b\"", "a b", "", ""},
        {"t\"\\\"\\\\\\/\"", "\"\\/", "", ""},
        {"t\"\\n\\t\\u0000x\"", "", "", ""},  // the text holds a NUL: set below
        {"e\"\\u306b\\u307b\"", "", "\u306b\u307b", ""},
        {"v\"\xf0\x9f\x98\x80 \\ud83d\\ude00\"", "", "", "\U0001F600 \U0001F600"},
        {"t\"1\" e\"2\" v\"3\"", "1", "2", "3"},
    };
    // A string made from a literal stops at its first NUL, so the expected text is joined here
    // from pieces, with the NUL added as a single character.
    cases[2].text = std::string("\n\t") + '\0' + "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::string error;
        std::optional<Replay> r =
            ParseReplay("kelp-replay 2\nscene s\nframes\n+Jump " + c.token + "\n", error);
        ASSERT_TRUE(r) << error;
        ASSERT_EQ(r->frames.size(), 1u);
        const InputFrame& f = r->frames[0];
        EXPECT_TRUE(f.Pressed(Action::Jump));
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.composition, c.composition);
        EXPECT_EQ(f.paste, c.paste);
        std::optional<std::string> written = FormatReplay(*r, error);
        ASSERT_TRUE(written) << error;
        std::optional<Replay> again = ParseReplay(*written, error);
        ASSERT_TRUE(again) << error << "\n" << *written;
        // Frames are compared, not text, because the writer may choose another spelling: \"\\/\"
        // and \"/\" are the same character in JSON.
        EXPECT_EQ(again->frames, r->frames) << *written;
    }
    // A composition is held from frame to frame; what is typed or pasted is of its own frame.
    InputFrame f;
    f.text = "a";
    f.paste = "b";
    f.composition = "c";
    InputFrame next = f.Next();
    EXPECT_EQ(next.text, "");
    EXPECT_EQ(next.paste, "");
    EXPECT_EQ(next.composition, "c");

    const std::pair<std::string, std::string> bad[] = {
        {"t\"open", "a typed text must be one JSON string after its letter"},
        {"t\"a\"b", "a typed text must be one JSON string"},
        {"e\"\\x\"", "a composition is not a well-formed JSON string"},
        {"v\"\\ud800\"", "a paste is not a well-formed JSON string"},
        {"t\"\xff\"", "a typed text is not a well-formed JSON string of UTF-8 text"},
        {"t\"a\" t\"b\"", "a frame holds one typed text"},
        {"t\"" + std::string(kMaxTextBytes + 1, 'x') + "\"", "a typed text is over 2000 bytes"},
        {"v\"" + std::string(ReplayLimits::kTextTokenChars, 'x') + "\"",
         "a paste token is over 12003 characters"},
    };
    for (const auto& [token, error] : bad) {
        SCOPED_TRACE(token.substr(0, 40));
        std::string e = ReadError("kelp-replay 2\nscene s\nframes\n" + token + "\n");
        EXPECT_NE(e.find("line 4: " + error), std::string::npos) << e;
        // Eight letters in a row would mean the text itself had leaked into the message. Texts are
        // left out of errors altogether, unlike unknown keys, which are quoted in part.
        EXPECT_EQ(e.find("xxxxxxxx"), std::string::npos) << "the text is not quoted: " << e;
    }
    // The writer refuses what the reader would.
    Replay r;
    r.scene = "s";
    r.frames.resize(1);
    r.frames[0].paste = std::string(kMaxTextBytes + 1, 'x');
    std::string error;
    EXPECT_FALSE(FormatReplay(r, error));
    EXPECT_NE(error.find("at most 2000 bytes"), std::string::npos) << error;
    r.frames[0].paste = "\xff";
    EXPECT_FALSE(FormatReplay(r, error));
    EXPECT_NE(error.find("must be UTF-8"), std::string::npos) << error;
    // The first format has no texts.
    EXPECT_NE(ReadError(kHead + "t\"a\"\n").find("unknown key"), std::string::npos);
}

/// A replay such as a player, a script or an attacker might write: mostly well formed, with the
/// spellings the reader takes and now and then a mistake.
std::string GenerateReplay(std::mt19937& rng) {
    // Gives 0 to n - 1, so n must be above zero. The numbers of mt19937 are fixed by the standard
    // and the remainder keeps them so; only the real distribution used further down may differ
    // between standard libraries.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string eol = pick(5) == 0 ? "\r\n" : "\n";
    auto sep = [&] { return std::string(pick(6) == 0 ? "\t" : pick(6) == 0 ? "  " : " "); };
    std::string t;
    if (pick(6) == 0) t += "# recorded" + eol + eol;
    const bool second = pick(2) == 0;  // the format of today, else the first one
    t += std::string(second ? "kelp-replay 2" : "kelp-replay 1") + eol;
    if (pick(5) != 0) {
        // The whole array is built before one entry is picked, so its random draws are spent
        // whichever is chosen. Adding a zero multiplies the number by ten, which passes 2^64 - 1
        // for anything above 1844674407370955161 and so mostly gives a seed to refuse.
        const std::string seeds[] = {
            "0", "1", "42", "18446744073709551615",
            std::to_string(uint64_t{rng()} << 32 | rng()) + (pick(4) == 0 ? "0" : "")};
        t += "seed" + sep() + seeds[pick(5)] + eol;
    }
    if (pick(8) == 0) t += "# note" + eol;
    if (pick(10) != 0) {
        const std::string scenes[] = {"level-1-1", "a", "#x", "sc\xc3\xa8ne",
                                      std::string(1 + pick(128), 'q')};
        t += "scene" + sep() + scenes[pick(5)] + eol;
    }
    if (pick(12) != 0) t += "frames" + eol;
    const char* keys[] = {"A", "D", "S", "W", "Left",   "Right", "Up", "Down", "Space",
                          "F", "X", "Z", "C", "Escape", "Enter", "P",  "Tab",  "F11"};
    // Spellings a float reader must take: no leading digit, a plus sign, negative zero, exponents
    // from -20 to 19, a subnormal value and one near the largest float.
    auto number = [&]() -> std::string {
        switch (pick(9)) {
            case 0:
                return std::to_string(pick(500));
            case 1:
                return std::to_string(pick(500)) + "." + std::to_string(pick(100000));
            case 2:
                return "-" + std::to_string(pick(50)) + "e" + std::to_string(pick(40) - 20);
            case 3:
                return ".5";
            case 4:
                return "-0";
            case 5:
                return "+3";
            case 6:
                return pick(2) ? "1e-40" : "3.4e38";
            case 7: {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.*g", 1 + pick(12),
                              std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
                return buf;
            }
            default:
                return std::to_string(pick(2000) - 1000);
        }
    };
    for (int lines = pick(40); lines > 0; --lines) {
        std::string line;
        if (pick(3) == 0) {
            const uint64_t repeats[] = {1, 2, 3, 120, 60000};
            // Without the rare 5184000 even the longest replay stays inside the limit: 39 lines of
            // 60000 are 2340000 frames. The rare count fills the whole limit by itself, so any
            // further frame is one too many.
            line += "*" + std::to_string(pick(100) == 0 ? 5184000 : repeats[pick(5)]) + sep();
        }
        for (int tokens = pick(7); tokens > 0; --tokens) {
            int kind = pick(10);
            // The empty mode is listed twice, so a key is plainly held half the time.
            const char* modes[] = {"", "", "+", "-"};
            if (kind < 6 && !second) {
                line += std::string(modes[pick(4)]) + keys[pick(18)];
            } else if (kind < 6) {
                const char* actions[] = {"Left",   "Right", "Jump",  "Drop",
                                         "Strike", "Shoot", "Pause", "Space"};
                const char* menuKeys[] = {"key:Left",  "key:Right",  "key:Up",    "key:Down",
                                          "key:Space", "key:Escape", "key:Enter", "key:A"};
                if (kind < 2) {
                    const char* presses[] = {
                        "press:K",      "press:Left%20Shift", "press:PS4:a", "press:Keypad%20%3a",
                        "press:%C3%A9", "press:Xbox%20One:",  "press:%",     "press:a%2"};
                    // The last names are mistakes; they come now and then.
                    line += presses[pick(30) == 0 ? 5 + pick(3) : pick(5)];
                } else {
                    // Index 7, the last name of either list, comes up only one time in thirty;
                    // otherwise the pick stays within the first seven.
                    int n = pick(30) == 0 ? 7 : pick(7);
                    line += std::string(modes[pick(4)]) + (kind < 4 ? actions[n] : menuKeys[n]);
                }
            } else if (kind < 9) {
                const char* types[] = {"pd", "pu", "pm"};
                const char* ids[] = {"0", "1", "-1", "2147483647", "007"};
                line +=
                    std::string(types[pick(3)]) + ids[pick(5)] + "@" + number() + "," + number();
            } else {
                line += ".";
            }
            line += sep();
        }
        if (second && pick(4) == 0) {
            // Texts: escapes, spaces, and now and then one left open or badly escaped.
            const char* texts[] = {"t\"a b\"",
                                   "e\"\\u306b\\u307b\"",
                                   "v\"\\\"q\\\\ \\t\"",
                                   "t\"\xc3\xa4\"",
                                   "t\"\"",
                                   "v\"12\" t\"3\"",
                                   "t\"open",
                                   "e\"\\x\"",
                                   "t\"\\ud800\""};
            line += texts[pick(30) == 0 ? 6 + pick(3) : pick(6)];
        }
        t += line + eol;
    }
    // Only the newline goes, so a replay with Windows line ends is left with a bare carriage
    // return as its last byte.
    if (pick(4) == 0 && !t.empty()) t.pop_back();  // no last newline
    // Now and then a slip of the hand: a few bytes changed, put in or taken out.
    if (pick(3) == 0) {
        // The NUL is added as a character of its own, since one inside the literal would end the
        // string there.
        const std::string bytes = std::string(" \n\t*+-@,.0123456789pdumDASpace#e") + '\0' + '\xff';
        // Erasing can empty the text, and the remainder by its size below would then divide by
        // zero, so the size is checked before each edit.
        for (int edits = 1 + pick(3); edits > 0 && !t.empty(); --edits) {
            std::size_t at = rng() % t.size();
            char c = bytes[rng() % bytes.size()];
            switch (pick(3)) {
                case 0:
                    t[at] = c;
                    break;
                case 1:
                    t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c);
                    break;
                default:
                    t.erase(at, 1);
            }
        }
    }
    return t;
}

TEST(ReplayRoundTripTest, EveryGeneratedReplayThatReadsWritesBackAsTheSameFrames) {
    // The seed is fixed, so a failing case number comes up again on the next run. Any change to
    // the draws in GenerateReplay changes all the cases after it, and may move the counts checked
    // at the end.
    std::mt19937 rng(20240607);
    int read = 0;
    const int kCases = 3000;
    for (int i = 0; i < kCases; ++i) {
        std::string text = GenerateReplay(rng);
        read += ReadError(text).empty();
        // The check runs on refused texts too, not only on those that read. An empty answer means
        // that nothing was broken.
        std::string broken = CheckReplayText(text);
        ASSERT_EQ(broken, "") << "case " << i << ":\n" << text;
    }
    // Enough of them read for the round trip to be what is tried, and enough are refused.
    EXPECT_GT(read, kCases / 3);
    // With 3000 cases, more than 1000 and fewer than 2700 must read. A change to how often the
    // generator errs has to stay between the two.
    EXPECT_LT(read, kCases - kCases / 10);
}

TEST(ReplayRoundTripTest, TheShippedReplaysAndHostileTextKeepThePromises) {
    int shipped = 0;
    for (const auto& e : fs::directory_iterator(fs::path(KELP_CONTENT_DIR) / "replays")) {
        // Binary mode keeps line ends and control bytes as they are in the file, so the reader
        // sees what is really stored.
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_EQ(ReadError(s.str()), "");
        EXPECT_EQ(CheckReplayText(s.str()), "");
        ++shipped;
    }
    // Without this floor an empty folder would let the loop pass without checking a single replay.
    EXPECT_GE(shipped, 6);
    // No particular error is expected here. Each text may read or be refused, as long as
    // CheckReplayText finds nothing broken. The last one is a name of exactly 128 bytes, each
    // opening a UTF-8 sequence that is never finished.
    const std::string hostile[] = {
        "",
        std::string(1, '\0'),
        "kelp-replay 1",
        "kelp-replay 1\nframes",
        kHead + "*5184000 .\n",
        kHead + std::string(kLine, '.') + "\n",
        kHead + "*1 *2 D\n",
        kHead + "+\n",
        kHead + "pd@1,2\n",
        kHead + "pd0@1,2,3\n",
        kHead + "pd0,1@2\n",
        "kelp-replay 1\nscene " + std::string(128, '\xc3') + "\nframes\n.\n",
    };
    for (const std::string& t : hostile) EXPECT_EQ(CheckReplayText(t), "") << t.substr(0, 80);
}

}  // namespace
}  // namespace kelp
