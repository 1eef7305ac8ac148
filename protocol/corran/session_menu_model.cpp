/*
 * Builds the two session menus as one tree and turns an activated entry into calls on the client
 * and matching changes of the stored record. Rebuild reads the host's capability bits, encoder
 * list and desktop stream afresh and refills the submenus; activating an entry leaves the tree as
 * it is. The client's signals only raise MenuChanged, so the owner has to call Rebuild to see new
 * entries. Format and encoder depend on each other, so switching one may first move the other to a
 * value the host's lists support.
 */
#include "protocol/corran/session_menu_model.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/logging/log.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact_views.h"
#include "media/pixel_format.h"

namespace vopa::ui {
namespace {

constexpr char kDesktopStream[] = "desktopvideo";
constexpr char kAv1Encoder[] = "vopa.aom.av1";
// Without this capability bit both menus stay empty and disabled, even if an encoder list is
// present.
constexpr uint32_t kListsEncoders = 0x2000;
// The format of the "Good" mode, used as the fallback when a chosen encoder lacks the stored
// quality.
constexpr int32_t kI420 = 14;

struct ColorMode {
    const char* title;
    const char* description;
    int32_t pixelFormat;
};

// The order here is the order in the menu, not that of the codes: Pro (18) stands before Ultra
// (17).
const std::vector<ColorMode>& ColorModes() {
    static const std::vector<ColorMode> modes = {
        {"Good", "Optimized for performance with standard color quality (4:2:0 8-bit).", 14},
        {"High", "High quality with sharp text and accurate colors (4:4:4 8-bit). Recommended for most scenarios.", 16},
        {"Pro",
         "Enhanced color range with professional-grade quality (4:2:0 10-bit). Best for video editing, but text may "
         "appear slightly softer.",
         18},
        {"Ultra",
         "Highest color fidelity with ultra-sharp images (4:4:4 10-bit). Ideal for studio-quality editing and "
         "animation work.",
         17},
    };
    return modes;
}

bool Lists(const HostVideoEncoder& encoder, int32_t code) {
    return std::find(encoder.pixelFormats.begin(), encoder.pixelFormats.end(), code) != encoder.pixelFormats.end();
}

std::optional<MediaStreamInfo> DesktopStream(RDClientBase& client) {
    // The list is a temporary that lives as long as the loop, so the match can be moved out of it.
    for (MediaStreamInfo& stream : client.GetMediaStreams())
        if (stream.trackId == kDesktopStream) return std::move(stream);
    return std::nullopt;
}

// The host's AV1 encoder when it can send `code`, else the first of the
// host's encoders that can; none when no encoder can.
std::optional<std::string> EncoderFor(const std::vector<HostVideoEncoder>& encoders, int32_t code) {
    // Two passes, so that AV1 wins wherever it stands in the list. With vp9 {14, 16} before AV1
    // {14, 16, 18}, code 16 still gives AV1.
    for (const HostVideoEncoder& encoder : encoders)
        if (encoder.name == kAv1Encoder && Lists(encoder, code)) return encoder.name;
    for (const HostVideoEncoder& encoder : encoders)
        if (Lists(encoder, code)) return encoder.name;
    return std::nullopt;
}

}  // namespace

SessionMenuModel::SessionMenuModel(const std::shared_ptr<LogComponent>& parentLog, RDClientBase* client,
                                   std::shared_ptr<SerializableContact> record, ThreadRunner* runner)
    : log_(parentLog->CreateChild("rdui")),
      client_(client),
      record_(std::move(record)),
      root_("", ""),
      connections_("rdui", runner) {
    if (client_) {
        // Zero stands for no stored quality and sends nothing. A stored format goes to the client
        // before the stored encoder.
        if (const int32_t stored = StoredColorQuality(); stored != 0) client_->SetPixelFormat(kDesktopStream, stored);
        const std::string encoder = record_ ? record_->GetString(contact_keys::kVideoEncoderID) : std::string();
        if (!encoder.empty()) client_->SetVideoEncoder(kDesktopStream, encoder);
        // The signal may come from another thread; ConnectAsync brings the call over to `runner`.
        // Capturing `this` relies on the destructor cutting these connections.
        connections_.ConnectAsync(client_->mediaStreamsChanged, [this] { MenuChanged(); });
        connections_.ConnectAsync(client_->audioListsChanged, [this] { MenuChanged(); });
    }
    // Runs without a client as well, so that both submenus exist, empty and disabled.
    Rebuild();
}

// The connections go first: no MenuChanged once destruction began.
SessionMenuModel::~SessionMenuModel() { connections_.DisconnectAll(false); }

void SessionMenuModel::Rebuild() {
    // On the first run this order fixes the positions: Color is the root's first child, Codec its
    // second.
    BuildColorMenu();
    BuildCodecMenu();
    if (log_->IsEnabled(LogLevel::Debug)) VOPA_LOG_DEBUG(log_, "Menu updated: {}", root_.ToString(0));
}

// Creates the submenu on first use and returns the same item afterwards, so its address survives
// rebuilds. FindByTag also looks below each child, so an entry's tag must differ from both submenu
// tags.
MenuItem& SessionMenuModel::Submenu(int32_t tag, const char* title) {
    for (MenuItem& child : root_.children)
        if (MenuItem* found = child.FindByTag(tag)) return *found;
    MenuItem& submenu = root_.AddChild();
    submenu.tag = tag;
    submenu.title = title;
    return submenu;
}

bool SessionMenuModel::HostListsEncoders() const {
    return client_ && (client_->GetRemoteServerInfo().capabilityBits & kListsEncoders) != 0;
}

void SessionMenuModel::BuildColorMenu() {
    MenuItem& menu = Submenu(kColorMenuTag, "Color");
    menu.ClearChildren();
    // Set before the early return, so that a host without the capability leaves the menu cleared
    // and disabled.
    menu.enabled = false;
    if (!HostListsEncoders()) return;
    menu.enabled = true;
    // Gathers the formats of all encoders, not just the current one; repeats do no harm to the
    // search below. vp9 {14, 16} and h265 {14, 18} offer Good, High and Pro, but not Ultra.
    std::vector<int32_t> offered;
    for (const HostVideoEncoder& encoder : client_->GetVideoEncoders())
        offered.insert(offered.end(), encoder.pixelFormats.begin(), encoder.pixelFormats.end());
    const std::optional<MediaStreamInfo> stream = DesktopStream(*client_);
    // No mode has code 0, so without a desktop stream no entry is checked.
    const int32_t current = stream ? stream->pixelFormat : 0;
    for (const ColorMode& mode : ColorModes()) {
        if (std::find(offered.begin(), offered.end(), mode.pixelFormat) == offered.end()) continue;
        MenuItem& entry = menu.AddChild();
        entry.title = mode.title;
        entry.description = mode.description;
        entry.tag = kColorEntryTag;
        entry.integerData = mode.pixelFormat;
        entry.checkState = mode.pixelFormat == current ? MenuItem::kOn : MenuItem::kOff;
    }
}

void SessionMenuModel::BuildCodecMenu() {
    MenuItem& menu = Submenu(kCodecMenuTag, "Codec");
    menu.ClearChildren();
    menu.enabled = false;
    if (!HostListsEncoders()) return;
    menu.enabled = true;
    const std::optional<MediaStreamInfo> stream = DesktopStream(*client_);
    for (const HostVideoEncoder& encoder : client_->GetVideoEncoders()) {
        MenuItem& entry = menu.AddChild();
        entry.title = encoder.displayName;
        // Activation sends this name to the client; the title is for display only.
        entry.stringData = encoder.name;
        entry.tag = kCodecEntryTag;
        entry.checkState = stream && stream->encoder.name == encoder.name ? MenuItem::kOn : MenuItem::kOff;
    }
}

void SessionMenuModel::OnItemActivated(const MenuItem& item) {
    // Both switches dereference the client. Returning here also keeps the record unchanged without
    // one.
    if (!client_) return;
    if (item.tag == kColorEntryTag) SwitchPixelFormat(static_cast<int32_t>(item.integerData));
    if (item.tag == kCodecEntryTag) SwitchEncoder(item.stringData);
}

// The encoder moves first, so that the format is asked of one that lists it. With the stream on
// vp9 {14, 16} and h265 {14, 18} listed, code 18 sends h265 and then 18. Without a stream, or when
// no encoder fits, the format goes out alone.
void SessionMenuModel::SwitchPixelFormat(int32_t code) {
    const std::optional<MediaStreamInfo> stream = DesktopStream(*client_);
    if (stream && !Lists(stream->encoder, code)) {
        // Only an encoder the host listed, one that can send this format.
        if (const std::optional<std::string> encoder = EncoderFor(client_->GetVideoEncoders(), code)) {
            VOPA_LOG_INFO(log_, "Switching encoder to {} to support pixel format {}", *encoder,
                          PixelFormatName(static_cast<PixelFormat>(code)));
            client_->SetVideoEncoder(kDesktopStream, *encoder);
            StoreEncoder(*encoder);
        }
    }
    client_->SetPixelFormat(kDesktopStream, code);
    if (record_) SetColorQuality(*record_, code);
}

// Compares the encoder with the stored quality, not with the stream's current format. With 16
// stored, choosing h264 {14} sends and stores 14 first, then the encoder. A name the host did not
// list skips that check and is sent as it is.
void SessionMenuModel::SwitchEncoder(const std::string& name) {
    if (const int32_t stored = StoredColorQuality(); stored != 0) {
        const std::vector<HostVideoEncoder> encoders = client_->GetVideoEncoders();
        const auto encoder = std::find_if(encoders.begin(), encoders.end(),
                                          [&](const HostVideoEncoder& entry) { return entry.name == name; });
        if (encoder != encoders.end() && !Lists(*encoder, stored)) {
            VOPA_LOG_INFO(log_, "Switching pixel format to I420 before switching to encoder {}", name);
            client_->SetPixelFormat(kDesktopStream, kI420);
            if (record_) SetColorQuality(*record_, kI420);
        }
    }
    client_->SetVideoEncoder(kDesktopStream, name);
    StoreEncoder(name);
}

// Only a record that keeps the choice has the key; the setter leaves any
// other alone and stays silent for the same value.
void SessionMenuModel::StoreEncoder(const std::string& name) {
    if (record_ && record_->IsType(contact_keys::kVideoEncoderID, SerializableContact::ValueType::String))
        record_->SetString(contact_keys::kVideoEncoderID, name);
}

int32_t SessionMenuModel::StoredColorQuality() const { return record_ ? GetColorQuality(*record_) : 0; }

}  // namespace vopa::ui
