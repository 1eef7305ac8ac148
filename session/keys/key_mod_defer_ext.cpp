/*
 * Decides, event by event, whether the deferrable modifiers reach the remote now, later or not at
 * all, by editing the preKeys and sendKeys of the event passing through. Process dispatches on the
 * event kind and the current state. While idle, modifier presses are taken out of the event and
 * kept as a mask. A key or click puts them back in front, and a lone release starts a timer,
 * unless the delay is zero, whose expiry sends the whole tap. Sending a tap ends in Reset, which
 * returns to idle.
 */
#include "session/keys/key_mod_defer_ext.h"

#include "base/logging/log.h"
#include "session/keys/modifier_tables.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& Log() {
    static const auto log = Logger::Instance()->GetComponent("keymap.defer");
    return log;
}

}  // namespace

// Signals through timerOwner_, so that mapper must still be usable when an extension with a
// pending timer is destroyed.
KeyModDeferExt::~KeyModDeferExt() { CancelTimer(); }

std::unique_ptr<KeyMapper::KeyMapperExt> KeyModDeferExt::Clone() const {
    return std::make_unique<KeyModDeferExt>(deferrableMask_, delayMs_);
}

void KeyModDeferExt::Process(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    switch (event.kind) {
        case KeyMapper::ExtEventKind::KeyInput: OnKeyInput(mapper, event); break;
        case KeyMapper::ExtEventKind::MouseButtonsChanged: OnMouseButtonsChanged(mapper, event); break;
        case KeyMapper::ExtEventKind::AppConsumedKey:
            // The key went to the window's own menu: what it held back is dropped.
            if (state_ == State::Idle) Reset();
            break;
        case KeyMapper::ExtEventKind::FocusChanged:
            if (state_ == State::Idle && !mapper.focused()) {
                Reset();
            } else if (state_ == State::WaitingForTimer) {
                CancelTimer();
                Reset();
            }
            break;
        case KeyMapper::ExtEventKind::TimerExpired:
            // A null id would match while no timer is pending, hence the second test.
            if (event.timerId != timerId_ || timerId_ == nullptr) break;
            // It has run: nothing is left to cancel.
            timerId_ = nullptr;
            timerOwner_ = nullptr;
            if (state_ == State::WaitingForTimer) PressAndReleaseDeferred(event);
            break;
    }
}

void KeyModDeferExt::OnKeyInput(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    // The finished tap goes out ahead of this key, and the return to Idle lets the same event be
    // judged afresh below.
    if (state_ == State::WaitingForTimer) PressAndReleaseDeferred(event);
    if (state_ == State::Idle) OnKeyInputWhileIdle(mapper, event);
    // A key typed with no modifiers held enters PassingThrough and leaves it within the same
    // event.
    if (state_ == State::PassingThrough && mapper.LocalState().sideModifiers() == 0) {
        state_ = State::Idle;
        deferredModifiers_ = 0;
        localSnapshot_ = 0;
    }
}

void KeyModDeferExt::OnKeyInputWhileIdle(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    KeyMapper::KeyState remoteAfter = mapper.RemoteState();
    remoteAfter.ApplyAll(event.preKeys);
    remoteAfter.ApplyAll(event.sendKeys);
    const uint32_t remoteBefore = mapper.RemoteState().sideModifiers();
    const uint32_t localModifiers = mapper.LocalState().sideModifiers();
    // With mask 0xF0, Shift_R going up takes the remote from 0x02 to 0, giving 0x02 here. A
    // held-back Alt is then pressed before that release, so the remote sees both down together.
    const uint32_t otherModifiersReleased = remoteBefore & ~deferrableMask_ & ~remoteAfter.sideModifiers();

    if (event.keyConsumed) {
        // A conversion used the held-back keys.
        conversionSeen_ = true;
        deferredModifiers_ = 0;
    } else if (!remoteAfter.pressedKeys().empty() || (!conversionSeen_ && otherModifiersReleased != 0)) {
        VOPA_LOG_DEBUG(Log(), "Not defering: Remote pressed keys size: {}", remoteAfter.pressedKeys().size());
        state_ = State::PassingThrough;
        PressDeferredFirst(event);
    } else if ((deferrableMask_ & remoteAfter.sideModifiers()) != 0) {
        // The press is kept from the remote, so later events no longer show it in remoteAfter and
        // the mask has to accumulate.
        deferredModifiers_ |= deferrableMask_ & remoteAfter.sideModifiers();
        localSnapshot_ |= localModifiers;
        const auto held = keys::SideModifierRdks(deferredModifiers_);
        keys::RemoveKeys(event.sendKeys, held);
        keys::RemoveKeys(event.preKeys, held);
    } else if ((localSnapshot_ & ~localModifiers) != 0) {
        // Super_L held back leaves a snapshot of 0x40; once no local modifier is left, 0x40 & ~0
        // is nonzero and the tap is over.
        if (conversionSeen_) {
            Reset();
        } else if (delayMs_ == 0) {
            PressAndReleaseDeferred(event);
        } else {
            StartTimer(mapper);
        }
    }
}

void KeyModDeferExt::OnMouseButtonsChanged(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    switch (state_) {
        case State::Idle:
            // A click or wheel turn gets the held-back modifiers.
            PressDeferredFirst(event);
            localSnapshot_ = 0;
            conversionSeen_ = false;
            state_ = State::MouseInUse;
            break;
        case State::MouseInUse:
            if (mapper.mouseButtons() == 0) Reset();
            break;
        case State::WaitingForTimer: PressAndReleaseDeferred(event); break;
        case State::PassingThrough: break;
    }
}

void KeyModDeferExt::PressDeferredFirst(KeyMapper::ExtEvent& event) {
    const auto presses = keys::ModifierTransitions(0, deferredModifiers_);
    // Inserted at the front so the modifiers are down before any keys that earlier extensions put
    // in preKeys.
    event.preKeys.insert(event.preKeys.begin(), presses.begin(), presses.end());
    deferredModifiers_ = 0;
}

void KeyModDeferExt::PressAndReleaseDeferred(KeyMapper::ExtEvent& event) {
    VOPA_LOG_DEBUG(Log(), "Pressing and unpressing defered keys");
    const auto presses = keys::ModifierTransitions(0, deferredModifiers_);
    const auto releases = keys::ModifierTransitions(deferredModifiers_, 0);
    event.preKeys.insert(event.preKeys.end(), presses.begin(), presses.end());
    event.preKeys.insert(event.preKeys.end(), releases.begin(), releases.end());
    CancelTimer();
    Reset();
}

void KeyModDeferExt::StartTimer(KeyMapper& mapper) {
    CancelTimer();
    KeyMapper::TimerInfo request{nullptr, true, delayMs_};
    mapper.SignalTimerInfo(mapper, request);
    // The id is read back from the request. Should it stay null, no expiry matches and the tap
    // waits for the next key or mouse event.
    timerId_ = request.timerId;
    timerOwner_ = &mapper;
    state_ = State::WaitingForTimer;
}

void KeyModDeferExt::CancelTimer() {
    if (timerId_ != nullptr) {
        KeyMapper::TimerInfo cancel{timerId_, false, 0};
        timerOwner_->SignalTimerInfo(*timerOwner_, cancel);
    }
    timerId_ = nullptr;
    timerOwner_ = nullptr;
}

void KeyModDeferExt::Reset() {
    state_ = State::Idle;
    deferredModifiers_ = 0;
    localSnapshot_ = 0;
    conversionSeen_ = false;
}

}  // namespace vopa
