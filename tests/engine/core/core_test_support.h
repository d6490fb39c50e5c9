#pragma once
// Shared by the engine core tests: a journal of hook calls, small component types registered
// into a registry of the tests' own, and a fixture that owns an engine on the fixture content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"

namespace kelp::core_test {

inline std::string FixtureDir() {
    return std::string(KELP_TEST_DIR) + "/fixtures";
}

/// Every hook call, as "Object:Hook", in the order they happened.
struct Journal {
    std::vector<std::string> lines;

    void Add(const GameObject& o, std::string_view hook) {
        lines.push_back(o.name + ":" + std::string(hook));
    }
    /// The hooks of one object, without the per-frame ones unless asked for.
    std::vector<std::string> Of(std::string_view object, bool withFrames = false) const {
        std::vector<std::string> out;
        const std::string prefix = std::string(object) + ":";
        for (const auto& l : lines) {
            if (l.rfind(prefix, 0) != 0) continue;
            std::string hook = l.substr(prefix.size());
            bool perFrame = hook == "FixedUpdate" || hook == "Update" || hook == "LateUpdate";
            if (withFrames || !perFrame) out.push_back(hook);
        }
        return out;
    }
    int Count(std::string_view line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    void Clear() { lines.clear(); }
};

inline Journal* gJournal = nullptr;

/// Records every hook; `react` lets a test add behaviour to any hook.
class Probe : public Component {
  public:
    std::string label;
    int pings = 0;
    int fixedUpdates = 0;
    int updates = 0;
    std::function<void(Probe&, std::string_view hook)> react;

    void Ping() {
        ++pings;
        Note("Ping");
    }

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override {
        ++fixedUpdates;
        Note("FixedUpdate");
    }
    void Update() override {
        ++updates;
        Note("Update");
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDestroy() override { Note("OnDestroy"); }

  private:
    void Note(std::string_view hook) {
        if (gJournal) gJournal->Add(gameObject(), hook);
        if (react) react(*this, hook);
    }
};

/// An interface some components implement, for lookups and references by interface.
class Damageable {
  public:
    virtual ~Damageable() = default;
    virtual void Hit(int amount) = 0;
};

class Health : public Component, public Damageable {
  public:
    int hp = 10;
    void Hit(int amount) override { hp -= amount; }
    void Heal() { hp += 5; }
    void Ping() { ++pings; }
    int pings = 0;
};

/// A registered subtype: inherits Health's fields and operations.
class Boss : public Health {
  public:
    int phase = 1;
};

enum class Mood { Calm, Angry, Sleepy };

struct Sprite {
    std::string name;
    int frames = 0;
};

/// One field of every kind the registry binds.
class Fields : public Component {
  public:
    int count = 1;
    uint8_t small = 7;
    float speed = 2.5f;
    bool flag = false;
    std::string text = "default";
    Vec2 size{1, 1};
    Vec3 offset{0, 0, 0};
    Color tint{0.5f, 0.5f, 0.5f, 1};
    Mood mood = Mood::Calm;
    std::vector<int> steps{1, 2, 3};
    std::vector<Ref<GameObject>> waypoints;
    Ref<GameObject> target;
    Ref<Probe> probe;
    Ref<Damageable> victim;
    TemplateRef prefab;
    std::shared_ptr<const Sprite> sprite;

    bool targetSetAtAwake = false;
    void Awake() override { targetSetAtAwake = static_cast<bool>(target); }
};

/// A component no registry knows: its Ping is no operation anyone can reach by name.
class Unlisted : public Component {
  public:
    void Ping() {}
};

inline void RegisterTestTypes(Registry& r) {
    r.Register<Probe>("Probe")
        .field("label", &Probe::label)
        .field("pings", &Probe::pings)
        .op("Ping", &Probe::Ping);
    r.Register<Health>("Health")
        .field("hp", &Health::hp)
        .op("Heal", &Health::Heal)
        .op("Ping", &Health::Ping);
    r.Register<Boss, Health>("Boss").field("phase", &Boss::phase);
    r.Register<Fields>("Fields")
        .field("count", &Fields::count)
        .field("small", &Fields::small)
        .field("speed", &Fields::speed)
        .field("flag", &Fields::flag)
        .field("text", &Fields::text)
        .field("size", &Fields::size)
        .field("offset", &Fields::offset)
        .field("tint", &Fields::tint)
        .enumField("mood", &Fields::mood, {"Calm", "Angry", "Sleepy"})
        .field("steps", &Fields::steps)
        .field("waypoints", &Fields::waypoints)
        .field("target", &Fields::target)
        .field("probe", &Fields::probe)
        .field("victim", &Fields::victim)
        .field("prefab", &Fields::prefab)
        .field("sprite", &Fields::sprite);
}

/// An engine on the fixture content with the test types in a registry of its own.
class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        gJournal = &journal;
        RegisterTestTypes(registry);
        // The engine names no layers; the fixture scenes use these.
        Layers::Define(9, "Player");
        Layers::Define(10, "Enemies");
        engine = std::make_unique<Engine>(FixtureDir(), registry);
        std::string err;
        ASSERT_TRUE(engine->scenes().Load(FixtureDir(), err)) << err;
    }
    void TearDown() override {
        engine.reset();
        gJournal = nullptr;
    }

  public:  // the helpers below are used from table rows too
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    void Load(const std::string& scene) { ASSERT_TRUE(engine->LoadSceneNow(scene)) << scene; }
    /// The object of this name, found through the engine (active, not removed).
    GameObject* Find(std::string_view name) const { return engine->Find(name); }
    /// The object of this name among all of them, inactive ones included; throws (failing the
    /// test) when there is none.
    GameObject& Any(std::string_view name) const {
        for (GameObject* o : engine->AllObjects())
            if (o->name == name) return *o;
        throw std::runtime_error("no object named " + std::string(name));
    }
    template <class T>
    T& Get(std::string_view name) const {
        T* c = Any(name).GetComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + std::string(name));
        return *c;
    }

    static std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (auto& l : log::Captured())
            if (l.level == log::Level::Error) out.push_back(l.text);
        return out;
    }
    static std::string JoinLines(const std::vector<std::string>& lines) {
        std::string s;
        for (auto& l : lines) s += "\n  " + l;
        return s;
    }

    // Destroyed in reverse: the engine (whose removal hooks write the journal) goes first.
    Registry registry;
    Journal journal;
    std::unique_ptr<Engine> engine;
};

}  // namespace kelp::core_test
