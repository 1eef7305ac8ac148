/*
 * Watches the local key state and, when it fits the settings, queues replacement modifier changes
 * and key taps in the event's preKeys. Process chooses the path by matched_: Match waits for the
 * combination, and WhileMatched repeats the target key or ends the match, which a loss of focus
 * does as well. Modifier events are worked out as the way from the mask the remote computer holds
 * to the mask it should hold. Match also records restoreModifiers_, which is used when a
 * non-persistent match ends.
 */
#include "session/keys/key_convert_ext.h"

#include <algorithm>

#include "base/logging/log.h"
#include "session/keys/modifier_tables.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& Log() {
    static const auto log = Logger::Instance()->GetComponent("keymap.conv");
    return log;
}

void Append(std::vector<KeyMapper::KeyEvent>& to, const std::vector<KeyMapper::KeyEvent>& events) {
    to.insert(to.end(), events.begin(), events.end());
}

// Press and release go out together, so the target key does not stay down remotely while the local
// key is held.
void AppendTap(std::vector<KeyMapper::KeyEvent>& to, int32_t rdk) {
    to.push_back({rdk, 0, true, -1});
    to.push_back({rdk, 0, false, -1});
}

// The remote side mask once this input's own keys are sent.
uint32_t RemoteModifiersAfterSending(const KeyMapper& mapper, const KeyMapper::ExtEvent& event) {
    // A copy, so that applying the keys leaves the mapper's own state alone. A modifier released
    // by this very input is already gone from the resulting mask.
    KeyMapper::KeyState remote = mapper.RemoteState();
    remote.ApplyAll(event.sendKeys);
    return remote.sideModifiers();
}

}  // namespace

void KeyConvertExt::Process(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    switch (event.kind) {
        case KeyMapper::ExtEventKind::KeyInput:
            if (matched_) {
                WhileMatched(mapper, event);
            } else {
                Match(mapper, event);
            }
            break;
        case KeyMapper::ExtEventKind::FocusChanged:
            if (matched_ && !mapper.focused()) {
                VOPA_LOG_DEBUG(Log(), "Window focus changed, releasing matches");
                const uint32_t remote = mapper.RemoteState().sideModifiers();
                // Nothing is restored here, unlike at the end of a non-persistent match: the
                // converted modifiers go up and no others are pressed.
                Append(event.preKeys, keys::ModifierTransitions(remote, remote & ~settings_.toModifiers));
                matched_ = false;
            }
            break;
        default: break;
    }
}

// The side mask takes precedence over the group mask. With 0x40 wanted and 0x50 held, `subset` is
// true and `exact` is false. With neither mask set, both mean that no modifier is held at all.
KeyConvertExt::Condition KeyConvertExt::ModifierCondition(const KeyMapper::KeyState& local) const {
    const auto against = [](uint32_t held, uint32_t wanted) {
        return Condition{held == wanted, (held & wanted) == wanted};
    };
    if (settings_.fromSideModifiers) return against(local.sideModifiers(), settings_.fromSideModifiers);
    if (settings_.fromGroupModifiers) return against(local.groupModifiers(), settings_.fromGroupModifiers);
    const bool none = local.sideModifiers() == 0;
    return {none, none};
}

bool KeyConvertExt::FromKeyHeld(const KeyMapper::KeyState& local) const {
    if (settings_.fromRdk != 0 && local.IsPressed(settings_.fromRdk)) return true;
    // Without this return, a pressed key whose scanCode is -1 would count as the from-key.
    if (settings_.fromScanCode == -1) return false;
    const auto& pressed = local.pressedKeys();
    return std::any_of(pressed.begin(), pressed.end(),
                       [this](const KeyMapper::KeyEvent& key) { return key.scanCode == settings_.fromScanCode; });
}

uint32_t KeyConvertExt::FromSideBits() const {
    return keys::GroupToSideMask(settings_.fromGroupModifiers) | settings_.fromSideModifiers;
}

void KeyConvertExt::Match(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    const KeyMapper::KeyState& local = mapper.LocalState();
    const Condition condition = ModifierCondition(local);
    // With a from-key, further modifiers prevent the match, so Alt+Shift+Left is not taken for
    // Alt+Left. A conversion of modifiers only accepts them.
    const bool matches = HasFromKey() ? condition.exact && FromKeyHeld(local) : condition.subset;
    if (!matches) return;
    VOPA_LOG_DEBUG(Log(), "Matched Non-Exclusive");
    const uint32_t remote = mapper.RemoteState().sideModifiers();
    // For a key tap the remote mask becomes exactly toModifiers. Otherwise only the from-modifiers
    // are replaced: with 0x08 converted to 0x40, a remote mask of 0x18 becomes 0x50.
    if (settings_.toRdk != 0) {
        Append(event.preKeys, keys::ModifierTransitions(remote, settings_.toModifiers));
        AppendTap(event.preKeys, settings_.toRdk);
        event.keyConsumed = true;
    } else {
        Append(event.preKeys,
               keys::ModifierTransitions(remote, (remote & ~FromSideBits()) | settings_.toModifiers));
    }
    // The key that completed the combination stays local.
    event.sendKeys.clear();
    // If another conversion is matched, the remote computer holds that one's modifiers and not the
    // local ones, so the mask read before this match is kept. Otherwise the from-modifiers are
    // kept, a group narrowed to the sides really held.
    restoreModifiers_ = AnotherConversionMatched(mapper)
                            ? remote
                            : (keys::GroupToSideMask(settings_.fromGroupModifiers) & local.sideModifiers()) |
                                  settings_.fromSideModifiers;
    matched_ = true;
}

void KeyConvertExt::WhileMatched(KeyMapper& mapper, KeyMapper::ExtEvent& event) {
    const KeyMapper::KeyState& local = mapper.LocalState();
    const Condition condition = ModifierCondition(local);
    // Tested first, because a repeat of the held from-key would otherwise end a non-persistent
    // match.
    if (settings_.toRdk != 0 && condition.exact && HasFromKey() && FromKeyHeld(local)) {
        VOPA_LOG_DEBUG(Log(), "Detected repressing of sequence");
        AppendTap(event.preKeys, settings_.toRdk);
        event.sendKeys.clear();
        return;
    }
    // Uses `subset`, so an extra modifier pressed beside the from-modifiers does not end a
    // persistent match.
    if (!condition.subset) {
        VOPA_LOG_DEBUG(Log(), "Detected release of 'from' mods");
        const uint32_t remote = RemoteModifiersAfterSending(mapper, event);
        Append(event.preKeys, keys::ModifierTransitions(remote, remote & ~settings_.toModifiers));
        matched_ = false;
        return;
    }
    if (!settings_.persistent) {
        VOPA_LOG_DEBUG(Log(), "Non-persistent match, releasing mods: {:#x}", restoreModifiers_);
        const uint32_t remote = RemoteModifiersAfterSending(mapper, event);
        // For Alt+Left sent as Win+Left, the remote mask 0x40 loses 0x40 and gains the stored
        // 0x10: Win goes up and Alt comes down again.
        Append(event.preKeys,
               keys::ModifierTransitions(remote, (remote & ~settings_.toModifiers) | restoreModifiers_));
        matched_ = false;
    }
}

bool KeyConvertExt::AnotherConversionMatched(const KeyMapper& mapper) const {
    const auto converts = mapper.GetConvertExtensions();
    return std::any_of(converts.begin(), converts.end(),
                       [this](const KeyConvertExt* other) { return other != this && other->IsMatched(); });
}

}  // namespace vopa
