#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/task/thread_runner.h"
#include "contacts/serializable_contact.h"
#include "protocol/corran/menu_item.h"
#include "protocol/rd_client_base.h"

namespace vopa::ui {

// The "Color" and "Codec" menus of a Corran session: built from what the
// host offers, carrying out the user's choice through the protocol client
// and keeping it in the computer's record for the next session. Lives on
// the session's runner.
class SessionMenuModel {
public:
    static constexpr int32_t kColorMenuTag = 10001;
    static constexpr int32_t kColorEntryTag = 10002;
    static constexpr int32_t kCodecMenuTag = 10003;
    static constexpr int32_t kCodecEntryTag = 10004;

    // Applies the record's stored choices to `client`, follows its stream and
    // audio lists and builds the tree. Without a client both menus stay empty
    // and disabled, and nothing is called or followed.
    SessionMenuModel(const std::shared_ptr<LogComponent>& parentLog, RDClientBase* client,
                     std::shared_ptr<SerializableContact> record, ThreadRunner* runner);
    ~SessionMenuModel();

    void Rebuild();
    void OnItemActivated(const MenuItem& item);
    const MenuItem& root() const { return root_; }

    // The tree is out of date; on the runner.
    signals::signal<void()> MenuChanged;

private:
    MenuItem& Submenu(int32_t tag, const char* title);
    void BuildColorMenu();
    void BuildCodecMenu();
    void SwitchPixelFormat(int32_t code);
    void SwitchEncoder(const std::string& name);
    void StoreEncoder(const std::string& name);
    int32_t StoredColorQuality() const;
    bool HostListsEncoders() const;

    std::shared_ptr<LogComponent> log_;
    RDClientBase* const client_;
    std::shared_ptr<SerializableContact> record_;
    MenuItem root_;
    SignalConnections connections_;
};

}  // namespace vopa::ui
