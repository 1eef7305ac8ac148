/*
 * Implements the xrtc C interface in memory, with one heap struct behind every opaque handle. The
 * extern "C" functions count the call, cast the handle back and read or change the struct. Objects
 * start with one reference and are destroyed when Drop takes the last. Adding a callback makes a
 * further counted object and puts it in the owner's slot for that event, where the Fire functions
 * find it and call it on the test's own thread. One mutex guards the call count and the table of
 * live objects.
 */
#include "peer/xrtc/testing/counting_xrtc.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace vopa::testing::counting_xrtc {
namespace {

struct Fake;

// What a registration object carries. `function` is stored under a common pointer type and has to
// be cast back to the event's own type before the call. `owner` turns null once the registration
// is replaced or its owner is destroyed.
struct Registration {
    Fake* owner = nullptr;
    int event = 0;
    void* context = nullptr;
    void (*function)() = nullptr;
};

// Indexes into `slots`; kEventCount must stay last, as it sizes that array.
enum Event { kMessage, kStateChange, kBufferedAmount, kSendError, kLog, kEventCount };

// One struct serves all kinds of object, and the casts do not check the kind: a handle passed to a
// function for another kind just reads fields that were not filled.
struct Fake {
    int32_t references = 1;
    std::string text;                      // strings and errors (the message)
    Fake* message = nullptr;               // errors
    Fake* label = nullptr;                 // channels
    int32_t state = 0;                     // channels
    std::vector<uint8_t> bytes;            // buffers
    std::vector<std::string> sent;         // channels
    // When true, a slot owns one reference to its registration. When false, the slot only points
    // at it and the caller owns it.
    bool keepsRegistrations = true;
    std::array<Fake*, kEventCount> slots{};  // current registration per event
    Registration* registration = nullptr;    // registration objects
    bool isError = false;
};

std::mutex mutex;
int64_t calls = 0;
int32_t lastLoggingLevel = -1;
// Key and value are the same address; searching by key lets References test a handle without
// reading through it.
std::map<const void*, Fake*> live;

// The mutex is not recursive, so this must not be called while holding it. The same goes for Make
// and Destroy.
void Count() {
    std::lock_guard lock(mutex);
    ++calls;
}

// The single reference of the new object belongs to the caller.
Fake* Make() {
    auto* fake = new Fake;
    std::lock_guard lock(mutex);
    live[fake] = fake;
    return fake;
}

void Drop(Fake* fake);

void Destroy(Fake* fake) {
    {
        // The lock ends with this block because the drops below can enter Destroy again, which
        // takes the same mutex.
        std::lock_guard lock(mutex);
        live.erase(fake);
    }
    if (Registration* registration = fake->registration) {
        // A registration that is still current leaves its slot.
        if (registration->owner && registration->owner->slots[registration->event] == fake) {
            registration->owner->slots[registration->event] = nullptr;
        }
        delete registration;
    }
    // Clearing `owner` before the drop keeps the registration's own Destroy from writing into the
    // slots of this dying object. A registration that someone else still holds lives on, detached.
    for (Fake* slot : fake->slots) {
        if (slot && fake->keepsRegistrations) {
            slot->registration->owner = nullptr;
            Drop(slot);
        } else if (slot) {
            slot->registration->owner = nullptr;
        }
    }
    if (fake->message) Drop(fake->message);
    if (fake->label) Drop(fake->label);
    delete fake;
}

void Drop(Fake* fake) {
    if (--fake->references == 0) Destroy(fake);
}

// A kept registration starts with 1 reference, the slot's; ScopedCallback adds its own, making 2.
// Registering again for the event drops the slot's, leaving 1, and the wrapper's release then
// destroys it. A null function returns null and leaves the current registration in place.
void* Register(Fake* owner, int event, void* context, void (*function)()) {
    if (!owner || !function) return nullptr;
    Fake* registration = Make();
    registration->registration = new Registration{owner, event, context, function};
    Fake* replaced = owner->slots[event];
    owner->slots[event] = registration;
    if (replaced) {
        // Detached because a holder may release it after the owner is gone, when its slots can no
        // longer be read.
        replaced->registration->owner = nullptr;
        if (owner->keepsRegistrations) Drop(replaced);
    }
    // The caller's handle is borrowed when the object keeps the registration.
    return registration;
}

Registration* Current(void* object, int event) {
    Fake* slot = static_cast<Fake*>(object)->slots[event];
    return slot ? slot->registration : nullptr;
}

Fake* MakeString(const std::string& text) {
    Fake* fake = Make();
    fake->text = text;
    return fake;
}

XRTC_ErrorOpaque* MakeError(const std::string& message) {
    Fake* fake = Make();
    fake->isError = true;
    fake->message = MakeString(message);
    return reinterpret_cast<XRTC_ErrorOpaque*>(fake);
}

Fake* AsFake(const void* handle) { return static_cast<Fake*>(const_cast<void*>(handle)); }

}  // namespace

