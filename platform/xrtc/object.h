#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "api/scoped_refptr.h"

namespace vopa::platform::xrtc {

// Base of every object behind a handle: the handle points at it, so it must
// be the first and only base of each handle type. Made with no reference;
// the first rtc::scoped_refptr takes one (Make below).
class Object {
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void AddRef() const;
    void Release() const;
    // Takes a reference unless the last one is already gone (the object is
    // being destroyed on another thread); false then.
    bool TryAddRef() const;

    // Objects alive in the process.
    static int64_t LiveCount();

protected:
    virtual ~Object();
    // Runs when the last reference goes.
    virtual void Destroy() const;

private:
    mutable std::atomic<int32_t> references_{0};
};

template <typename T, typename... Args>
rtc::scoped_refptr<T> Make(Args&&... args) {
    return rtc::scoped_refptr<T>(new T(std::forward<Args>(args)...));
}

// A reference for a library callback that may drop the last one, or null when
// a release on another thread has already begun destroying `object`.
template <typename T>
rtc::scoped_refptr<T> RetainIfAlive(T* object) {
    if (!object->TryAddRef()) return nullptr;
    rtc::scoped_refptr<T> held(object);
    object->Release();
    return held;
}

// Hands a reference to the caller of the C interface.
template <typename T>
T* HandOver(rtc::scoped_refptr<T> object) {
    return object.release();
}

// The object behind an untyped handle.
inline const Object* FromHandle(const void* handle) { return static_cast<const Object*>(handle); }

}  // namespace vopa::platform::xrtc
