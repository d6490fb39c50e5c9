/*
 * Owns the game's objects, calls component hooks in a fixed order and swaps scenes. New objects
 * wait in joining_ and destroyed ones are only marked; Flush, at the end of Frame, drops the
 * marked ones, moves newcomers into objects_ and then performs queued scene loads. Start and the
 * update hooks walk objects_ alone, so an object spawned during a frame can get Awake at once but
 * normally waits for the next frame for the rest. Flags on each component keep Awake, OnEnable and
 * Start from repeating wrongly, and startsPending_ tells RunStarts when a search is worthwhile.
 */
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object_builder.h"
#include "engine/core/scene_file.h"

namespace kelp {

using json = nlohmann::json;

Engine::Engine(std::string contentDir, Registry& registry)
    : contentDir_(std::move(contentDir)), registry_(registry), templates_(contentDir_) {
    // Readers are keyed by extension with its dot, the form ReadScene cuts from the file name.
    readers_[".json"] = [](const std::string& dir, const SceneInfo& s, std::string& err) {
        return ReadSceneFile(dir, s.file, err);
    };
}

Engine::~Engine() {
    // Everything goes, persistent objects included, with the usual hooks.
    for (auto& o : objects_) MarkTree(*o);
    for (auto& o : joining_) MarkTree(*o);
    RemoveMarked();
    // Loads queued by LoadScene have no worker and so no valid future; for the others the worker
    // is left to finish first.
    for (auto& p : pendingLoads_)
        if (p.result.valid()) p.result.wait();
}

// --- activation ---------------------------------------------------------------------------

Engine::Snapshot Engine::ActivationSnapshot(GameObject& o) const {
    // An explicit stack lists parents before their children. Children are pushed in reverse so
    // that they come off in order: for A, B the stack takes B, then A, and A is popped first. The
    // first entry is o itself, which ApplyActivation passes to the systems as the root of the
    // change.
    Snapshot out;
    std::vector<GameObject*> stack{&o};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        out.emplace_back(g, g->activeInHierarchy());
        for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// Runs hooks only where the effective state flipped. A child whose own switch is off is inactive
// before and after its parent is toggled, so it gets none.
void Engine::ApplyActivation(const Snapshot& before) {
    startsPending_ = true;
    if (!before.empty())
        for (auto& s : systems_) s->OnHierarchyChanged(*before.front().first);
    for (auto& [o, was] : before) {
        if (!o->built_ || o->markedForRemoval_) continue;
        // Read again for each object, because a hook run earlier in this loop may have switched
        // part of the tree.
        bool now = o->activeInHierarchy();
        if (!was && now)
            BecameActive(*o);
        else if (was && !now)
            BecameInactive(*o);
    }
}

void Engine::SetActive(GameObject& o, bool on) {
    if (o.activeSelf_ == on) return;
    // An object still being built only stores the switch; RunCreationHooks acts on it later.
    if (!o.built_) {
        o.activeSelf_ = on;
        return;
    }
    // The snapshot must be taken before the flag changes, or there would be no old state to
    // compare with.
    Snapshot before = ActivationSnapshot(o);
    o.activeSelf_ = on;
    ApplyActivation(before);
}

// Takes components in order, giving each its Awake (once in its life) and then OnEnable. The loop
// uses an index because a hook may attach components and make the vector reallocate.
void Engine::BecameActive(GameObject& o) {
    startsPending_ = true;
    o.awoken_ = true;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (!c.awoken_) {
            // Set before the call, so that a hook which leads back here does not run Awake again.
            c.awoken_ = true;
            c.Awake();
        }
        if (!o.activeInHierarchy()) return;  // the hook switched its own object off
        // Tested after Awake, which may itself have switched the component off, or off and on
        // again; in the latter case SetComponentEnabled has already called OnEnable.
        if (c.enabled_ && !c.onEnableCalled_) {
            c.onEnableCalled_ = true;
            c.OnEnable();
        }
        if (!o.activeInHierarchy()) return;
    }
}

void Engine::BecameInactive(GameObject& o) {
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.onEnableCalled_) {
            c.onEnableCalled_ = false;
            c.OnDisable();
        }
        // Applies to switched-off components too, since SetComponentEnabled does not stop
        // routines. Only deactivating the object does so here.
        routines_.StopAll(&c);
    }
}

