#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/xrtc/object.h"

namespace vopa::platform::xrtc {

class CallbackSlotState;

// One registered function and its context. It ends with its last
// reference: from then on it is never called, and the ending waits for
// calls running on other threads (a release from inside its own call lets
// that call finish and frees the registration afterwards).
class Registration final : public Object {
public:
    using Function = void (*)();

    Registration(void* context, Function function, std::shared_ptr<CallbackSlotState> slot);

    // Around each call: Enter refuses once the registration has ended.
    bool Enter();
    void Leave();

    void* context() const { return context_; }
    Function function() const { return function_; }

protected:
    void Destroy() const override;

private:
    ~Registration() override = default;
    void End();

    void* const context_;
    const Function function_;
    const std::shared_ptr<CallbackSlotState> slot_;
    std::mutex mutex_;
    std::condition_variable idle_;
    bool ended_ = false;
    bool destroyWhenIdle_ = false;
    std::vector<std::thread::id> running_;
};

// The registration an object holds for one event. A slot that keeps its
// registration owns a reference to it; otherwise the caller owns every
// reference and the registration removes itself when it ends.
class CallbackSlotState {
public:
    explicit CallbackSlotState(bool keepsRegistration) : keepsRegistration_(keepsRegistration) {}

    bool keepsRegistration() const { return keepsRegistration_; }
    bool HasRegistration();
    // Replaces the current registration, which is never called again.
    void Install(Registration& registration);
    void Detach(const Registration& registration);
    void Clear();
    // The current registration, entered, or null.
    Registration* EnterCurrent();

private:
    const bool keepsRegistration_;
    std::mutex mutex_;
    Registration* current_ = nullptr;
};

template <typename... Args>
class CallbackSlot {
public:
    using Function = void (*)(void*, Args...);

    explicit CallbackSlot(bool keepsRegistration)
        : state_(std::make_shared<CallbackSlotState>(keepsRegistration)) {}
    ~CallbackSlot() { state_->Clear(); }
    CallbackSlot(const CallbackSlot&) = delete;
    CallbackSlot& operator=(const CallbackSlot&) = delete;

    // The handle for the caller: a reference of its own unless the slot
    // keeps the registration.
    void* Register(void* context, Function function) {
        auto registration =
            Make<Registration>(context, reinterpret_cast<Registration::Function>(function), state_);
        state_->Install(*registration);
        return state_->keepsRegistration() ? registration.get() : HandOver(std::move(registration));
    }

    bool HasRegistration() const { return state_->HasRegistration(); }
    void Invoke(Args... args) const { Invoke(*state_, args...); }
    // For deliveries that may outlive the object owning the slot.
    const std::shared_ptr<CallbackSlotState>& state() const { return state_; }

    static void Invoke(CallbackSlotState& state, Args... args) {
        Registration* registration = state.EnterCurrent();
        if (!registration) return;
        reinterpret_cast<Function>(registration->function())(registration->context(), args...);
        registration->Leave();
    }

private:
    const std::shared_ptr<CallbackSlotState> state_;
};

}  // namespace vopa::platform::xrtc
