#pragma once
// A scene object: name, tag, layer, active flag, transform, parent and children, components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/operation_arg.h"
#include "engine/core/transform.h"

namespace kelp {

class Engine;

class GameObject : public Object {
  public:
    explicit GameObject(Engine& engine, std::string name = "GameObject");
    GameObject(const GameObject&) = delete;
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Engine& engine() const { return *engine_; }

    bool activeSelf() const { return activeSelf_; }
    /// Active itself and through all of its parents.
    bool activeInHierarchy() const;
    /// Switches the object on or off; hooks run for every object whose effective state changes.
    void SetActive(bool on);

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    /// Re-parents; with worldPositionStays the world placement is kept, else the local one.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    /// A descendant by name, or by a path of names "A/B/C" from this object. Depth-first.
    GameObject* FindChild(std::string_view nameOrPath) const;
    bool IsDescendantOf(const GameObject* other) const;

    /// Adds a component; its Awake and OnEnable run at once if the object is active.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        c->template MarkFrameHooksOf<T>();
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponent(std::shared_ptr<Component> c) {
        Component* raw = c.get();
        Attach(std::move(c));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// This object's component of type T, else the first found depth-first in its children.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (T* t = GetComponent<T>()) return t;
        for (GameObject* ch : children_) {
            if (!includeInactive && !ch->activeSelf()) continue;
            if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    /// Calls the operation named `op` on every component of this object that offers it.
    /// Returns how many components received it.
    int SendMessage(std::string_view op);
    /// The same with an argument (a number or a text) for operations that take one.
    int SendMessage(std::string_view op, const OperationArg& arg);

    bool markedForRemoval() const { return markedForRemoval_; }
    bool persistent() const { return persistent_; }

  private:
    friend class Engine;
    friend class ObjectBuilder;
    void Attach(std::shared_ptr<Component> c);

    Engine* engine_;
    Transform transform_;
    bool activeSelf_ = true;
    bool awoken_ = false;  // the creation hooks have run (the object was active once)
    bool built_ = false;   // construction finished; hooks may run
    bool markedForRemoval_ = false;
    bool persistent_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}

}  // namespace kelp
