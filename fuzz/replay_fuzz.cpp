// libFuzzer target for the replay reader and writer: any bytes as a replay (see replay_fuzz.h).
// The unit tests call CheckReplayText over generated replays, so it runs without clang too.
#include "fuzz/replay_fuzz.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/replay.h"

namespace kelp {
namespace {

struct Run {
    InputFrame frame;
    uint64_t count = 0;
};

/// The frames as runs of differing neighbours, so that two spellings of a replay compare equal.
bool ReadRuns(ReplayReader& reader, std::vector<Run>& out, std::string& error) {
    InputFrame f;
    uint64_t n = 0;
    while (reader.NextRun(f, n, error)) {
        if (!out.empty() && out.back().frame == f)
            out.back().count += n;
        else
            out.push_back({f, n});
    }
    return error.empty();
}

std::string CheckRefusal(const std::string& error) {
    if (error.empty()) return "refused without a message";
    if (error.find_first_of("\r\n") != std::string::npos) return "a refusal of two lines: " + error;
    if (error.size() > 300) return "a refusal of " + std::to_string(error.size()) + " characters";
    if (error.find("replay") == std::string::npos)
        return "a refusal that names no replay: " + error;
    return "";
}

/// The frame at `index` of `runs`.
const InputFrame& FrameAt(const std::vector<Run>& runs, uint64_t index) {
    for (const Run& r : runs) {
        if (index < r.count) return r.frame;
        index -= r.count;
    }
    std::abort();
}

std::optional<std::string> Write(uint64_t seed, const std::string& scene,
                                 const std::vector<Run>& runs, std::string& error) {
    ReplayWriter w;
    if (!w.Begin(seed, scene, error)) return std::nullopt;
    for (const Run& r : runs)
        if (!w.Add(r.frame, r.count, error)) return std::nullopt;
    return w.Finish(error);
}

}  // namespace

std::string CheckReplayText(std::string_view text) {
    std::string error;
    auto a = ReplayReader::FromText(std::string(text), error);
    if (!a) return CheckRefusal(error);
    std::vector<Run> runs;
    if (!ReadRuns(*a, runs, error)) return CheckRefusal(error);
    uint64_t total = 0;
    for (const Run& r : runs) total += r.count;
    if (total > ReplayLimits::kFrames) return "took " + std::to_string(total) + " frames";

    std::string scene = a->scene();
    if (scene.empty()) {
        // A replay may leave its scene to the command line, but what is written names one: the
        // frames go back under a stand-in name.
        if (ReplayWriter().Begin(a->seed(), scene, error)) return "an empty scene name was written";
        scene = "unnamed";
    }
    std::optional<std::string> written = Write(a->seed(), scene, runs, error);
    if (!written) return "the writer refuses what the reader took: " + error;
    auto b = ReplayReader::FromText(*written, error);
    if (!b) return "the written header does not read back: " + error;
    if (b->seed() != a->seed() || b->scene() != scene) return "the header changed";
    std::vector<Run> again;
    if (!ReadRuns(*b, again, error)) return "the written frames do not read back: " + error;
    if (again.size() != runs.size())
        return std::to_string(runs.size()) + " runs came back as " + std::to_string(again.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!(again[i].frame == runs[i].frame) || again[i].count != runs[i].count)
            return "run " + std::to_string(i) + " came back changed";
    std::optional<std::string> rewritten = Write(b->seed(), b->scene(), again, error);
    if (!rewritten || *rewritten != *written) return "writing the written replay changes it";

    // Frame by frame (over the first frames: a repeat may stand for millions), and after a skip.
    if (!a->Rewind(error)) return "cannot rewind: " + error;
    InputFrame f;
    const uint64_t shown = std::min<uint64_t>(total, 2000);
    for (uint64_t i = 0; i < shown; ++i)
        if (!a->Next(f, error) || !(f == FrameAt(runs, i)))
            return "frame " + std::to_string(i) + " differs from its run " + error;
    if (!a->Rewind(error)) return "cannot rewind: " + error;
    const uint64_t skip = total / 2;
    std::optional<uint64_t> skipped = a->Skip(skip, error);
    if (!skipped || *skipped != skip || a->position() != skip)
        return "skipping " + std::to_string(skip) + " frames went wrong " + error;
    if (skip < total && (!a->Next(f, error) || !(f == FrameAt(runs, skip))))
        return "the frame after a skip differs " + error;
    skipped = a->Skip(UINT64_MAX, error);
    if (!skipped || a->position() != total || a->Next(f, error) || !error.empty())
        return "the replay does not end after its last frame " + error;
    return "";
}

}  // namespace kelp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string broken =
        kelp::CheckReplayText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "replay_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
