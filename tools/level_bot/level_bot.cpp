// Plays a level to its flag and writes the replay: the level's scene is loaded with the engine,
// the player's state is read each frame and the keys are chosen from it and from the map's
// tiles. Build it against the game (see tools/level_bot/README.md) and run
//   level_bot CONTENT_DIR SCENE MAP.tmj OUT.replay [MAX_FRAMES]
// It knows running, jumps over walls and pits (the air jump for the wide ones), wall climbing,
// waiting for the moving platforms named "Moving Platform N", and enemies: it strikes what comes
// into reach (turning round for what comes from behind), shoots enemies ahead while it has
// skill shots, stops for walkers close ahead, jumps over flame vents, fireballs and stones, and
// waits at a gap until the lava ball in it has sunk.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "engine/core/engine.h"
#include "engine/core/replay.h"
#include "engine/physics/collider.h"
#include "engine/store/key_value_store.h"
#include "engine/store/sqlite_store.h"
#include "game/combat/projectile.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/enemy_ai.h"
#include "game/enemies/fire_ball_ai.h"
#include "game/enemies/fire_evil.h"
#include "game/enemies/fish_ai.h"
#include "game/enemies/flame_fire.h"
#include "game/enemies/monster_fish.h"
#include "game/enemies/monster_iv.h"
#include "game/enemies/pathed_projectile.h"
#include "game/flow/game_manager.h"
#include "game/movement/controller2d.h"
#include "game/movement/platform_controller.h"
#include "game/movement/player.h"
#include "tools/level_bot/boss_fight.h"

using namespace kelp;
using json = nlohmann::json;

