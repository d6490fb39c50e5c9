#pragma once
// Recorded input: a header with the seed and the scene, then one input frame per simulation
// frame. The headless runner plays it; the windowed game records it.
//
//   kelp-replay 2
//   seed 42
//   scene level-1-1
//   frames
//   Right              <- the Right action held
//   Right +Jump        <- Right held, Jump pressed this frame (and held)
//   -Jump Right        <- Jump let go this frame
//   *120 Right         <- the same frame 120 times
//   +key:Enter         <- the menus' Enter key pressed (key:Left, key:Up, key:Escape, ...)
//   press:K            <- the K key went down (press:PS4:a for a controller's input; spaces,
//                         '%' and ':' in names as %20, %25, %3A); what a rebinding listens for
//   pd0@120,40         <- pointer 0 down at (120, 40); pu0@.. up, pm0@.. move
//   fd10@120,40        <- the same for a finger on a touch screen (fu, fm)
//   t"a b"             <- text typed this frame, as a JSON string ("\u00e4", "\"", "\\")
//   e"にほ"            <- an input method composing this (uncommitted) text
//   v"12"              <- pasted with Ctrl+V
//   .                  <- nothing held
//
// Actions are recorded, not keys, so that a replay plays the same whatever the bindings. The
// first format ("kelp-replay 1") named keyboard keys (A, D, Space, Escape, ...); it is still read,
// each key doing what the default bindings make it do.
//
// A replay comes from outside (a file anyone can hand the game), so reading it is bounded: it is
// read a line at a time and repeats are expanded only as frames are played, and whatever passes
// one of the limits below is refused with one error. The writer refuses what the reader would.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/input_frame.h"

namespace kelp {

struct ReplayLimits {
    static constexpr std::uint64_t kFileBytes = 64ull << 20;
    static constexpr std::size_t kLineChars = 65536;
    static constexpr std::uint64_t kFrames = 24ull * 60 * 60 * 60;  // a day at 60 frames a second
    static constexpr std::size_t kTokenChars = 64;
    static constexpr std::size_t kSceneChars = 128;
    static constexpr std::size_t kPointerEvents = 256;  // in one frame
    /// A text token: its letter, the quotes, and every byte escaped at worst (\u001f).
    static constexpr std::size_t kTextTokenChars = 3 + 6 * kMaxTextBytes;
    // Every frame within the limits writes as one line the reader takes back: a repeat, two
    // tokens of at most 7 characters per action and of at most 14 per menu key, presses of at
    // most a token each, pointer events of at most 46, and the three texts.
    static_assert(22 + static_cast<std::size_t>(Action::Count) * 2 * 8 +
                      static_cast<std::size_t>(Key::Count) * 2 * 15 +
                      kMaxPressesPerFrame * (kTokenChars + 1) + kPointerEvents * 46 +
                      3 * (kTextTokenChars + 1) <=
                  kLineChars);
};

/// A whole replay in memory (what the recorder and the level bot build).
struct Replay {
    uint64_t seed = 1;
    std::string scene;
    std::vector<InputFrame> frames;
};

/// Reads a replay as a stream: the header on opening, then frames on demand, so that memory stays
/// the same whatever the repeat counts and nothing is read past the frames asked for. Errors name
/// the line ("replay line 7: ..."); after one every read fails with it.
class ReplayReader {
  public:
    /// Opens a file and reads its header. Files that cannot be read twice (pipes, devices) are
    /// copied in first, within the same limits.
    static std::unique_ptr<ReplayReader> Open(const std::string& path, std::string& error);
    /// Reads from text held in memory.
    static std::unique_ptr<ReplayReader> FromText(std::string text, std::string& error);

    uint64_t seed() const { return seed_; }
    const std::string& scene() const { return scene_; }
    /// Frames read (or skipped) since the first.
    uint64_t position() const { return position_; }

    /// The next frame; false at the end, or with `error` set on a bad line.
    bool Next(InputFrame& frame, std::string& error);
    /// The rest of the current line's run: its frame and how many frames that is (at least 1).
    bool NextRun(InputFrame& frame, uint64_t& count, std::string& error);
    /// Moves past up to `count` frames without expanding them; how many there were, nullopt
    /// (with `error`) on a bad line.
    std::optional<uint64_t> Skip(uint64_t count, std::string& error);
    /// Back to the first frame.
    bool Rewind(std::string& error);

  private:
    enum class LineRead { Line, End, Failed };

    ReplayReader(std::unique_ptr<std::istream> in, std::string name);
    bool ReadHeader(std::string& error);
    LineRead ReadLine(std::string& error);
    /// Reads the next frame line into the current run; false at the end or on an error.
    bool NextLine(std::string& error);
    bool Fail(const std::string& what, std::string& error);
    bool Take(uint64_t count, std::string& error);

    std::unique_ptr<std::istream> in_;
    int version_ = 2;   // of the format, from the header
    std::string name_;  // the file, in errors about it as a whole
    std::string line_;
    uint64_t bytes_ = 0, lineNo_ = 0;
    uint64_t seed_ = 1;
    std::string scene_;
    uint64_t framesStart_ = 0, framesLineNo_ = 0;  // where the frames begin, for Rewind
    InputFrame run_;
    uint64_t runLeft_ = 0, runLineNo_ = 0;
    uint64_t position_ = 0;
    std::string error_;
};

/// Builds the text form a run of frames at a time; consecutive identical frames become one line.
/// It refuses what the reader would: an empty or spaced scene name, too many frames, too many
/// pointer events in a frame, a coordinate that is not a finite number, a text over the size limit.
class ReplayWriter {
  public:
    bool Begin(uint64_t seed, const std::string& scene, std::string& error);
    /// `count` frames of `frame`.
    bool Add(const InputFrame& frame, uint64_t count, std::string& error);
    /// The text, once the last run is written.
    std::optional<std::string> Finish(std::string& error);

  private:
    bool Flush(std::string& error);

    std::string text_;
    InputFrame run_;
    uint64_t runLength_ = 0, frames_ = 0;
    bool begun_ = false;
};

/// Reads every frame into memory (fine for the short replays of tests; players stream them with
/// ReplayReader). nullopt with `error` (line number included) when malformed.
std::optional<Replay> ParseReplay(const std::string& text, std::string& error);
std::optional<Replay> LoadReplay(const std::string& path, std::string& error);
/// Writes the text form; nullopt with `error` for a replay the reader would refuse.
std::optional<std::string> FormatReplay(const Replay& replay, std::string& error);

}  // namespace kelp
