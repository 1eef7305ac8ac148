#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "peer/xrtc/object.h"

namespace xrtc {

// One registration of a function for one library event. The registration is
// released before the function's storage goes, so the library never calls a
// function that is gone. Registrations that the object keeps (the library
// holds a reference of its own) are first replaced by one that does nothing:
// releasing ours alone would not end them while the object lives on.
class ScopedCallback : public Object<void> {
public:
    // Where the library's calls land; holds the function over the event's
    // raw arguments, or none.
    struct TrampolineContext {
        virtual ~TrampolineContext() = default;
    };

    ScopedCallback() = default;
    ScopedCallback(ScopedCallback&& other) noexcept = default;
    ScopedCallback& operator=(ScopedCallback&& other) noexcept;
    ~ScopedCallback() override { End(); }

    // Registers `function` with `add` on `object` (nothing when `object` is
    // null) and ends the registration held before. `objectKeeps`: the library
    // keeps the returned registration.
    template <typename H, typename... Args>
    void Register(H* object, void* (*add)(H*, void*, void (*)(void*, Args...)), bool objectKeeps,
                  std::function<void(Args...)> function);

    bool registered() const { return get() != nullptr; }

private:
    template <typename... Args>
    struct Context final : TrampolineContext {
        using Function = std::function<void(Args...)>;
        // Read by library threads while the owner may store a new one.
        std::shared_ptr<const Function> function;
    };

    template <typename... Args>
    static void Trampoline(void* context, Args... args) {
        if (!context) return;
        const auto function = std::atomic_load(&static_cast<Context<Args...>*>(context)->function);
        if (function && *function) (*function)(args...);
    }

    void End();

    std::shared_ptr<TrampolineContext> context_;
    // For a registration the object keeps: installs one that does nothing.
    std::function<void()> disarm_;
};

template <typename H, typename... Args>
void ScopedCallback::Register(H* object, void* (*add)(H*, void*, void (*)(void*, Args...)), bool objectKeeps,
                              std::function<void(Args...)> function) {
    if (!object) return;
    auto context = std::dynamic_pointer_cast<Context<Args...>>(context_);
    if (!context) {
        End();
        context = std::make_shared<Context<Args...>>();
        context_ = context;
    }
    Object<void> registration(add(object, context.get(), &Trampoline<Args...>), objectKeeps);
    // The previous registration goes with `registration` at the end of this scope.
    Swap(registration);
    disarm_ = objectKeeps ? std::function<void()>([object, add] { add(object, nullptr, &Trampoline<Args...>); })
                          : std::function<void()>();
    std::atomic_store(&context->function,
                      std::make_shared<const typename Context<Args...>::Function>(std::move(function)));
}

}  // namespace xrtc