// The flag is stored even when the object is inactive or unfinished; BecameActive reads it when
// the time comes. onEnableCalled_ keeps OnEnable and OnDisable in pairs.
void Engine::SetComponentEnabled(Component& c, bool on) {
    c.enabled_ = on;
    if (on) startsPending_ = true;
    GameObject& o = *c.object_;
    if (!o.built_ || !o.activeInHierarchy()) return;
    if (on && !c.onEnableCalled_) {
        c.onEnableCalled_ = true;
        c.OnEnable();
    } else if (!on && c.onEnableCalled_) {
        c.onEnableCalled_ = false;
        c.OnDisable();
    }
}

// Systems hear of the component at once, but hooks wait until the object is built and active.
// Awake may switch the object or the component off, so both are checked again before OnEnable.
void Engine::ComponentAttached(GameObject& o, Component& c) {
    startsPending_ = true;
    for (auto& s : systems_) s->OnComponentAdded(c);
    if (!o.built_ || !o.activeInHierarchy()) return;
    c.awoken_ = true;
    c.Awake();
    if (c.enabled_ && o.activeInHierarchy() && !c.onEnableCalled_) {
        c.onEnableCalled_ = true;
        c.OnEnable();
    }
}

// Parents run their hooks before their children, and an object marked for removal ends the descent
// with its whole subtree. Children added by a hook are reached too, as the size is read on each
// turn.
void Engine::RunCreationHooks(GameObject& root) {
    if (root.markedForRemoval_) return;
    if (root.activeInHierarchy()) BecameActive(root);
    for (std::size_t i = 0; i < root.children_.size(); ++i) RunCreationHooks(*root.children_[i]);
}

// --- objects ------------------------------------------------------------------------------

std::shared_ptr<GameObject> Engine::NewObject(std::string name, GameObject* parent) {
    // The parent link is made before the systems are told, so they see the object in its place.
    // built_ is left to the caller, which keeps hooks back until the object is ready.
    auto o = std::make_shared<GameObject>(*this, std::move(name));
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o.get());
    }
    joining_.push_back(o);
    for (auto& s : systems_) s->OnObjectAdded(*o);
    return o;
}

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
    auto o = NewObject(std::move(name), parent);
    o->built_ = true;
    return o.get();
}

// Hooks run only after Finish, so the first Awake already finds the finished tree.
GameObject* Engine::SpawnDescription(const json& description, const std::string& context,
                                     GameObject* parent) {
    ObjectBuilder b(*this, context);
    GameObject* root = b.Build(description, parent);
    b.Finish();
    if (root) RunCreationHooks(*root);
    return root;
}

GameObject* Engine::Spawn(const TemplateRef& templ, Vec3 position, float rotation,
                          GameObject* parent) {
    if (!templ) {
        log::Error("Spawn: no template given");
        return nullptr;
    }
    ObjectBuilder b(*this, "template \"" + templ->name + "\"");
    GameObject* root = b.Build(templ->data, parent);
    if (!root) return nullptr;
    // Placed before any hook runs, so Awake sees the final position and rotation.
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
    b.Finish();
    RunCreationHooks(*root);
    return root;
}

// Copies a tree depth first and notes in the table which copy belongs to which original, for
// objects and components alike. The copies may still refer to the originals until Spawn remaps
// them.
GameObject* Engine::CloneTree(const GameObject& original, GameObject* parent, RemapTable& table,
                              std::vector<Component*>& cloned) {
    GameObject* o = NewObject(original.name, parent).get();
    table[&original] = o;
    o->tag = original.tag;
    o->layer = original.layer;
    o->activeSelf_ = original.activeSelf_;
    o->transform_.localPosition = original.transform_.localPosition;
    o->transform_.localRotation = original.transform_.localRotation;
    o->transform_.localScale = original.transform_.localScale;
    for (auto& c : original.components_) {
        const ComponentType* t = c->type();
        if (!t || !t->clone) {
            // An uncopyable component is left out and the rest of the tree is still copied.
            log::Error("Spawn: a component of \"{}\" cannot be copied (type {})", original.name,
                       t ? t->name : "unregistered");
            continue;
        }
        std::shared_ptr<Component> copy = t->clone(*c);
        // Spawn calls Remap through this pointer directly, so it must be set for each copy in the
        // list.
        copy->type_ = t;
        copy->object_ = o;
        table[c.get()] = copy.get();
        cloned.push_back(copy.get());
        o->components_.push_back(std::move(copy));
    }
    for (GameObject* ch : original.children_) CloneTree(*ch, o, table, cloned);
    return o;
}

