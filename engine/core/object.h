#pragma once
// Base of everything the engine owns by shared pointer (objects and components), so that a
// Ref to it can tell when it has been removed.
#include <memory>

namespace kelp {

class Object : public std::enable_shared_from_this<Object> {
  public:
    Object() = default;
    // A copy is a new thing: it shares nothing with the original's ownership.
    Object(const Object&) : std::enable_shared_from_this<Object>() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;
};

/// A reference that reads as null once its target has been removed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}   // NOLINT: null converts implicitly, as for pointers
    Ref(T* p) { Reset(p); }  // NOLINT: so that assignments read like pointer assignments

    void Reset(T* p = nullptr) {
        ptr_ = p;
        alive_.reset();
        if (!p) return;
        const Object* o = dynamic_cast<const Object*>(p);
        if (o) alive_ = o->weak_from_this();
        if (!o || alive_.expired()) ptr_ = nullptr;
    }
    T* get() const { return (ptr_ && !alive_.expired()) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

  private:
    std::weak_ptr<const Object> alive_;
    T* ptr_ = nullptr;
};

}  // namespace kelp
