/*
 * Ends callback registrations without cutting off running calls. A slot enters its current
 * registration under the slot's lock and then the registration's; ending detaches first, refuses
 * new calls, then waits for other threads.
 */
#include "platform/xrtc/registration.h"

#include <algorithm>
#include <utility>

namespace vopa::platform::xrtc {

Registration::Registration(void* context, Function function, std::shared_ptr<CallbackSlotState> slot)
    : context_(context), function_(function), slot_(std::move(slot)) {}

bool Registration::Enter() {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    running_.push_back(std::this_thread::get_id());
    return true;
}

void Registration::Leave() {
    bool destroy = false;
    {
        std::lock_guard lock(mutex_);
        // Removes one entry only, so a nested call on this thread stays counted: [A, A] becomes
        // [A].
        running_.erase(std::find(running_.begin(), running_.end(), std::this_thread::get_id()));
        // Notified under the lock: the waiting ending may free this object
        // as soon as the lock is let go.
        idle_.notify_all();
        destroy = destroyWhenIdle_ && running_.empty();
    }
    if (destroy) delete this;
}

void Registration::Destroy() const { const_cast<Registration*>(this)->End(); }

void Registration::End() {
    // Done before mutex_ is taken, because EnterCurrent locks the slot first and the reverse order
    // could deadlock.
    slot_->Detach(*this);
    {
        std::unique_lock lock(mutex_);
        ended_ = true;
        const std::thread::id self = std::this_thread::get_id();
        idle_.wait(lock, [&] {
            return std::all_of(running_.begin(), running_.end(), [&](std::thread::id id) { return id == self; });
        });
        // Only this thread's own calls remain; the last Leave deletes the object.
        if (!running_.empty()) {
            destroyWhenIdle_ = true;
            return;
        }
    }
    delete this;
}

bool CallbackSlotState::HasRegistration() {
    std::lock_guard lock(mutex_);
    return current_ != nullptr;
}

void CallbackSlotState::Install(Registration& registration) {
    if (keepsRegistration_) registration.AddRef();
    Registration* replaced = nullptr;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(current_, &registration);
    }
    // Released outside the lock, since ending locks the slot again in Detach.
    if (keepsRegistration_ && replaced) replaced->Release();
}

void CallbackSlotState::Detach(const Registration& registration) {
    std::lock_guard lock(mutex_);
    // A replaced registration that ends later must not remove its successor.
    if (current_ == &registration) current_ = nullptr;
}

void CallbackSlotState::Clear() {
    Registration* cleared = nullptr;
    {
        std::lock_guard lock(mutex_);
        cleared = std::exchange(current_, nullptr);
    }
    if (keepsRegistration_ && cleared) cleared->Release();
}

Registration* CallbackSlotState::EnterCurrent() {
    std::lock_guard lock(mutex_);
    // Entering under the slot's lock stops Detach, and so the deletion, from slipping in between.
    return current_ && current_->Enter() ? current_ : nullptr;
}

}  // namespace vopa::platform::xrtc