GameObject* Engine::Spawn(const GameObject& original, Vec3 position, float rotation,
                          GameObject* parent) {
    RemapTable table;
    std::vector<Component*> cloned;
    GameObject* root = CloneTree(original, parent, table, cloned);
    // A second pass is needed because a component may refer to one that is copied later in the
    // tree; only now does the table hold every pair.
    for (Component* c : cloned) c->type_->Remap(*c, table);
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
    // All copied objects become built before the first hook, so a hook may switch any of them with
    // full effect. The table also holds components, which the cast passes over.
    for (auto& [from, to] : table)
        if (auto* g = dynamic_cast<GameObject*>(to)) g->built_ = true;
    RunCreationHooks(*root);
    return root;
}

// Descends even below an object already marked, since a child may have joined it afterwards.
// anyMarked_ is raised only by a new mark.
void Engine::MarkTree(GameObject& o) {
    if (!o.markedForRemoval_) {
        o.markedForRemoval_ = true;
        anyMarked_ = true;
    }
    for (GameObject* c : o.children_) MarkTree(*c);
}

// The delay counts in game time, so it stretches with timeScale and stands still while time is
// held. Without a delay the object is marked now but stays in memory until RemoveMarked.
void Engine::Destroy(GameObject* object, float delay) {
    if (!object) return;
    if (delay > 0) {
        timedRemovals_.push_back({Ref<GameObject>(object), time_.time + delay});
        return;
    }
    MarkTree(*object);
}

void Engine::MarkPersistent(GameObject* object) {
    if (!object) return;
    // PerformLoad asks only the root of a tree whether it persists, so the object has to become a
    // root.
    if (object->parent_) object->SetParent(nullptr, true);
    object->persistent_ = true;
}

// Works in passes over the whole batch: OnDisable, OnDestroy, unlinking, notice to the systems,
// then release. A hook can therefore still reach other objects of the batch.
void Engine::RemoveMarked() {
    while (anyMarked_) {
        anyMarked_ = false;
        // These shared pointers keep the batch alive until the pass ends, even after the lists
        // have let go.
        std::vector<std::shared_ptr<GameObject>> going;
        for (auto* list : {&objects_, &joining_})
            for (auto& o : *list)
                if (o->markedForRemoval_) going.push_back(o);
        for (auto& o : going) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component& c = *o->components_[i];
                if (c.onEnableCalled_) {
                    c.onEnableCalled_ = false;
                    c.OnDisable();
                }
            }
        }
        for (auto& o : going) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component& c = *o->components_[i];
                // A component that never woke, because its object was never active, gets no
                // OnDestroy.
                if (c.awoken_) c.OnDestroy();
                routines_.Forget(&c);
            }
        }
        for (auto& o : going) {
            // Only the top of a removed tree is unlinked, from a parent that stays. Inside the
            // tree both ends of a link go together.
            if (o->parent_ && !o->parent_->markedForRemoval_)
                std::erase(o->parent_->children_, o.get());
        }
        for (auto& o : going)
            for (auto& s : systems_) s->OnObjectRemoved(*o);
        for (auto* list : {&objects_, &joining_})
            std::erase_if(
                *list, [](const std::shared_ptr<GameObject>& o) { return o->markedForRemoval_; });
        // Hooks above may have marked more objects; the loop takes them too.
    }
}

// Returns the first match, with joined objects searched before new ones, or null. Inactive,
// unfinished and marked objects are not found.
GameObject* Engine::Find(std::string_view name) const {
    GameObject* found = nullptr;
    ForEachFindable([&](GameObject& o) {
        if (o.name == name) found = &o;
        return found == nullptr;
    });
    return found;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    ForEachFindable([&](GameObject& o) {
        if (o.tag == tag) found = &o;
        return found == nullptr;
    });
    return found;
}

std::vector<GameObject*> Engine::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    ForEachFindable([&](GameObject& o) {
        if (o.tag == tag) out.push_back(&o);
        return true;
    });
    return out;
}

// The callback returns false to end the walk, which Find uses after a match and FindAllWithTag
// never does.
void Engine::ForEachFindable(const std::function<bool(GameObject&)>& fn) const {
    for (auto* list : {&objects_, &joining_})
        for (std::size_t i = 0; i < list->size(); ++i) {
            GameObject& o = *(*list)[i];
            if (o.markedForRemoval_ || !o.built_ || !o.activeInHierarchy()) continue;
            if (!fn(o)) return;
        }
}

