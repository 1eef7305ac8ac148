#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/keys/key_mapper.h"

namespace vopa {

// Holds back presses of Alt and Win until it is clear what they are for: a
// key or a click that needs them gets them first; a conversion that used
// them drops them; a lone tap goes out as a press and a release once a
// timer of `delayMs` has run after the key went up.
class KeyModDeferExt : public KeyMapper::KeyMapperExt {
public:
    static constexpr int32_t kType = 1;
    static constexpr uint32_t kDefaultDelayMs = 300;

    KeyModDeferExt(uint32_t deferrableMask, uint32_t delayMs) : deferrableMask_(deferrableMask), delayMs_(delayMs) {}
    // Cancels a pending timer.
    ~KeyModDeferExt() override;

    void Process(KeyMapper& mapper, KeyMapper::ExtEvent& event) override;
    // The same settings, nothing held back and no timer: a timer belongs to
    // the extension that asked for it.
    std::unique_ptr<KeyMapperExt> Clone() const override;
    int32_t GetType() const override { return kType; }
    std::string GetName() const override { return "Defer"; }

private:
    enum class State { Idle, PassingThrough, WaitingForTimer, MouseInUse };

    void OnKeyInput(KeyMapper& mapper, KeyMapper::ExtEvent& event);
    void OnKeyInputWhileIdle(KeyMapper& mapper, KeyMapper::ExtEvent& event);
    void OnMouseButtonsChanged(KeyMapper& mapper, KeyMapper::ExtEvent& event);
    void PressAndReleaseDeferred(KeyMapper::ExtEvent& event);
    void PressDeferredFirst(KeyMapper::ExtEvent& event);
    void StartTimer(KeyMapper& mapper);
    void CancelTimer();
    void Reset();

    const uint32_t deferrableMask_;
    const uint32_t delayMs_;
    uint32_t deferredModifiers_ = 0;
    // The local modifiers seen while holding back.
    uint32_t localSnapshot_ = 0;
    // A conversion sent its key while keys were held back.
    bool conversionSeen_ = false;
    KeyMapper::TimerId timerId_ = nullptr;
    KeyMapper* timerOwner_ = nullptr;
    State state_ = State::Idle;
};

}  // namespace vopa
