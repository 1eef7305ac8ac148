#pragma once

#include <utility>

#include "platform/xrtc/xrtc.h"

namespace xrtc {

// One reference to a library handle. A null handle never reaches the library.
template <typename T>
class Object {
public:
    Object() = default;
    // `addRef` set: shares the handle; cleared: takes over the caller's reference.
    Object(T* handle, bool addRef) : handle_(handle) {
        if (handle_ && addRef) XRTC_Object_AddRef(handle_);
    }
    Object(const Object& other) : Object(other.handle_, true) {}
    Object(Object&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Object& operator=(const Object& other) {
        if (this != &other) Object(other).Swap(*this);
        return *this;
    }
    Object& operator=(Object&& other) noexcept {
        if (this != &other) Object(std::move(other)).Swap(*this);
        return *this;
    }
    virtual ~Object() {
        if (handle_) XRTC_Object_Release(handle_);
    }

    T* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Hands the reference to the caller (the library, for results it takes over).
    T* TakeHandle() { return std::exchange(handle_, nullptr); }

protected:
    void Swap(Object& other) noexcept { std::swap(handle_, other.handle_); }

private:
    T* handle_ = nullptr;
};

}  // namespace xrtc