// Unlike the Find methods this filters nothing: inactive, unfinished and marked objects are
// included.
std::vector<GameObject*> Engine::AllObjects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size() + joining_.size());
    for (auto& o : objects_) out.push_back(o.get());
    for (auto& o : joining_) out.push_back(o.get());
    return out;
}

int Engine::SendMessage(GameObject& object, std::string_view op) {
    return SendMessage(object, op, OperationArg{});
}

// Returns how many components took the call. If two of three components have the operation and
// both calls succeed, the result is 2. Activity is not checked, so switched-off objects receive
// messages as well.
int Engine::SendMessage(GameObject& object, std::string_view op, const OperationArg& arg) {
    int n = 0;
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        const ComponentType* t = c.type();
        if (const OperationBinding* b = t ? t->FindOperation(op) : nullptr)
            if (b->Call(c, arg)) ++n;
    }
    return n;
}

// --- frames -------------------------------------------------------------------------------

template <class Fn>
void Engine::ForEachRunning(uint8_t hook, Fn&& fn) {
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        for (std::size_t k = 0; k < o->components_.size(); ++k) {
            Component* c = o->components_[k].get();
            // Checked right before each call, so a component switched off by an earlier hook in
            // the same walk is passed over.
            if ((c->frameHooks_ & hook) && c->enabled_ && c->started_ && o->activeInHierarchy())
                fn(*c);
        }
    }
}

void Engine::RunStarts() {
    // A look over every component finds nothing new unless something changed since the last
    // one; a Start that changes something asks for the next look itself.
    if (!startsPending_) return;
    // Cleared before the walk, not after it, or a request raised by a Start inside the walk would
    // be lost.
    startsPending_ = false;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        for (std::size_t k = 0; k < o->components_.size(); ++k) {
            Component* c = o->components_[k].get();
            // A component that is off now keeps started_ false; switching it on raises
            // startsPending_ again, so its Start is only postponed.
            if (c->started_ || !c->awoken_ || !c->enabled_ || !o->activeInHierarchy()) continue;
            c->started_ = true;
            c->Start();
        }
    }
}

namespace {
// Each owner counts once, however often it asks. If A and B hold and A lets go, B's hold remains.
void SetHold(std::vector<const void*>& holds, const void* owner, bool hold) {
    auto it = std::find(holds.begin(), holds.end(), owner);
    if (hold && it == holds.end()) holds.push_back(owner);
    if (!hold && it != holds.end()) holds.erase(it);
}
}  // namespace

void Engine::HoldTime(const void* owner, bool hold) {
    SetHold(timeHolds_, owner, hold);
}

void Engine::HoldInput(const void* owner, bool hold) {
    SetHold(inputHolds_, owner, hold);
}

// RunStarts has not seen these objects yet, since it walks only objects_, so a new search is
// requested.
void Engine::JoinNewObjects() {
    if (joining_.empty()) return;
    for (auto& o : joining_) objects_.push_back(std::move(o));
    joining_.clear();
    startsPending_ = true;
}

void Engine::Frame(const InputFrame& input) {
    // 1. input
    rawInput_ = input;
    // While input is held the game reads an empty frame, but rawInput_ keeps the real one.
    input_ = inputHolds_.empty() ? input : InputFrame{};
    time_.frameCount++;
    time_.unscaledDeltaTime = time_.frameLength;
    // A frame length of 0.02 at a timeScale of 0.5 gives 0.01, and any hold gives 0.
    // unscaledDeltaTime ignores both.
    const float frameDelta = timeHolds_.empty() ? time_.frameLength * time_.timeScale : 0.0f;
    time_.deltaTime = frameDelta;
    time_.time += frameDelta;
    routines_.SetTime(time_.time, time_.frameCount);
    completions_->Take();

    // 2. fixed steps (Start first, so that no component steps before its Start)
    RunStarts();
    // What is left over carries into the next frame. If the step were 0.02, frames of 0.03 would
    // run one step and keep 0.01, then reach 0.04 and run two.
    fixedAccumulator_ += frameDelta;
    int steps = 0;
    // The small tolerance keeps rounding errors from pushing a due step into the next frame.
    while (fixedAccumulator_ + 1e-7 >= GameTime::kFixedStep) {
        if (steps == GameTime::kMaxFixedStepsPerFrame) {
            fixedAccumulator_ = 0;  // drop the backlog: the game slows down instead
            break;
        }
        fixedAccumulator_ -= GameTime::kFixedStep;
        ++steps;
        time_.inFixedStep = true;
        // FixedUpdate sees the step length as deltaTime; the frame's own value is put back below
        // for Update and LateUpdate.
        time_.deltaTime = GameTime::kFixedStep;
        ForEachRunning(Component::kFixedUpdate, [](Component& c) { c.FixedUpdate(); });
        for (auto& s : systems_) s->FixedStep(GameTime::kFixedStep);
        time_.inFixedStep = false;
        time_.deltaTime = frameDelta;
    }

    // 3. start and update
    RunStarts();
    ForEachRunning(Component::kUpdate, [](Component& c) { c.Update(); });

    // 4. completions, routines and delayed calls
    completions_->Drain();
    routines_.RunDue();

    // 5. after-update
    ForEachRunning(Component::kLateUpdate, [](Component& c) { c.LateUpdate(); });

    // 6. flush
    Flush();
}

