/*
 * Keeps the object tree's links and attaches components, leaving activation and hooks to the
 * engine. Parent pointers serve the upward walks and child lists the downward searches, so
 * SetParent changes both together. Switching, attaching and sending messages all end in an engine
 * call.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace kelp {

GameObject::GameObject(Engine& engine, std::string name_)
    : name(std::move(name_)), engine_(&engine), transform_(this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool on) {
    engine_->SetActive(*this, on);
}

bool GameObject::IsDescendantOf(const GameObject* other) const {
    for (const GameObject* o = parent_; o; o = o->parent_)
        if (o == other) return true;
    return false;
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    // Refusing the object itself or a descendant prevents cycles, on which the upward walks would
    // never end.
    if (parent == parent_ || parent == this || (parent && parent->IsDescendantOf(this))) return;
    Vec3 pos = transform_.position();
    float rot = transform_.rotation();
    Vec3 scale = transform_.lossyScale();
    // Placement and activity are captured before relinking, since both depend on the old parent
    // chain.
    auto before = engine_->ActivationSnapshot(*this);
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        transform_.SetPosition(pos);
        transform_.SetRotation(rot);
        Vec3 ps = parent_ ? parent_->transform_.lossyScale() : Vec3{1, 1, 1};
        // A world scale of 6 under a parent scale of 2 gives local 3; a zero parent scale leaves
        // the value undivided.
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        transform_.localScale = {div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)};
    }
    // Re-parenting under an inactive parent (or out of one) switches the subtree.
    if (built_) engine_->ApplyActivation(before);
}

GameObject* GameObject::FindChild(std::string_view path) const {
    auto slash = path.find('/');
    if (slash == std::string_view::npos) {
        for (GameObject* c : children_)
            if (c->name == path) return c;
        for (GameObject* c : children_)
            if (GameObject* d = c->FindChild(path)) return d;
        return nullptr;
    }
    std::string_view head = path.substr(0, slash);
    // The head must be a direct child, though the last name may lie deeper; among siblings sharing
    // a name, a failed search moves on to the next.
    for (GameObject* c : children_)
        if (c->name == head)
            if (GameObject* d = c->FindChild(path.substr(slash + 1))) return d;
    return nullptr;
}

void GameObject::Attach(std::shared_ptr<Component> c) {
    Component& ref = *c;
    // Owner and list entry are set before the engine is told, so hooks run from there can already
    // look up components.
    c->object_ = this;
    components_.push_back(std::move(c));
    engine_->ComponentAttached(*this, ref);
}

int GameObject::SendMessage(std::string_view op) {
    return engine_->SendMessage(*this, op);
}

int GameObject::SendMessage(std::string_view op, const OperationArg& arg) {
    return engine_->SendMessage(*this, op, arg);
}

}  // namespace kelp
