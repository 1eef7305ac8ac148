/*
 * Keeps the reference count behind each handle of the C interface and a process-wide count of live
 * objects. Release destroys the object when it gives up the last reference; the C functions take
 * untyped handles and ignore null.
 */
#include "platform/xrtc/object.h"

#include "platform/xrtc/xrtc.h"

namespace vopa::platform::xrtc {
namespace {

std::atomic<int64_t> liveObjects{0};

}  // namespace

Object::Object() { liveObjects.fetch_add(1, std::memory_order_relaxed); }

Object::~Object() { liveObjects.fetch_sub(1, std::memory_order_relaxed); }

void Object::AddRef() const { references_.fetch_add(1, std::memory_order_relaxed); }

bool Object::TryAddRef() const {
    int32_t count = references_.load(std::memory_order_relaxed);
    // A count of zero is never raised again, since the object may already be in Destroy; a failed
    // exchange reloads `count` and tries again.
    while (count > 0) {
        if (references_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

void Object::Release() const {
    // The ordering makes writes by threads that released earlier visible before the object is
    // deleted.
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Destroy();
    }
}

void Object::Destroy() const { delete this; }

int64_t Object::LiveCount() { return liveObjects.load(std::memory_order_relaxed); }

}  // namespace vopa::platform::xrtc

extern "C" {

void XRTC_Object_AddRef(void* object) {
    if (object) vopa::platform::xrtc::FromHandle(object)->AddRef();
}

void XRTC_Object_Release(void* object) {
    if (object) vopa::platform::xrtc::FromHandle(object)->Release();
}

int64_t XRTC_Object_GetLiveCount(void) { return vopa::platform::xrtc::Object::LiveCount(); }

}
