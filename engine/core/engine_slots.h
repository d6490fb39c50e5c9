#pragma once
// What one running game keeps besides its objects: its store, its sorting layers, its random
// streams, its settings, its services and its managers, each in a slot of its own type. The
// slots belong to one engine, so two engines in one process are two independent games.
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace kelp {

class Engine;

class EngineSlots {
  public:
    explicit EngineSlots(Engine& engine) : engine_(engine) {}
    EngineSlots(const EngineSlots&) = delete;
    EngineSlots& operator=(const EngineSlots&) = delete;

    /// The slot of type T, made on first use (from the engine when T takes one).
    template <class T>
    T& Get() {
        auto& slot = slots_[std::type_index(typeid(T))];
        if (!slot) {
            if constexpr (std::is_constructible_v<T, Engine&>)
                slot = std::make_shared<T>(engine_);
            else
                slot = std::make_shared<T>();
        }
        return *static_cast<T*>(slot.get());
    }

    /// The slot of type T if something made it, else null.
    template <class T>
    T* Find() const {
        auto it = slots_.find(std::type_index(typeid(T)));
        return it == slots_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    /// Puts `value` in the slot of type T (replacing what was there).
    template <class T>
    T& Set(std::shared_ptr<T> value) {
        T& ref = *value;
        slots_[std::type_index(typeid(T))] = std::move(value);
        return ref;
    }

  private:
    Engine& engine_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

/// The one live component of type T in an engine: a manager that signs in when it wakes and
/// out when it goes, so that others reach it as T::Instance(engine).
template <class T>
struct InstanceSlot {
    T* instance = nullptr;
};

}  // namespace kelp