int64_t Calls() {
    std::lock_guard lock(mutex);
    return calls;
}
// Strings inside other objects and registrations count too: a new channel adds 2, itself and its
// label, and a message callback on it makes 3.
int64_t LiveObjects() {
    std::lock_guard lock(mutex);
    return static_cast<int64_t>(live.size());
}
int64_t LiveRegistrations() {
    std::lock_guard lock(mutex);
    int64_t count = 0;
    for (const auto& [handle, fake] : live) count += fake->registration ? 1 : 0;
    return count;
}
void Reset() {
    std::lock_guard lock(mutex);
    calls = 0;
}
int32_t References(const void* handle) {
    std::lock_guard lock(mutex);
    const auto found = live.find(handle);
    return found == live.end() ? 0 : found->second->references;
}

XRTC_DataChannelOpaque* CreateDataChannel(const std::string& label, int32_t state) {
    Fake* channel = Make();
    // The channel owns the label's only reference and drops it in Destroy.
    channel->label = MakeString(label);
    channel->state = state;
    return reinterpret_cast<XRTC_DataChannelOpaque*>(channel);
}

void FireMessage(XRTC_DataChannelOpaque* channel, const std::string& bytes) {
    if (Registration* registration = Current(channel, kMessage)) {
        Fake* buffer = Make();
        buffer->bytes.assign(bytes.begin(), bytes.end());
        reinterpret_cast<XRTC_DataChannel_OnMessage_Fn>(registration->function)(
            registration->context, reinterpret_cast<XRTC_DataBufferOpaque*>(buffer));
        // Takes away the reference from Make, so the buffer ends here unless the handler added one
        // of its own.
        Drop(buffer);
    }
}

void FireStateChange(XRTC_DataChannelOpaque* channel, int32_t state) {
    // Stored before the call, so a handler that asks for the state sees the new one. It changes
    // even when nothing is registered.
    AsFake(channel)->state = state;
    if (Registration* registration = Current(channel, kStateChange)) {
        reinterpret_cast<XRTC_DataChannel_OnStateChange_Fn>(registration->function)(registration->context, state);
    }
}

void FireBufferedAmountChange(XRTC_DataChannelOpaque* channel, uint64_t amount) {
    if (Registration* registration = Current(channel, kBufferedAmount)) {
        reinterpret_cast<XRTC_DataChannel_OnBufferedAmountChange_Fn>(registration->function)(registration->context,
                                                                                            amount);
    }
}

void FireSendAsyncError(XRTC_DataChannelOpaque* channel, const std::string& message) {
    if (Registration* registration = Current(channel, kSendError)) {
        XRTC_ErrorOpaque* error = MakeError(message);
        reinterpret_cast<XRTC_DataChannel_OnSendAsyncError_Fn>(registration->function)(registration->context, error);
        Drop(AsFake(error));
    }
}

std::vector<std::string> Sent(XRTC_DataChannelOpaque* channel) { return AsFake(channel)->sent; }

void FireLog(XRTC_LoggingOpaque* logging, const char* line) {
    if (Registration* registration = Current(logging, kLog)) {
        reinterpret_cast<XRTC_Logging_OnLog_Fn>(registration->function)(registration->context, line, XRTC_LOG_INFO);
    }
}

int32_t LastLoggingLevel() { return lastLoggingLevel; }

}  // namespace vopa::testing::counting_xrtc

using namespace vopa::testing::counting_xrtc;

