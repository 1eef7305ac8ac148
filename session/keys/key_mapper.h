#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "session/keys/key_event.h"
#include "session/keys/key_state.h"

namespace vopa {

class KeyConvertExt;

// Stands between a session's windows and the remote computer: keeps the keys
// held locally and those the remote computer was told about, runs every
// input through its chain of extensions and emits the remote key events.
// GUI thread only. It has no clock: extensions that need a delay ask for one
// through SignalTimerInfo, and the owner reports it back with OnTimerExpired.
class KeyMapper {
public:
    using KeyEvent = keys::KeyEvent;
    using KeyState = keys::KeyState;
    using TimerId = void*;

    // A timer request. For a schedule the receiver writes the id it will
    // report to OnTimerExpired; a cancel gives that id back.
    struct TimerInfo {
        TimerId timerId = nullptr;
        bool schedule = true;
        uint32_t delayMs = 0;
    };

    enum class ExtEventKind : int32_t {
        KeyInput = 1,
        MouseButtonsChanged = 2,
        AppConsumedKey = 3,
        FocusChanged = 4,
        TimerExpired = 5,
    };

    // One input as the extensions see it, made fresh for each input.
    struct ExtEvent {
        ExtEventKind kind = ExtEventKind::KeyInput;
        TimerId timerId = nullptr;  // of the timer that expired
        // Set by a conversion that has sent its target key for this input.
        bool keyConsumed = false;
        std::vector<KeyEvent> localKeys;  // the input's own events
        std::vector<KeyEvent> preKeys;    // added by extensions; sent first
        std::vector<KeyEvent> sendKeys;   // the input's events as extensions leave them; sent next
    };

    // One step of the chain, run in chain order over every input.
    class KeyMapperExt {
    public:
        virtual ~KeyMapperExt() = default;
        virtual void Process(KeyMapper& mapper, ExtEvent& event) = 0;
        virtual std::unique_ptr<KeyMapperExt> Clone() const = 0;
        // 0 Convert, 1 Defer, 2 ModifiedKey.
        virtual int32_t GetType() const = 0;
        virtual std::string GetName() const = 0;
    };

    // Mouse flags of OnMouseButtonsChanged, the word the session hands to the
    // protocol client.
    static constexpr uint16_t kMousePressed = 0x1;
    static constexpr uint16_t kMouseReleased = 0x2;
    static constexpr uint16_t kMouseLeft = 0x4;
    static constexpr uint16_t kMouseRight = 0x8;
    static constexpr uint16_t kMouseMiddle = 0x10;
    static constexpr uint16_t kMouseMomentaryFlags = 0x20 | 0x40 | 0x100 | 0x200;
    // Bits of mouseButtons().
    static constexpr int32_t kLeftButton = 0x1;
    static constexpr int32_t kRightButton = 0x2;
    static constexpr int32_t kMiddleButton = 0x4;
    static constexpr int32_t kMomentaryButton = 0x8;

    KeyMapper() = default;
    KeyMapper(const KeyMapper&) = delete;
    KeyMapper& operator=(const KeyMapper&) = delete;
    virtual ~KeyMapper();

    // One event per local press or release.
    void ProcessLocalKeys(const std::vector<KeyEvent>& keys);
    void OnMouseButtonsChanged(uint16_t flags);
    // True when a window of the session became active; false when none is.
    // Losing focus releases everything the remote computer holds.
    void OnWindowFocusChanged(bool focused);
    // A press went to one of the window's own menu actions.
    void OnAppConsumedKey();
    void OnTimerExpired(TimerId timerId);
    // The modifiers held at window activation, as a group mask.
    void OnGroupModifiersChanged(uint32_t groupMask);
    // Presses and releases a combination; modifiers held remotely before are
    // released first and pressed again afterwards.
    void SendKeySequence(const std::vector<int32_t>& rdks);
    // Sends events and records them in the remote state. A release takes the
    // codes of the press the remote computer saw. With `onlyIfChanged` a
    // release of a key the remote computer does not hold is dropped.
    void EmitRemoteKeys(const std::vector<KeyEvent>& events, bool onlyIfChanged);

    void AddExtension(std::unique_ptr<KeyMapperExt> extension);
    void ClearExtensions();
    // The Convert extensions, in chain order.
    std::vector<KeyConvertExt*> GetConvertExtensions() const;

    const KeyState& RemoteState() const { return remoteState_; }
    const KeyState& LocalState() const { return localState_; }
    bool focused() const { return focused_; }
    int32_t mouseButtons() const { return mouseButtons_; }

    // The mapper's KeyEvent signal: one emission per remote key event.
    signals::signal<void(KeyMapper&, const KeyEvent&)> SignalKeyEvent;
    // The mapper's TimerInfo signal: timer requests of extensions.
    signals::signal<void(KeyMapper&, TimerInfo&)> SignalTimerInfo;

private:
    void RunExtensions(ExtEvent& event);
    // Runs an input without events of its own through the chain and sends
    // what the extensions added.
    void RunAndEmit(ExtEventKind kind, TimerId timerId = nullptr);
    void Emit(const ExtEvent& event);

    KeyState remoteState_;
    KeyState localState_;
    bool focused_ = true;
    int32_t mouseButtons_ = 0;
    std::vector<std::unique_ptr<KeyMapperExt>> extensions_;
};

}  // namespace vopa
