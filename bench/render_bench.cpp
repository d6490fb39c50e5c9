// What the renderer costs: a screen of tiles and sprites drawn through the whole pipeline
// (gather, cull, sort, draw with the software renderer) against a bare SDL_RenderCopy loop
// of the same rectangles; a level ten times longer with the same screen (culling); the time
// to the first frame against a minimal SDL program; and the peak memory.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/offscreen.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/window.h"

namespace {

using namespace kelp;

std::string Content() {
    return bench::ContentDir().empty() ? std::string("content") : bench::ContentDir();
}

Registry& Types() {
    static Registry r = [] {
        Registry reg;
        RegisterRenderTypes(reg);
        return reg;
    }();
    return r;
}

// A level: `columns` x 17 ground tiles in two layers from x = -15 on, 100 characters on
// screen, and the camera over its start (30 x 17 tiles in view).
struct Level {
    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
    std::unique_ptr<OffscreenRenderer> out;
    FramePlan plan;

    Level(int tiles, int sprites, int layers = 1) {
        engine = std::make_unique<Engine>(Content(), Types());
        render = InstallRenderAssets(*engine, Content());
        GameObject* cam = engine->CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>()->orthographicSize = 8.4375f;
        SpriteRef tileArt[] = {engine->assets().Get<Sprite>("tile-dirt"),
                               engine->assets().Get<Sprite>("tile-grass"),
                               engine->assets().Get<Sprite>("tile-rock")};
        SpriteRef hero = engine->assets().Get<Sprite>("hero-idle-0");
        int perLayer = tiles / layers;
        for (int l = 0; l < layers; ++l)
            for (int i = 0; i < perLayer; ++i) {
                GameObject* o = engine->CreateObject("Tile");
                // 17 rows; columns run on to the right past the view.
                o->transform().localPosition =
                    Vec3{-14.5f + static_cast<float>(i / 17), -8 + static_cast<float>(i % 17), 0};
                auto* r = o->AddComponent<SpriteRenderer>();
                r->sprite = tileArt[(i + l) % 3];
                r->sortingLayer = l ? "Middle" : "Background";
            }
        for (int i = 0; i < sprites; ++i) {
            GameObject* o = engine->CreateObject("Hero");
            o->transform().localPosition = Vec3{-13 + static_cast<float>(i % 20) * 1.3f,
                                                -6 + static_cast<float>(i / 20) * 2.5f, 0};
            if (i % 2) o->transform().localScale = Vec3{-1, 1, 1};
            auto* r = o->AddComponent<SpriteRenderer>();
            r->sprite = hero;
            r->sortingOrder = i % 7;
        }
        engine->Frame();  // everything joins
        std::string error;
        out = OffscreenRenderer::Create(error);
    }
    void Draw() {
        render->Collect(*engine, plan);
        out->Render(plan, render->atlas());
    }
};

void BM_RenderScreen(benchmark::State& state) {
    Level level(1020, 100, 2);
    if (!level.out) return state.SkipWithError("no software renderer");
    for (auto _ : state) level.Draw();
    state.counters["copies"] = static_cast<double>(level.out->canvas().stats().copies);
}

// The same rectangles copied straight from the atlas texture, with nothing gathered or sorted.
void BM_RawCopy(benchmark::State& state) {
    Level level(1020, 100, 2);
    if (!level.out) return state.SkipWithError("no software renderer");
    level.Draw();  // uploads the atlas and gives the rectangles
    std::vector<std::pair<SDL_Rect, SDL_Rect>> copies;
    const View& v = *level.plan.view;
    for (uint32_t i : level.plan.world) {
        const DrawItem& it = level.plan.items[i];
        const Sprite& s = *it.sprite;
        Vec2 p = v.ToPixels(it.position);
        SDL_Rect src{s.atlasX, s.atlasY, s.width, s.height};
        SDL_Rect dst{static_cast<int>(std::lround(p.x - s.width / 2.0f)),
                     static_cast<int>(std::lround(p.y - s.height / 2.0f)), s.width, s.height};
        copies.push_back({src, dst});
    }
    // A texture of the same atlas on the same kind of renderer.
    SDL_Renderer* r = level.out->sdlRenderer();
    const Atlas& atlas = *level.render->atlas();
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       atlas.width(), atlas.height());
    SDL_UpdateTexture(t, nullptr, atlas.pixels().data(), atlas.width() * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 30, 45, 90, 255);
        SDL_RenderClear(r);
        for (auto& [src, dst] : copies) SDL_RenderCopy(r, t, &src, &dst);
        SDL_RenderPresent(r);
    }
    SDL_DestroyTexture(t);
    state.counters["copies"] = static_cast<double>(copies.size());
}

