/*
 * Turns local input into remote key events. Each input becomes one ExtEvent, which passes through
 * the extensions in chain order and is then emitted, added keys first. EmitRemoteKeys is where the
 * mapper updates the remote state and raises SignalKeyEvent, so that state matches what was
 * signalled. Key input also updates the local state before the chain runs, while mouse, focus,
 * timer and menu inputs carry no keys of their own and send only what extensions add.
 */
#include "session/keys/key_mapper.h"

#include <algorithm>

#include "base/logging/log.h"
#include "session/keys/key_convert_ext.h"
#include "session/keys/modifier_tables.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& Log() {
    static const auto log = Logger::Instance()->GetComponent("keymap");
    return log;
}

bool DebugLogging() { return Log()->IsEnabled(LogLevel::Debug); }

// Key texts can spell what the user types (passwords among it): they go to
// the sensitive level, which never reaches a log file.
void LogKeysSensitive(std::string_view what, const std::vector<KeyMapper::KeyEvent>& keys) {
    VOPA_LOG(Log(), LogLevel::Sensitive, "{}: {}", what, keys::KeyEventsToString(keys, ","));
}

}  // namespace

// Destroys the extensions while the states and signals of the mapper still exist.
KeyMapper::~KeyMapper() { ClearExtensions(); }

void KeyMapper::ProcessLocalKeys(const std::vector<KeyEvent>& keys) {
    if (keys.empty()) return;
    // Applied before the chain runs, so an extension that asks for LocalState sees this input
    // already included.
    localState_.ApplyAll(keys);
    VOPA_LOG_DEBUG(Log(), "Local keys pressed: {} events", keys.size());
    LogKeysSensitive("Local keys pressed", keys);
    VOPA_LOG_DEBUG(Log(), "Pre Emit: Local Mod: {:#x} Remote Mod:{:#x}", localState_.sideModifiers(),
                   remoteState_.sideModifiers());
    ExtEvent event;
    event.kind = ExtEventKind::KeyInput;
    event.localKeys = keys;
    // Starts as a copy of the input; extensions may change it, while localKeys keeps a record of
    // the input's own events.
    event.sendKeys = keys;
    RunExtensions(event);
    Emit(event);
    VOPA_LOG_DEBUG(Log(), "Post Emit: Local Mod:{:#x} Remote Mod: {:#x}", localState_.sideModifiers(),
                   remoteState_.sideModifiers());
}

void KeyMapper::OnMouseButtonsChanged(uint16_t flags) {
    VOPA_LOG_DEBUG(Log(), "Mouse button changed: {:#X}", flags);
    struct ButtonFlag {
        uint16_t flag;
        int32_t button;
    };
    constexpr ButtonFlag kButtons[] = {
        {kMouseLeft, kLeftButton}, {kMouseRight, kRightButton}, {kMouseMiddle, kMiddleButton}};
    // The new state is built in a copy so that it can be compared with the old one. Flags 0x5
    // (pressed, left) set bit 0x1 and flags 0x6 (released, left) clear it; a button flag with
    // neither direction changes nothing.
    int32_t buttons = mouseButtons_;
    for (const ButtonFlag& entry : kButtons) {
        if (!(flags & entry.flag)) continue;
        if (flags & kMousePressed) buttons |= entry.button;
        if (flags & kMouseReleased) buttons &= ~entry.button;
    }
    if (flags & kMouseMomentaryFlags) buttons |= kMomentaryButton;
    // A repeated report of the same state does not reach the extensions.
    if (buttons == mouseButtons_) return;
    mouseButtons_ = buttons;
    RunAndEmit(ExtEventKind::MouseButtonsChanged);
    // A wheel turn is a change and its end at once.
    if (mouseButtons_ & kMomentaryButton) {
        mouseButtons_ &= ~kMomentaryButton;
        RunAndEmit(ExtEventKind::MouseButtonsChanged);
    }
}

void KeyMapper::OnWindowFocusChanged(bool focused) {
    VOPA_LOG_DEBUG(Log(), "Window Focused: {}", focused);
    if (focused == focused_) return;
    focused_ = focused;
    // The chain runs before the releases below, so keys that extensions press in answer to the
    // focus change are released too.
    RunAndEmit(ExtEventKind::FocusChanged);
    if (focused_) return;
    // Nothing may stay held remotely while the user types elsewhere.
    EmitRemoteKeys(keys::ModifierTransitions(remoteState_.sideModifiers(), 0), true);
    // Read after the modifiers were released, and held in a separate vector because emitting each
    // release changes the remote state.
    std::vector<KeyEvent> releases = remoteState_.pressedKeys();
    for (KeyEvent& key : releases) key.down = false;
    EmitRemoteKeys(releases, true);
    localState_.Clear();
}

void KeyMapper::OnAppConsumedKey() {
    VOPA_LOG_DEBUG(Log(), "App Cosumed Key");
    RunAndEmit(ExtEventKind::AppConsumedKey);
}

void KeyMapper::OnTimerExpired(TimerId timerId) {
    VOPA_LOG_DEBUG(Log(), "Scheduled timer expired");
    RunAndEmit(ExtEventKind::TimerExpired, timerId);
}

