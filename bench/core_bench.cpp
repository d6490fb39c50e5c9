// The cost of the frame loop itself: a frame over 1,000 components that do nothing, against a
// frame over no objects at all; and 1,000 routines resuming each frame, against the same 1,000
// components without routines.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_report.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

constexpr int kCount = 1000;

/// Runs every hook and does nothing in any.
class Idle : public kelp::Component {};

kelp::Routine EveryFrame() {
    for (;;) co_await kelp::NextFrame{};
}

/// An engine with `objects` objects of one idle component each, joined to the frame loop.
std::unique_ptr<kelp::Engine> MakeEngine(kelp::Registry& registry, int objects, bool withRoutines) {
    auto engine = std::make_unique<kelp::Engine>(std::string(), registry);
    for (int i = 0; i < objects; ++i) {
        kelp::GameObject* o = engine->CreateObject("Idle " + std::to_string(i));
        Idle* c = o->AddComponent<Idle>();
        if (withRoutines) c->StartRoutine(EveryFrame());
    }
    engine->Frame();  // created between frames, they join at this flush
    return engine;
}

void RunFrames(benchmark::State& state, int objects, bool withRoutines) {
    kelp::Registry registry;
    auto engine = MakeEngine(registry, objects, withRoutines);
    for (auto _ : state) engine->Frame();
    if (withRoutines && engine->routines().RunningCount() != static_cast<std::size_t>(objects))
        state.SkipWithError("routines were lost");
}

void BM_EmptyFrame(benchmark::State& state) {
    RunFrames(state, 0, false);
}
void BM_Frame1000Idle(benchmark::State& state) {
    RunFrames(state, kCount, false);
}
void BM_Frame1000Routines(benchmark::State& state) {
    RunFrames(state, kCount, true);
}

}  // namespace

int main(int argc, char** argv) {
    kelp::log::SetConsole(false);
    // Taking turns, so that a slow spell of the machine does not land on one side only.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("BM_EmptyFrame", BM_EmptyFrame)->UseRealTime();
        benchmark::RegisterBenchmark("BM_Frame1000Idle", BM_Frame1000Idle)->UseRealTime();
        benchmark::RegisterBenchmark("BM_Frame1000Routines", BM_Frame1000Routines)->UseRealTime();
    }
    using kelp::bench::Results;
    kelp::bench::Figure(
        "frame_empty_us", [](const Results& r) { return r.NsPerIteration("BM_EmptyFrame") / 1e3; },
        "us");
    // What 1,000 idle components add to a frame, the empty loop's cost taken off.
    kelp::bench::Figure(
        "frame_1000_idle_components_us",
        [](const Results& r) {
            return (r.NsPerIteration("BM_Frame1000Idle") - r.NsPerIteration("BM_EmptyFrame")) / 1e3;
        },
        "us");
    // What resuming 1,000 waiting routines adds to that frame.
    kelp::bench::Figure(
        "routines_1000_resume_us",
        [](const Results& r) {
            return (r.NsPerIteration("BM_Frame1000Routines") -
                    r.NsPerIteration("BM_Frame1000Idle")) /
                   1e3;
        },
        "us");
    return kelp::bench::Main(argc, argv);
}