// Removal comes before joining, so an object created and destroyed within one frame never enters
// objects_. Scene loads come last, when no update walk of Frame is in progress.
void Engine::Flush() {
    for (auto& t : timedRemovals_)
        if (t.at <= time_.time + 1e-9) {
            if (GameObject* o = t.object.get()) MarkTree(*o);
            // Emptied entries are swept out below, together with those whose object has already
            // gone by another way.
            t.object = nullptr;
        }
    std::erase_if(timedRemovals_, [](const TimedRemoval& t) { return !t.object; });
    for (auto& s : systems_) s->BeforeFlush(*this);
    RemoveMarked();
    JoinNewObjects();

    // The index advances only past loads that must wait; erasing a performed one moves the next
    // into its slot.
    for (std::size_t i = 0; i < pendingLoads_.size();) {
        PendingLoad& p = pendingLoads_[i];
        // An asynchronous load requested in frame 10 is passed over by that frame's flush and
        // performed in frame 11 at the earliest.
        if (!p.immediate && time_.frameCount <= p.requestFrame) {
            ++i;
            continue;
        }
        // Moved out and erased before it is performed, because hooks run by PerformLoad may queue
        // further loads and invalidate p.
        PendingLoad load = std::move(p);
        pendingLoads_.erase(pendingLoads_.begin() + static_cast<long>(i));
        std::optional<json> scene;
        std::string error;
        if (load.immediate) {
            scene = ReadScene(load.info, error);
        } else {
            // get() blocks until the worker has finished. The error text is read only after it, so
            // the two threads do not touch the string at once.
            scene = load.result.get();
            error = *load.error;
        }
        if (!scene) {
            log::Error("Cannot load scene \"{}\": {}", load.info.name, error);
            // The operation completes on failure too, carrying the error, and the current scene
            // stays as it is.
            load.op.Complete(error);
            continue;
        }
        PerformLoad(load.info, *scene);
        load.op.Complete();
    }
}

// --- scenes -------------------------------------------------------------------------------

void Engine::SetSceneReader(std::string extension, SceneReader reader) {
    readers_[std::move(extension)] = std::move(reader);
}

std::optional<json> Engine::ReadScene(const SceneInfo& info, std::string& error) const {
    // "a.json" gives ".json"; a name without a dot gives an empty extension, which is looked up
    // like the others.
    auto dot = info.file.rfind('.');
    std::string ext = dot == std::string::npos ? "" : info.file.substr(dot);
    auto it = readers_.find(ext);
    if (it == readers_.end()) {
        error = "no reader for scene files of type \"" + ext + "\" (" + info.file + ")";
        return std::nullopt;
    }
    return it->second(contentDir_, info, error);
}