void KeyMapper::OnGroupModifiersChanged(uint32_t groupMask) {
    VOPA_LOG_DEBUG(Log(), "Local group modifiers changed: {:#X}", groupMask);
    const uint32_t current = localState_.sideModifiers();
    const uint32_t currentGroups = keys::SideToGroupMask(current);
    uint32_t wanted = current;
    for (const keys::ModifierGroup& group : keys::ModifierGroups) {
        // Groups that already agree are left alone, so a held right-side key keeps its side. A
        // group mask does not tell left from right: a newly held group counts as its left key, and
        // a group no longer held clears both sides.
        if (((groupMask ^ currentGroups) & group.groupBit) == 0) continue;
        if (groupMask & group.groupBit) {
            wanted |= group.leftSideBit;
        } else {
            wanted &= ~(group.leftSideBit | group.rightSideBit);
        }
    }
    // Takes the normal path for local keys, so extensions see these changes like real key presses.
    ProcessLocalKeys(keys::ModifierTransitions(current, wanted));
}

// The whole sequence is built first and emitted in one go. A modifier toggles its bit, so naming
// it a second time releases it. With Alt held, Ctrl and 0x63 give Alt up, Ctrl down, 0x63 down and
// up, then the step from Ctrl back to Alt. Without a modifier in the sequence, the held ones stay
// down and apply to its keys.
void KeyMapper::SendKeySequence(const std::vector<int32_t>& rdks) {
    const uint32_t original = remoteState_.sideModifiers();
    uint32_t modifiers = original;
    bool modifierSeen = false;
    std::vector<KeyEvent> events;
    const auto append = [&events](const std::vector<KeyEvent>& more) {
        events.insert(events.end(), more.begin(), more.end());
    };
    for (const int32_t rdk : rdks) {
        const auto modifier = keys::FindSideModifier(rdk);
        if (!modifier) {
            events.push_back({rdk, 0, true, -1});
            events.push_back({rdk, 0, false, -1});
            continue;
        }
        if (!modifierSeen) {
            // The sequence's modifiers replace whatever was held.
            append(keys::ModifierTransitions(modifiers, 0));
            modifiers = 0;
            modifierSeen = true;
        }
        const uint32_t before = modifiers;
        modifiers ^= modifier->sideBit;
        append(keys::ModifierTransitions(before, modifiers));
    }
    append(keys::ModifierTransitions(modifiers, original));
    // Passing false sends the releases even if the remote state does not list the key as held.
    EmitRemoteKeys(events, false);
}

void KeyMapper::EmitRemoteKeys(const std::vector<KeyEvent>& events, bool onlyIfChanged) {
    // Each event is copied because a release may have its codes rewritten before it is sent.
    for (KeyEvent event : events) {
        if (!event.down) {
            const auto& pressed = remoteState_.pressedKeys();
            const auto seen = std::find_if(pressed.begin(), pressed.end(),
                                           [&event](const KeyEvent& key) { return key.IsSameKey(event); });
            if (seen != pressed.end()) {
                const KeyEvent before = event;
                // If Shift is let go between press and release, a key pressed as 0x41 comes back
                // as 0x61; it is sent as 0x41 so that the release fits the press. The codes are
                // taken before Apply, which may remove the entry that seen points to.
                event.rdk = seen->rdk;
                event.modifiedRdk = seen->modifiedRdk;
                if (before.rdk != event.rdk) {
                    VOPA_LOG_DEBUG(Log(), "Modifiying Remote RDK");
                    VOPA_LOG(Log(), LogLevel::Sensitive, "Modifiying Remote RDK. FROM:{}  TO:{}", before.ToString(),
                             event.ToString());
                }
            }
        }
        const bool changed = remoteState_.Apply(event);
        // Presses go out even when the state did not change, which lets key repeats through.
        if (event.down || !onlyIfChanged || changed) SignalKeyEvent(*this, event);
    }
}

void KeyMapper::AddExtension(std::unique_ptr<KeyMapperExt> extension) { extensions_.push_back(std::move(extension)); }

void KeyMapper::ClearExtensions() { extensions_.clear(); }

std::vector<KeyConvertExt*> KeyMapper::GetConvertExtensions() const {
    std::vector<KeyConvertExt*> converts;
    for (const auto& extension : extensions_) {
        // The type check is what makes the static_cast valid. The pointers do not own their
        // extensions and dangle after ClearExtensions.
        if (extension->GetType() == KeyConvertExt::kType) converts.push_back(static_cast<KeyConvertExt*>(extension.get()));
    }
    return converts;
}

// All extensions share one event, so each sees what earlier ones added or removed. Process must
// not add or clear extensions, since that would invalidate this loop.
void KeyMapper::RunExtensions(ExtEvent& event) {
    for (const auto& extension : extensions_) {
        const std::size_t before = event.preKeys.size();
        extension->Process(*this, event);
        if (event.preKeys.size() > before && DebugLogging()) {
            VOPA_LOG_DEBUG(Log(), "Extension of type '{}' added {} keys", extension->GetName(),
                           event.preKeys.size() - before);
            const std::vector<KeyEvent> added(event.preKeys.begin() + static_cast<std::ptrdiff_t>(before),
                                              event.preKeys.end());
            LogKeysSensitive(fmt::format("Extension of type '{}' added key seq", extension->GetName()), added);
        }
    }
}

void KeyMapper::RunAndEmit(ExtEventKind kind, TimerId timerId) {
    ExtEvent event;
    event.kind = kind;
    event.timerId = timerId;
    RunExtensions(event);
    Emit(event);
}

void KeyMapper::Emit(const ExtEvent& event) {
    // Added keys go first so that modifier changes made by extensions are in place before the
    // input's own keys arrive.
    EmitRemoteKeys(event.preKeys, true);
    EmitRemoteKeys(event.sendKeys, true);
}

}  // namespace vopa
