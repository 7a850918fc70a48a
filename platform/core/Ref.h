// References to objects and components that know when their target has gone.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

// Thrown when a script uses a reference whose target was never set or has been destroyed. The engine catches it
// around every script hook and logs it as an error, so one bad reference ends that step, not the game.
struct NullReference : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every object and component carries one; references watch it to notice destruction.
class Liveness {
public:
    Liveness() : token_(std::make_shared<char>(0)) {}
    Liveness(const Liveness&) : Liveness() {}
    Liveness& operator=(const Liveness&) { return *this; }
    void kill() { token_.reset(); }
    bool alive() const { return token_ != nullptr; }
    std::weak_ptr<char> watch() const { return token_; }

private:
    std::shared_ptr<char> token_;
};

// A reference to an object or component that reads as empty once its target is destroyed. A component's field
// also carries the field's name, which the scene loader gives it, for messages about an empty reference.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    Ref(const Ref&) = default;
    Ref& operator=(T* p) {
        reset(p);
        return *this;
    }
    // Takes the other's target; a field keeps its own name.
    Ref& operator=(const Ref& o) {
        ptr_ = o.ptr_;
        watch_ = o.watch_;
        if (!*field_) field_ = o.field_;
        return *this;
    }

    void reset(T* p = nullptr) {
        ptr_ = p;
        watch_ = p ? p->liveness().watch() : std::weak_ptr<char>{};
    }
    T* get() const { return ptr_ && !watch_.expired() ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    const char* field() const { return field_; }        // "" when it is no field
    void setField(const char* name) { field_ = name; }  // a name that lives as long as the program (a literal)

private:
    T& deref() const {
        T* p = get();
        if (!p) throw NullReference(ptr_ ? "reference to a destroyed object" : "reference not set");
        return *p;
    }
    T* ptr_ = nullptr;
    std::weak_ptr<char> watch_;
    const char* field_ = "";
};

}  // namespace qv
