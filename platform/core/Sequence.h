// Timed sequences: member coroutines of components that wait in game time.
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace qv {

class Component;
class Scheduler;
struct TimerNode;

// A timed sequence: a member-function coroutine of a component. It runs at once up to its first wait, belongs to
// the component that started it and never resumes once that component's object is hidden or destroyed.
class Sequence {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        // Only member functions of components may be sequences: the promise is built from the object itself.
        template <class C, class... A>
            requires std::is_base_of_v<Component, std::remove_cvref_t<C>>
        explicit promise_type(C& self, A&&...) : promise_type(static_cast<Component&>(self), 0) {}
        promise_type(Component& owner, int);
        ~promise_type();

        Sequence get_return_object() noexcept { return {}; }
        struct StartGate {
            bool ready;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(Handle h) noexcept;
            void await_resume() const noexcept {}
        };
        StartGate initial_suspend() noexcept;
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        Component* owner = nullptr;
        TimerNode* pending = nullptr;  // the wait this sequence is suspended in, if any
        bool running = true;           // executing (not suspended)
        bool cancelled = false;        // ended while running: destroyed at its next suspension
    };
};

// Awaitables. Each needs the scheduler of the sequence's engine, reached through the promise's owner.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};

// Suspends until `ready()` answers true at a resume step (polled once a frame).
struct WaitUntil {
    std::function<bool()> ready;
    bool await_ready() const { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};

inline WaitSeconds seconds(double s) { return WaitSeconds{s}; }
inline WaitSeconds nextFrame() { return WaitSeconds{0}; }

}  // namespace qv