// Replaces the scene: marks what does not persist, removes it, builds the new objects, then runs
// their hooks.
void Engine::PerformLoad(const SceneInfo& info, const json& scene) {
    for (auto* list : {&objects_, &joining_})
        for (auto& o : *list) {
            GameObject* root = o.get();
            while (root->parent_) root = root->parent_;
            // Persistence is decided by the root, so children of a kept object stay with it.
            if (!root->persistent_) MarkTree(*o);
        }
    RemoveMarked();

    // Set after the old objects have gone and before the new ones are built, so OnDestroy still
    // sees the old scene and Awake the new one.
    current_ = info;
    sceneProperties_ = scene.contains("properties") ? scene["properties"] : json::object();
    ObjectBuilder b(*this, "scene \"" + info.name + "\"");
    if (scene.contains("objects")) {
        for (const json& desc : scene["objects"]) {
            // The name and the flag may come from a template; the builder reports bad values.
            json resolved;
            const json* d = &desc;
            if (desc.is_object() && desc.contains("template")) {
                std::string ignored;
                // The resolved copy serves only this check; Build below gets the description as
                // written.
                resolved = ResolveTemplates(*this, desc, ignored);
                d = &resolved;
            }
            bool persistent = d->is_object() && d->contains("persistent") &&
                              (*d)["persistent"].is_boolean() && (*d)["persistent"].get<bool>();
            if (persistent) {
                std::string name = d->contains("name") && (*d)["name"].is_string()
                                       ? (*d)["name"].get<std::string>()
                                       : "GameObject";
                bool exists = std::any_of(objects_.begin(), objects_.end(), [&](auto& o) {
                    return o->persistent_ && o->name == name;
                });
                if (exists) continue;  // the copy kept from an earlier scene stays the only one
            }
            GameObject* root = b.Build(desc, nullptr);
            if (root && persistent) root->persistent_ = true;
        }
    }
    b.Finish();
    // Hooks wait until every root is built, so an Awake in the first can find objects of the last.
    for (GameObject* root : b.roots()) RunCreationHooks(*root);
    RemoveMarked();
    JoinNewObjects();
    log::Info("Scene \"{}\" loaded ({} objects)", info.name, objects_.size());
}

// Loads at once instead of at the flush. The file is read before anything is removed, so a failed
// read leaves the running scene alone.
bool Engine::LoadSceneNow(const std::string& name) {
    const SceneInfo* info = sceneList_.Find(name);
    if (!info) {
        log::Error("Unknown scene \"{}\"", name);
        return false;
    }
    std::string error;
    std::optional<json> scene = ReadScene(*info, error);
    if (!scene) {
        log::Error("Cannot load scene \"{}\": {}", name, error);
        return false;
    }
    RemoveMarked();
    JoinNewObjects();
    PerformLoad(*info, *scene);
    return true;
}

// Only queues the load for the next flush. True means that the scene is known, not that its file
// could be read.
bool Engine::LoadScene(const std::string& name) {
    const SceneInfo* info = sceneList_.Find(name);
    if (!info) {
        log::Error("Unknown scene \"{}\"", name);
        return false;
    }
    PendingLoad p;
    p.info = *info;
    p.immediate = true;
    pendingLoads_.push_back(std::move(p));
    return true;
}

bool Engine::LoadScene(int buildIndex) {
    const SceneInfo* info = sceneList_.At(buildIndex);
    if (!info) {
        log::Error("No scene has build index {}", buildIndex);
        return false;
    }
    return LoadScene(info->name);
}

// Reads the file on a worker thread, while the objects are built later in Flush on the thread that
// runs the frames.
AsyncOperation Engine::LoadSceneAsync(const std::string& name) {
    const SceneInfo* info = sceneList_.Find(name);
    if (!info) {
        log::Error("Unknown scene \"{}\"", name);
        AsyncOperation failed;
        // An already completed operation is returned, so the caller handles this error like one
        // from a later failure.
        failed.Complete("unknown scene \"" + name + "\"");
        return failed;
    }
    PendingLoad p;
    p.info = *info;
    p.requestFrame = time_.frameCount;
    p.error = std::make_shared<std::string>();
    auto reader = readers_;  // the worker gets its own copy
    std::string dir = contentDir_;
    SceneInfo si = *info;
    // Shared ownership keeps the string alive for the worker and the queue entry alike.
    auto err = p.error;
    p.result = std::async(std::launch::async, [reader, dir, si, err]() -> std::optional<json> {
        auto dot = si.file.rfind('.');
        std::string ext = dot == std::string::npos ? "" : si.file.substr(dot);
        auto it = reader.find(ext);
        if (it == reader.end()) {
            *err = "no reader for scene files of type \"" + ext + "\"";
            return std::nullopt;
        }
        return it->second(dir, si, *err);
    });
    AsyncOperation op = p.op;
    pendingLoads_.push_back(std::move(p));
    return op;
}

AsyncOperation Engine::LoadSceneAsync(int buildIndex) {
    const SceneInfo* info = sceneList_.At(buildIndex);
    if (!info) {
        log::Error("No scene has build index {}", buildIndex);
        AsyncOperation failed;
        failed.Complete("no scene has build index " + std::to_string(buildIndex));
        return failed;
    }
    return LoadSceneAsync(info->name);
}

}  // namespace kelp