void BM_Level(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)), 0);
    if (!level.out) return state.SkipWithError("no software renderer");
    for (auto _ : state) level.Draw();
    state.counters["drawn"] = static_cast<double>(level.plan.world.size());
}

// From nothing to the first frame on screen: video, window, renderer, atlas, scene, a frame.
void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        SDL_Init(SDL_INIT_EVENTS);
        std::string error;
        auto window = GameWindow::Open(WindowOptions{"Kelp", 1, false, false}, error);
        if (!window) {
            state.SkipWithError(error.c_str());
            break;
        }
        Engine engine(Content(), Types());
        RenderSystem* render = InstallRenderAssets(engine, Content());
        engine.scenes().Add("showcase", "render/showcase.json");
        engine.LoadSceneNow("showcase");
        engine.Frame();
        FramePlan plan;
        render->Collect(engine, plan);
        window->Present(plan, render->atlas());
        window.reset();
        SDL_Quit();
    }
}

// The least an SDL program does for the same: the same subsystems, one window, one frame.
void BM_MinimalSdl(benchmark::State& state) {
    for (auto _ : state) {
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        TTF_Init();
        SDL_Window* w = SDL_CreateWindow("min", 0, 0, 480, 270, 0);
        SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
        if (!r) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(w);
        TTF_Quit();
        SDL_Quit();
    }
}

// Interleaved registrations spread a busy machine's noise over both sides of each ratio.
void Register() {
    for (int rep = 0; rep < 3; ++rep) {
        benchmark::RegisterBenchmark("BM_RenderScreen", BM_RenderScreen)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("BM_RawCopy", BM_RawCopy)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("BM_Level", BM_Level)
            ->Arg(500)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("BM_Level", BM_Level)
            ->Arg(5000)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("BM_FirstFrame", BM_FirstFrame)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("BM_MinimalSdl", BM_MinimalSdl)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    }
}

}  // namespace

// Peak memory of a game's drawing on its own: a child process loads the atlas and a level of
// 5,000 tiles and 100 characters and draws 300 frames; its peak resident size, in MB.
double PeakRssOfALevel() {
    pid_t pid = fork();
    if (pid == 0) {
        {
            Level level(5000, 100);
            for (int i = 0; i < 300 && level.out; ++i) {
                level.engine->Frame();
                level.Draw();
            }
        }
        _exit(0);
    }
    if (pid < 0) return NAN;
    int status = 0;
    waitpid(pid, &status, 0);
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

int main(int argc, char** argv) {
    // The same windowless video driver for both sides of the first-frame ratio.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    kelp::log::SetConsole(false);
    static const double peakRss = PeakRssOfALevel();
    Register();
    kelp::bench::Target(
        "render_vs_raw_copy",
        [](const kelp::bench::Results& r) {
            return r.NsPerIteration("BM_RenderScreen") / r.NsPerIteration("BM_RawCopy");
        },
        "<=", 1.2);
    kelp::bench::Target(
        "render_5000_vs_500_tiles",
        [](const kelp::bench::Results& r) {
            return r.NsPerIteration("BM_Level/5000") / r.NsPerIteration("BM_Level/500");
        },
        "<=", 1.1);
    kelp::bench::Target(
        "first_frame_vs_min_sdl",
        [](const kelp::bench::Results& r) {
            return r.NsPerIteration("BM_FirstFrame") / r.NsPerIteration("BM_MinimalSdl");
        },
        "<=", 1.5);
    kelp::bench::Target(
        "peak_rss_mb", [](const kelp::bench::Results&) { return peakRss; }, "<=", 80);
    kelp::bench::Figure(
        "render_screen",
        [](const kelp::bench::Results& r) { return r.NsPerIteration("BM_RenderScreen") / 1000; },
        "us");
    kelp::bench::Figure(
        "first_frame",
        [](const kelp::bench::Results& r) { return r.NsPerIteration("BM_FirstFrame") / 1e6; },
        "ms");
    return kelp::bench::Main(argc, argv);
}
