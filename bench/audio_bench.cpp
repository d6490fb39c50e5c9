// What the audio costs at start-up: synthesising every shipped effect and music loop from its
// file, as the loader does when the game first asks for each clip.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "engine/audio/audio_loader.h"

namespace {

// The folder built in at compile time is the fallback. Main sets the --content folder while it
// reads the command line, so this must be called after that, as the benchmark bodies do.
std::string Content() {
    return kelp::bench::ContentDir().empty() ? std::string(KELP_CONTENT_DIR)
                                             : kelp::bench::ContentDir();
}

// The clip names of the files in content/SUBDIR with the extension.
std::vector<std::string> Clips(const char* subdir, const char* ext) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception, and Synthesise then reports that there are no sounds.
    for (const auto& e : std::filesystem::directory_iterator(Content() + "/" + subdir, ec))
        if (e.path().extension() == ext) names.push_back(e.path().stem().string());
    return names;
}

void Synthesise(benchmark::State& state, const std::vector<std::string>& names) {
    if (names.empty()) {
        state.SkipWithError(("no sounds in " + Content()).c_str());
        return;
    }
    const std::string dir = Content();
    std::size_t samples = 0;
    // Only loading is timed, as the names were gathered before the loop. The sample count restarts
    // in each iteration, so the counters describe one pass over the clips and not the sum of all
    // passes.
    for (auto _ : state) {
        samples = 0;
        for (const auto& n : names) {
            auto clip = kelp::LoadAudioClip(dir, n);
            samples += clip->frames();
            benchmark::DoNotOptimize(clip);
        }
    }
    state.counters["clips"] = static_cast<double>(names.size());
    // Frames become seconds at 44100 a second: 88200 frames count as 2.
    state.counters["seconds_of_sound"] = static_cast<double>(samples) / 44100.0;
}

void BM_SynthEffects(benchmark::State& state) {
    Synthesise(state, Clips("sounds", ".sfx"));
}
void BM_SynthMusic(benchmark::State& state) {
    Synthesise(state, Clips("music", ".music"));
}
void BM_SynthAll(benchmark::State& state) {
    auto names = Clips("sounds", ".sfx");
    for (auto& n : Clips("music", ".music")) names.push_back(n);
    Synthesise(state, names);
}

BENCHMARK(BM_SynthEffects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthMusic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must be registered before Main, which works out the figures after the run. The name looked
    // up has to match the benchmark function's; 2,500,000 ns are shown as 2.5 ms.
    kelp::bench::Figure(
        "audio_synth_all_ms",
        [](const kelp::bench::Results& r) { return r.NsPerIteration("BM_SynthAll") / 1e6; }, "ms");
    return kelp::bench::Main(argc, argv);
}