namespace {

struct Grid {
    int w = 0, h = 0;
    std::vector<int> solid, oneWay;         // by world cell (col, up)
    std::set<std::pair<int, int>> hazards;  // spikes to jump over
    bool Solid(int c, int up) const {
        return c >= 0 && c < w && up >= 0 && up < h && solid[up * w + c];
    }
    bool OneWay(int c, int up) const {
        return c >= 0 && c < w && up >= 0 && up < h && oneWay[up * w + c];
    }
    /// Anything to stand on in column c from row `up` down (a pit has nothing at all).
    bool HasFloor(int c) const {
        for (int u = 0; u < h; ++u)
            if (Solid(c, u)) return true;
        return false;
    }
};

/// What each gid of the map's tilesets is: 1 solid, 2 one-way, 0 neither. A tile with a
/// collision shape is solid unless its `solid` is false, as the map reader has it.
std::vector<int> TileKinds(const json& map, const std::filesystem::path& dir) {
    std::vector<int> kinds;
    for (const json& ref : map["tilesets"]) {
        json ts = ref;
        if (ref.contains("source")) {
            const std::filesystem::path file = dir / ref["source"].get<std::string>();
            std::ifstream in(file);
            ts = json::parse(in, nullptr, false);
            if (!in.is_open() || !ts.is_object()) {
                std::cerr << "cannot read the tileset " << file.string() << "\n";
                std::exit(2);
            }
        }
        const size_t first = ref["firstgid"].get<size_t>();
        const size_t count = ts.value("tilecount", 0);
        if (kinds.size() < first + count) kinds.resize(first + count, 0);
        for (const json& t : ts.value("tiles", json::array())) {
            bool solid = t.contains("objectgroup"), oneWay = false;
            for (const json& p : t.value("properties", json::array())) {
                if (p["name"] == "solid") solid = p["value"].get<bool>();
                if (p["name"] == "oneWay") oneWay = p["value"].get<bool>();
            }
            const size_t gid = first + t["id"].get<size_t>();
            if (gid >= kinds.size()) kinds.resize(gid + 1, 0);
            kinds[gid] = oneWay ? 2 : solid ? 1 : 0;
        }
    }
    return kinds;
}

Grid ReadGrid(const std::string& path) {
    std::ifstream in(path);
    json m = json::parse(in);
    const std::vector<int> kinds = TileKinds(m, std::filesystem::path(path).parent_path());
    Grid g;
    g.w = m["width"];
    g.h = m["height"];
    g.solid.assign(g.w * g.h, 0);
    g.oneWay.assign(g.w * g.h, 0);
    for (const json& l : m["layers"]) {
        if (l["type"] == "objectgroup") {
            for (const json& o : l["objects"])
                if (o.value("name", "").rfind("Spikes", 0) == 0) {
                    int col = static_cast<int>(o["x"].get<double>() / 16);
                    int up = g.h - static_cast<int>(std::ceil(o["y"].get<double>() / 16));
                    g.hazards.insert({col, up});
                }
            continue;
        }
        if (l["type"] != "tilelayer") continue;
        bool collides = true;  // scenery layers say collision false
        for (const json& p : l.value("properties", json::array()))
            if (p["name"] == "collision") collides = p["value"].get<bool>();
        if (!collides) continue;
        for (int i = 0; i < g.w * g.h; ++i) {
            uint32_t gid = l["data"][i].get<uint32_t>() & 0x0FFFFFFFu;
            if (!gid || gid >= kinds.size()) continue;
            int col = i % g.w, row = i / g.w, up = g.h - 1 - row;
            if (kinds[gid] == 1) g.solid[up * g.w + col] = 1;
            if (kinds[gid] == 2) g.oneWay[up * g.w + col] = 1;
        }
    }
    return g;
}

struct Platform {
    GameObject* object;
    float halfWidth;
};

/// Something that hurts on contact and that a blow kills: its middle, and whether it shoots.
struct Target {
    Vec2 at;
    bool shooter = false;
    bool walker = false;
    bool flyer = false;
    bool leaving = false;  // a walker going away from the hero, rightwards
};

bool CollidersOn(GameObject& o) {
    for (Collider* c : o.GetComponents<Collider>())
        if (c->enabled()) return true;
    return false;
}

std::vector<Target> Targets(Engine& engine) {
    std::vector<Target> out;
    for (EnemyAI* e : engine.FindObjectsOfType<EnemyAI>()) {
        if (e->isDead || !CollidersOn(e->gameObject())) continue;
        Vec3 p = e->transform().position();
        bool flyer = e->gravity == 0;
        out.push_back({{p.x, flyer ? p.y : p.y + 0.3f},
                       e->isUseProjectile,
                       !flyer,
                       flyer,
                       !flyer && e->velocity.x > 0.1f});
    }
    for (FishAI* f : engine.FindObjectsOfType<FishAI>())
        if (CollidersOn(f->gameObject()))
            out.push_back({{f->transform().position().x, f->transform().position().y}});
    for (MonsterFish* f : engine.FindObjectsOfType<MonsterFish>())
        if (CollidersOn(f->gameObject()))
            out.push_back({{f->transform().position().x, f->transform().position().y}});
    for (MonsterIV* m : engine.FindObjectsOfType<MonsterIV>())
        if (CollidersOn(m->gameObject()))
            out.push_back({{m->transform().position().x, m->transform().position().y - 0.4f}});
    return out;
}

/// A click (down, then up the next frame) at a button of the screen found by its name, the last
/// part of its path, once the report's `ui` says a pointer reaches it (empty frames until then,
/// at most `waitFrames`). Every action still held is let go first.
bool ClickButton(Engine& engine, const std::string& name, int waitFrames, InputFrame& prev,
                 Replay& replay) {
    auto step = [&](InputFrame in) {
        for (size_t a = 0; a < static_cast<size_t>(Action::Count); ++a)
            if (prev.actionHeld[a]) in.actionReleased[a] = true;
        engine.Frame(in);
        replay.frames.push_back(in);
        prev = in;
    };
    json ui;
    for (int wait = 0; wait <= waitFrames; ++wait) {
        ui = BuildReport(engine, 0)["ui"];
        for (const json& b : ui.value("buttons", json::array())) {
            const std::string path = b.value("path", "");
            const std::string tail = "/" + name;
            if (path.size() < tail.size() ||
                path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            if (!b.value("clickable", false) || !b.value("interactable", false)) continue;
            const float x = b["center"][0].get<float>(), y = b["center"][1].get<float>();
            for (PointerEvent::Type type : {PointerEvent::Type::Down, PointerEvent::Type::Up}) {
                InputFrame in;
                in.pointer.push_back({type, 0, x, y, false});
                step(in);
            }
            return true;
        }
        step(InputFrame{});
    }
    std::cerr << "no clickable button " << name << " on the screen: " << ui.dump() << "\n";
    return false;
}

/// After the flag: the finish panel's Home, then frames until the menu is loaded and settled.
bool ClickHomeAndWaitForTheMenu(Engine& engine, InputFrame& prev, Replay& replay) {
    if (!ClickButton(engine, "Home", 600, prev, replay)) return false;
    for (int wait = 0; engine.currentScene().name != "MainMenu"; ++wait) {
        if (wait > 600) {
            std::cerr << "Home never leads to MainMenu (in " << engine.currentScene().name << ")\n";
            return false;
        }
        engine.Frame(InputFrame{});
        replay.frames.push_back(InputFrame{});
    }
    for (int settle = 0; settle < 10; ++settle) {
        engine.Frame(InputFrame{});
        replay.frames.push_back(InputFrame{});
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    // --after PREFIX.replay: the prefix's frames are played first (from its scene, with the
    // menu's developer tools on, as the tour plays), the bot takes over once SCENE is loaded and,
    // after the flag, clicks the finish panel's Home and stops in the menu. The replay written is
    // the prefix followed by what the bot did.
    std::string prefixPath;
    std::vector<char*> args(argv, argv + argc);
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (std::string(args[i]) == "--after") {
            prefixPath = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i),
                       args.begin() + static_cast<long>(i) + 2);
            break;
        }
    argc = static_cast<int>(args.size());
    argv = args.data();
    if (argc < 5) {
        std::cerr << "usage: level_bot [--after PREFIX.replay] CONTENT_DIR SCENE MAP.tmj "
                     "OUT.replay [MAX_FRAMES]\n";
        return 2;
    }
    std::string content = argv[1], scene = argv[2], mapPath = argv[3], outPath = argv[4];
    long maxFrames = argc > 5 ? std::stol(argv[5]) : 20000;
    Grid grid = ReadGrid(mapPath);

    GameEnvironment environment;
    environment.storeFile = ":memory:";

    HeadlessOptions options;
    options.contentDir = content;
    options.scene = scene;
    RunSetup setup;
    setup.scene = scene;
    setup.seed = 1;
    std::string error;
    std::optional<Replay> prefix;
    if (!prefixPath.empty()) {
        prefix = LoadReplay(prefixPath, error);
        if (!prefix) {
            std::cerr << prefixPath << ": " << error << "\n";
            return 2;
        }
        options.scene = setup.scene = prefix->scene;
        setup.seed = prefix->seed;
        environment.settings.developerToolsForRun = true;
    }
    Engine engine(content);
    if (!StartGame(engine, std::move(environment), options, setup, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    Replay replay;
    replay.seed = setup.seed;
    replay.scene = setup.scene;
    if (prefix) {
        for (const InputFrame& in : prefix->frames) {
            engine.Frame(in);
            replay.frames.push_back(in);
        }
        // The level loads at a flush after the click that asked for it.
        for (int wait = 0; engine.currentScene().name != scene; ++wait) {
            if (wait > 600) {
                std::cerr << "the prefix never leads to " << scene << " (in "
                          << engine.currentScene().name << ")\n";
                return 1;
            }
            engine.Frame(InputFrame{});
            replay.frames.push_back(InputFrame{});
        }
    }
    // Every moving platform of the level, as wide as its collider.
    std::vector<Platform> platforms;
    for (PlatformController* pc : engine.FindObjectsOfType<PlatformController>()) {
        auto* box = pc->gameObject().GetComponent<BoxCollider2D>();
        float scale = std::fabs(pc->transform().localScale.x);
        platforms.push_back({&pc->gameObject(), box ? box->size.x * scale / 2 : 0.5f});
    }
    InputFrame prev;
    int holdJump = 0;  // frames left to keep Space held
    int cooldown = 0;  // frames before the next jump decision
    bool airJumped = false;
    bool fresh = false;  // a jump asked for and not pressed yet
    auto start = [&](int frames) {
        holdJump = frames;
        fresh = true;
    };
    long finishedAt = -1;
    bool struckLast = false, shotLast = false;
    int lastHealth = -1;
    int holdFrames = 0;  // frames spent standing for a walker ahead
    int turnFrames = 0;  // frames left facing left to strike behind
    std::vector<std::pair<GameObject*, float>> lavaStart;  // each lava ball and its lowest height
    for (FireBallAI* f : engine.FindObjectsOfType<FireBallAI>())
        lavaStart.push_back({&f->gameObject(), f->transform().position().y});
    for (long frame = 0; frame < maxFrames; ++frame) {
        GameManager* gm = GameManager::Instance(engine);
        Player* p =
            gm && gm->Player ? AsPlayer(gm->Player.get()) : engine.FindObjectOfType<Player>();
        bool right = true, jump = false, left = false, strike = false, shoot = false;
        const bool tracing = getenv("BOT_TRACE") && frame >= std::atol(getenv("BOT_TRACE")) &&
                             frame < std::atol(getenv("BOT_TRACE")) + 200;
        std::string nearest;  // the enemies close by, for the trace
        if (p && p->controller && p->isPlaying) {
            Vec3 pos = p->transform().position();
            const CollisionInfo& col = p->controller->collisions;
            float x = pos.x, y = pos.y;
            int c = static_cast<int>(std::floor(x)), up = static_cast<int>(std::floor(y + 0.05f));
            auto platformUnder = [&](float px, float feet) -> GameObject* {
                for (const Platform& pl : platforms) {
                    Vec3 q = pl.object->transform().position();
                    float top = q.y + 0.5f;
                    if (px > q.x - pl.halfWidth + 0.2f && px < q.x + pl.halfWidth - 0.2f &&
                        std::fabs(top - feet) < 0.4f)
                        return pl.object;
                }
                return nullptr;
            };
            if (holdJump > 0 && !fresh) {
                jump = true;
                --holdJump;
            } else if (cooldown > 0) {
                --cooldown;
            }
            if (col.below) airJumped = false;
            if (fresh) {
                // a jump waiting for Space to be let go first
            } else if (p->wallSliding && holdJump == 0) {
                start(20);
            } else if (col.below && holdJump == 0 && cooldown == 0) {
                // A wall right ahead, or a pit.
                int ahead = static_cast<int>(std::floor(x + 0.9f));
                bool wall = grid.Solid(ahead, up) || grid.Solid(ahead, up + 1) || col.right ||
                            grid.hazards.count({static_cast<int>(std::floor(x + 1.3f)), up});
                int edgeCol = static_cast<int>(std::floor(x + 0.4f));
                bool pitAhead = !grid.HasFloor(edgeCol) && !grid.Solid(edgeCol, up - 1) &&
                                !grid.OneWay(edgeCol, up - 1);
                bool onPlatform = platformUnder(x, y) != nullptr;
                if (pitAhead || onPlatform) {
                    int width = 0;
                    while (width < 40 && !grid.HasFloor(edgeCol + width)) ++width;
                    // The far side: floor level at the first column with ground.
                    if (onPlatform) {
                        // Ride until the far ground (or the next platform) is close ahead.
                        bool groundNear = false;
                        int cc = static_cast<int>(std::floor(x + 1.6f));
                        for (int u = up - 3; u <= up; ++u)  // level or a short drop down
                            if (grid.Solid(cc, u) && !grid.Solid(cc, u + 1)) groundNear = true;
                        GameObject* under = platformUnder(x, y);
                        bool nextPlatform = false;
                        for (const Platform& pl : platforms) {
                            if (pl.object == under) continue;
                            Vec3 q = pl.object->transform().position();
                            if (q.x - pl.halfWidth > x && q.x - pl.halfWidth < x + 2.6f &&
                                std::fabs(q.y + 0.5f - y) < 0.6f)
                                nextPlatform = true;
                        }
                        Vec3 uq = under->transform().position();
                        if (groundNear) {
                            right = true;
                        } else if (nextPlatform) {
                            right = true;
                            if (x > uq.x + 0.8f) start(8);
                        } else {
                            right = x < uq.x;  // keep to the middle
                        }
                    } else if (width <= 3) {
                        start(24);
                        cooldown = 10;
                    } else {
                        // Wait for a platform to come alongside the edge.
                        right = false;
                        for (const Platform& pl : platforms) {
                            Vec3 q = pl.object->transform().position();
                            float left = q.x - pl.halfWidth, top = q.y + 0.5f;
                            if (left > x - 0.2f && left < x + 1.6f && top > y - 1.5f &&
                                top < y + 0.6f) {
                                right = true;
                                start(8);
                                cooldown = 20;
                            }
                        }
                    }
                } else if (wall) {
                    start(24);
                    cooldown = 10;
                }
            } else if (!col.below && holdJump == 0 && !airJumped && p->velocity.y < 0) {
                // Falling over a pit, or against a wall without sliding: the air jump.
                bool overPit =
                    !grid.HasFloor(c) || !grid.HasFloor(static_cast<int>(std::floor(x + 0.5f)));
                bool platformBelow = false;
                for (const Platform& pl : platforms) {
                    Vec3 q = pl.object->transform().position();
                    if (x > q.x - pl.halfWidth - 0.3f && x < q.x + pl.halfWidth + 0.3f &&
                        q.y + 0.5f < y + 0.1f)
                        platformBelow = true;
                }
                int ahead = static_cast<int>(std::floor(x + 0.9f));
                bool wallAhead = grid.Solid(ahead, up) || grid.Solid(ahead, up + 1);
                if ((overPit && !platformBelow) || wallAhead) {
                    start(14);
                    airJumped = true;
                }
            }
            // Enemies: strike what is in reach, shoot what is ahead, stand for walkers close by.
            std::vector<Target> targets = Targets(engine);
            for (const Target& t : targets)
                if (tracing && std::fabs(t.at.x - x) < 4 && std::fabs(t.at.y - y) < 4)
                    nearest += "(" + std::to_string(t.at.x - x).substr(0, 5) + "," +
                               std::to_string(t.at.y - y).substr(0, 5) + ")";
            bool closeAhead = false, behind = false, overhead = false;
            for (const Target& t : targets) {
                float dx = t.at.x - x, dy = t.at.y - y;
                if (dy > -0.7f && dy < 1.6f && dx > -0.2f && dx < 1.7f) strike = true;
                // A flyer hovering over the hero's head is out of the blade's reach: hop to it.
                if (t.flyer && dy >= 1.0f && dy < 2.4f && dx > -0.1f && dx < 1.4f) overhead = true;
                // A flyer is let come down to the blade rather than walked under.
                if (t.flyer && dy > 0 && dy < 3.5f && dx > -0.2f && dx < 4.0f) closeAhead = true;
                if (dy > -0.7f && dy < 1.5f && dx < -0.2f && dx > -1.6f) behind = true;
                // Stand for a walker coming on; one walking away is followed to the blade.
                if (t.walker && !t.leaving && std::fabs(dy) < 0.8f && dx > 0 && dx < 2.6f)
                    closeAhead = true;
                if (gm && gm->Bullet > 0 && std::fabs(dy) < 0.6f && dx > 1.5f &&
                    dx < (t.shooter ? 8.5f : 6.5f)) {
                    bool clear = true;  // nothing solid between
                    for (int cc = static_cast<int>(std::floor(x)) + 1;
                         cc < static_cast<int>(std::floor(t.at.x)); ++cc)
                        if (grid.Solid(cc, up)) clear = false;
                    if (clear) shoot = true;
                    if (clear && t.shooter) closeAhead = true;
                }
            }
            // Turn round once (not again every frame it stays behind) and strike.
            if (behind && !strike && col.below && turnFrames == 0) turnFrames = 6;
            if (turnFrames > 0) {
                --turnFrames;
                left = true;
                right = false;
                strike = turnFrames < 3;
            } else if (overhead && col.below && holdJump == 0 && !fresh && cooldown == 0) {
                start(5);
                cooldown = 12;
                strike = true;
            } else if (closeAhead && col.below && holdJump == 0 && holdFrames < 150) {
                right = false;
                ++holdFrames;
            } else if (!closeAhead) {
                holdFrames = 0;
            }
            // Flame vents are jumped over; a flame that burns now is waited out.
            for (FlameFire* f : engine.FindObjectsOfType<FlameFire>()) {
                float dx = f->transform().position().x - x;
                if (std::fabs(f->transform().position().y - y) > 1.0f) continue;
                if (f->isFiring && dx > 0.6f && dx < 2.2f && col.below)
                    right = false;
                else if (!f->isFiring && dx > 0.9f && dx < 1.6f && col.below && holdJump == 0 &&
                         !fresh)
                    start(24);
            }
            // Fireballs, stones and enemy shots flying at the hero are jumped over.
            std::vector<Vec3> flying;
            for (FireEvil* f : engine.FindObjectsOfType<FireEvil>())
                flying.push_back(f->transform().position());
            // A stone dropping steeply from a thrower above misses a hero who keeps going;
            // jumping would meet it.
            for (ChasingStone* f : engine.FindObjectsOfType<ChasingStone>())
                if (f->direction.y > -0.5f) flying.push_back(f->transform().position());
            for (PathedProjectile* f : engine.FindObjectsOfType<PathedProjectile>())
                if (!f->ended()) flying.push_back(f->transform().position());
            for (Projectile* f :
                 engine.FindObjectsOfType<Projectile>())  // shots coming at the hero
                if (f->Owner.get() != &p->gameObject() && f->Direction.x < 0)
                    flying.push_back(f->transform().position());
            for (const Vec3& f : flying) {
                float dx = f.x - x, dy = f.y - y;
                if (dx > 0 && dx < 3.2f && dy > -0.5f && dy < 1.6f && col.below && holdJump == 0 &&
                    !fresh)
                    start(20);
            }
            // A lava ball in a gap ahead: wait well back until it is down in the gap.
            for (auto& [ball, low] : lavaStart) {
                if (!ball->activeInHierarchy()) continue;
                float dx = ball->transform().position().x - x;
                bool risen = ball->transform().position().y > low + 0.3f;
                if (dx > 0 && dx < 4.5f && risen && col.below) {
                    right = false;
                    left = dx < 2.8f;  // back off for a run-up over the gap
                }
            }
            // A boss fight: its own moves replace the walk to the right.
            if (level_bot::BossOrders boss = level_bot::FightBoss(engine, *p); boss.active) {
                right = boss.right;
                left = boss.left;
                strike = strike || boss.strike;
                shoot = boss.shoot;
                if (boss.jump > 0 && col.below && holdJump == 0 && !fresh) start(boss.jump);
            }
            if (p->isFinish && finishedAt < 0) finishedAt = frame;
        }
        if (gm && GameManager::StateName(gm->State) == std::string("Finish") && finishedAt < 0)
            finishedAt = frame;
        if (finishedAt >= 0 && frame > finishedAt + 120) {
            if (prefix && !ClickHomeAndWaitForTheMenu(engine, prev, replay)) return 1;
            break;
        }
        InputFrame in;
        auto set = [&](Action a, bool held) {
            if (held) {
                in.actionHeld[static_cast<size_t>(a)] = true;
                if (!prev.Held(a)) in.actionPressed[static_cast<size_t>(a)] = true;
            } else if (prev.Held(a)) {
                in.actionReleased[static_cast<size_t>(a)] = true;
            }
        };
        // Each jump is a fresh press: let go for a frame first if Jump is still held.
        if (fresh) {
            if (prev.Held(Action::Jump)) {
                jump = false;
            } else {
                jump = true;
                fresh = false;
                --holdJump;
            }
        }
        set(Action::Right, right);
        set(Action::Left, left);
        set(Action::Jump, jump);
        // Blows and shots are presses: one frame down, one up.
        strike = strike && !struckLast;
        shoot = shoot && !shotLast && !strike;
        set(Action::Strike, strike);
        set(Action::Shoot, shoot);
        struckLast = strike;
        shotLast = shoot;
        engine.Frame(in);
        replay.frames.push_back(in);
        prev = in;
        if (tracing && p)
            std::cerr << frame << " x " << p->transform().position().x << " y "
                      << p->transform().position().y << " vy " << p->velocity.y << " below "
                      << p->controller->collisions.below << " D " << right << " jump " << jump
                      << " hold " << holdJump << " jumps " << p->numberOfJumpLeft << " X " << strike
                      << " F " << shoot << " A " << left << " hp " << p->Health << " near "
                      << nearest << "\n";
        if (p && p->Health != lastHealth) {
            std::cerr << "frame " << frame << " health " << p->Health << " at x "
                      << p->transform().position().x << " y " << p->transform().position().y
                      << "\n";
            lastHealth = p->Health;
        }
        if (frame % 600 == 0 && p)
            std::cerr << "frame " << frame << " x " << p->transform().position().x << " y "
                      << p->transform().position().y << "\n";
    }
    std::optional<std::string> text = FormatReplay(replay, error);
    std::ofstream out(outPath);
    if (!text || !(out << *text)) {
        std::cerr << "cannot write " << outPath << (text ? "" : ": " + error) << "\n";
        return 1;
    }
    json report = BuildReport(engine, static_cast<long>(replay.frames.size()));
    std::cout << report["state"] << " frames " << replay.frames.size() << " player "
              << report["player"] << "\n";
    // After a prefix the run ends in the menu, the level finished on the way.
    if (prefix) return finishedAt >= 0 && report["scene"] == "MainMenu" ? 0 : 3;
    return report["state"] == "Finish" ? 0 : 3;
}