extern "C" {

void XRTC_Object_AddRef(void* object) {
    Count();
    if (object) ++AsFake(object)->references;
}

void XRTC_Object_Release(void* object) {
    Count();
    if (object) Drop(AsFake(object));
}

XRTC_StringOpaque* XRTC_String_Create(const char* text) {
    Count();
    return text ? reinterpret_cast<XRTC_StringOpaque*>(MakeString(text)) : nullptr;
}

// The pointer is borrowed from the string and ends with it.
const char* XRTC_String_GetData(XRTC_StringOpaque* string) {
    Count();
    return string ? AsFake(string)->text.c_str() : nullptr;
}

size_t XRTC_String_Length(XRTC_StringOpaque* string) {
    Count();
    return string ? AsFake(string)->text.size() : 0;
}

bool XRTC_IsError(const void* object) {
    Count();
    return object && AsFake(object)->isError;
}

XRTC_StringOpaque* XRTC_Error_ToString(XRTC_ErrorOpaque* error) {
    Count();
    // No reference is added: the error keeps its message, and a caller that wants to hold it must
    // add one.
    return error ? reinterpret_cast<XRTC_StringOpaque*>(AsFake(error)->message) : nullptr;
}

void XRTC_PeerConnectionFactory_RTCConfiguration_Init(XRTC_RTCConfiguration* configuration) {
    Count();
    std::memset(configuration, 0, sizeof(*configuration));
    // Has to follow the memset, which would wipe it.
    configuration->record_size = sizeof(*configuration);
}

void XRTC_DataChannel_DataChannelInit_SetDefaults(XRTC_DataChannelInit* init) {
    Count();
    std::memset(init, 0, sizeof(*init));
    init->ordered = 1;
}

int32_t XRTC_DataChannel_GetState(XRTC_DataChannelOpaque* channel) {
    Count();
    return channel ? AsFake(channel)->state : -1;
}

XRTC_StringOpaque* XRTC_DataChannel_GetLabel(XRTC_DataChannelOpaque* channel) {
    Count();
    return channel ? reinterpret_cast<XRTC_StringOpaque*>(AsFake(channel)->label) : nullptr;
}

// Null means the message was taken. An error comes back with one reference that the caller must
// release.
XRTC_ErrorOpaque* XRTC_DataChannel_SendAsync(XRTC_DataChannelOpaque* channel, XRTC_DataBufferOpaque* buffer) {
    Count();
    if (!channel || !buffer) return MakeError("no channel or buffer");
    if (AsFake(channel)->state != XRTC_DATA_CHANNEL_OPEN) return MakeError("channel not open");
    const auto& bytes = AsFake(buffer)->bytes;
    // Copied, so the caller may reuse or release the buffer after the call.
    AsFake(channel)->sent.emplace_back(bytes.begin(), bytes.end());
    return nullptr;
}

XRTC_ErrorOpaque* XRTC_DataChannel_Close(XRTC_DataChannelOpaque* channel) {
    Count();
    if (!channel) return MakeError("no channel");
    // Fires no event; a test moves the channel on with FireStateChange.
    AsFake(channel)->state = XRTC_DATA_CHANNEL_CLOSING;
    return nullptr;
}

void* XRTC_AddCallback_DataChannel_OnMessage(XRTC_DataChannelOpaque* channel, void* context,
                                             XRTC_DataChannel_OnMessage_Fn function) {
    Count();
    return Register(AsFake(channel), kMessage, context, reinterpret_cast<void (*)()>(function));
}
void* XRTC_AddCallback_DataChannel_OnStateChange(XRTC_DataChannelOpaque* channel, void* context,
                                                 XRTC_DataChannel_OnStateChange_Fn function) {
    Count();
    return Register(AsFake(channel), kStateChange, context, reinterpret_cast<void (*)()>(function));
}
void* XRTC_AddCallback_DataChannel_OnBufferedAmountChange(XRTC_DataChannelOpaque* channel, void* context,
                                                          XRTC_DataChannel_OnBufferedAmountChange_Fn function) {
    Count();
    return Register(AsFake(channel), kBufferedAmount, context, reinterpret_cast<void (*)()>(function));
}
void* XRTC_AddCallback_DataChannel_OnSendAsyncError(XRTC_DataChannelOpaque* channel, void* context,
                                                    XRTC_DataChannel_OnSendAsyncError_Fn function) {
    Count();
    return Register(AsFake(channel), kSendError, context, reinterpret_cast<void (*)()>(function));
}

XRTC_DataBufferOpaque* XRTC_DataBuffer_Create(size_t size) {
    Count();
    Fake* buffer = Make();
    buffer->bytes.assign(size, 0);
    return reinterpret_cast<XRTC_DataBufferOpaque*>(buffer);
}
uint8_t* XRTC_DataBuffer_GetData(XRTC_DataBufferOpaque* buffer) {
    Count();
    // An empty buffer gives null, just as a null handle does.
    return buffer && !AsFake(buffer)->bytes.empty() ? AsFake(buffer)->bytes.data() : nullptr;
}
size_t XRTC_DataBuffer_GetSize(XRTC_DataBufferOpaque* buffer) {
    Count();
    return buffer ? AsFake(buffer)->bytes.size() : 0;
}
void XRTC_DataBuffer_SetSize(XRTC_DataBufferOpaque* buffer, size_t size) {
    Count();
    // Growing fills with zeros and may move the storage, so a data pointer fetched earlier must be
    // fetched again.
    if (buffer) AsFake(buffer)->bytes.resize(size);
}

XRTC_LoggingOpaque* XRTC_Logging_Create(int32_t level) {
    Count();
    lastLoggingLevel = level;
    Fake* logging = Make();
    // With no reference in the slot, the caller's release of its registration destroys it, and
    // Destroy then empties the slot.
    logging->keepsRegistrations = false;
    return reinterpret_cast<XRTC_LoggingOpaque*>(logging);
}

void* XRTC_AddCallback_Logging_OnLog(XRTC_LoggingOpaque* logging, void* context, XRTC_Logging_OnLog_Fn function) {
    Count();
    return Register(AsFake(logging), kLog, context, reinterpret_cast<void (*)()>(function));
}

}  // extern "C"
