// Loading tile maps into a running engine: a checkerboard of solid tiles (every solid tile
// touching the next only at corners, so every empty cell inside is a cave of its own) and a map
// of lone tiles (every tile a piece of ground of its own) against a plain map of the checker's
// size with as many solid tiles in one block. A load here is what a scene change costs: the map
// read and converted, its objects and collision built, and the map torn down again. Measured
// with World 1's tileset and sprites, each tile drawn as in a level.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/tiled_scene.h"
#include "engine/render/render_assets.h"
#include "engine/store/key_value_store.h"
#include "game/game_types.h"

namespace {

using namespace kelp;
using json = nlohmann::json;

std::string Content() {
    return bench::ContentDir().empty() ? std::string(KELP_CONTENT_DIR) : bench::ContentDir();
}

enum class Pattern { Checker, Plain, Empty, Islands };

// A map twice as wide as high holding `solid` solid tiles, filled from the bottom row up: the
// plain map is as large as the checkerboard.
std::string MapText(Pattern pattern, int solid) {
    const int cellsPerTile = pattern == Pattern::Islands ? 4 : 2;
    int height = 2;
    while (2 * height * height < cellsPerTile * solid) ++height;
    const int width = 2 * height;
    std::vector<int> data(static_cast<std::size_t>(width) * height, 0);
    const int grass = 2;  // tiles.tsj tile 1: a full solid square
    int placed = 0;
    for (int row = height - 1; row >= 0 && placed < solid && pattern != Pattern::Empty; --row)
        for (int col = 0; col < width && placed < solid; ++col) {
            bool on =
                pattern == Pattern::Plain ||
                (pattern == Pattern::Islands ? row % 2 == 0 && col % 2 == 0 : (row + col) % 2 == 0);
            if (!on) continue;
            data[static_cast<std::size_t>(row) * width + col] = grass;
            ++placed;
        }
    json layer = {{"type", "tilelayer"}, {"id", 1},     {"name", "Ground"}, {"width", width},
                  {"height", height},    {"x", 0},      {"y", 0},           {"opacity", 1},
                  {"visible", true},     {"data", data}};
    json map = {{"type", "map"},
                {"version", "1.8"},
                {"orientation", "orthogonal"},
                {"renderorder", "right-down"},
                {"width", width},
                {"height", height},
                {"tilewidth", 16},
                {"tileheight", 16},
                {"infinite", false},
                {"nextlayerid", 2},
                {"nextobjectid", 1},
                {"tilesets", json::array({{{"firstgid", 1}, {"source", "tiles.tsj"}}})},
                {"layers", json::array({layer})}};
    return map.dump();
}

struct Loader {
    explicit Loader(int solid) {
        log::SetConsole(false);
        RegisterGameTypes();
        engine = std::make_unique<Engine>(Content());
        InstallRenderAssets(*engine, Content());
        const std::string dir = Content();
        texts = {MapText(Pattern::Checker, solid), MapText(Pattern::Plain, solid),
                 MapText(Pattern::Empty, solid), MapText(Pattern::Islands, solid)};
        const Registry* registry = &engine->registry();
        engine->SetSceneReader(
            ".tmj",
            [this, registry, dir](const std::string&, const SceneInfo& scene, std::string& error) {
                tiled::LoadOptions options;
                options.contentDir = dir;
                options.registry = registry;
                const std::string& text = scene.name == "checker"   ? texts[0]
                                          : scene.name == "plain"   ? texts[1]
                                          : scene.name == "islands" ? texts[3]
                                                                    : texts[2];
                return tiled::LoadTiledSceneText(text, dir + "/" + scene.file, options, error);
            });
        engine->scenes().Add("checker", "levels/bench-checker.tmj");
        engine->scenes().Add("plain", "levels/bench-plain.tmj");
        engine->scenes().Add("empty", "levels/bench-empty.tmj");
        engine->scenes().Add("islands", "levels/bench-islands.tmj");
    }

    std::unique_ptr<Engine> engine;
    std::vector<std::string> texts;
};

void RunLoad(benchmark::State& state, const char* scene) {
    Loader loader(static_cast<int>(state.range(0)));
    Engine& e = *loader.engine;
    for (auto _ : state) {
        if (!e.LoadSceneNow(scene) || !e.LoadSceneNow("empty")) {
            state.SkipWithError("the map did not load");
            return;
        }
    }
}

void BM_CheckerLoad(benchmark::State& state) {
    RunLoad(state, "checker");
}
void BM_PlainLoad(benchmark::State& state) {
    RunLoad(state, "plain");
}
void BM_IslandsLoad(benchmark::State& state) {
    RunLoad(state, "islands");
}

}  // namespace

int main(int argc, char** argv) {
    // Taking turns, so that a slow spell of the machine does not land on one side only.
    for (int round = 0; round < 3; ++round) {
        for (int cells : {12500, 50000}) {
            benchmark::RegisterBenchmark("BM_CheckerLoad", BM_CheckerLoad)
                ->Arg(cells)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_PlainLoad", BM_PlainLoad)
                ->Arg(cells)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_IslandsLoad", BM_IslandsLoad)
                ->Arg(cells)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    using kelp::bench::Results;
    kelp::bench::Target(
        "tiles_checker_vs_plain_load",
        [](const Results& r) {
            return r.NsPerIteration("BM_CheckerLoad/50000") /
                   r.NsPerIteration("BM_PlainLoad/50000");
        },
        "<=", 3);
    kelp::bench::Figure(
        "tiles_checker_load_ms",
        [](const Results& r) { return r.NsPerIteration("BM_CheckerLoad/50000") / 1e6; }, "ms");
    kelp::bench::Figure(
        "tiles_plain_load_ms",
        [](const Results& r) { return r.NsPerIteration("BM_PlainLoad/50000") / 1e6; }, "ms");
    kelp::bench::Figure(
        "tiles_islands_vs_plain_load",
        [](const Results& r) {
            return r.NsPerIteration("BM_IslandsLoad/50000") /
                   r.NsPerIteration("BM_PlainLoad/50000");
        },
        "x");
    // Four times the cells: 1 when the load grows with the cells, 4 when with their square.
    kelp::bench::Figure(
        "tiles_checker_growth",
        [](const Results& r) {
            return r.NsPerIteration("BM_CheckerLoad/50000") /
                   (4 * r.NsPerIteration("BM_CheckerLoad/12500"));
        },
        "x");
    return kelp::bench::Main(argc, argv);
}
