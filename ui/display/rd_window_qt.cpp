/*
 * Shows a remote screen in a main window and carries the user's input back to it. SetSession()
 * ties the window to a contact, a control and a session, whose queued notices lead to methods that
 * read the state again and bring menus, overlay and partner pointers into line. The picture's
 * readiness, bitmapReady, is shared by nearly all of it: ShowPictureOf() sets it, a covering
 * status clears it, and menus, keys, wheel and fullscreen wait for it. Choices either leave as
 * signals or are written to the contact or control, whose notice then rebuilds the menus.
 */
#include "ui/display/rd_window_qt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopWidget>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWheelEvent>

#include <fmt/format.h>

#include <vector>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/qt/thread_runner_qt.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "platform/x11/x11_keyboard_state.h"
#include "protocol/corran/menu_item.h"
#include "protocol/rd_pointer.h"
#include "session/keys/keyboard_grabber.h"
#include "session/keys/qt_key_conversion.h"
#include "session/keys/shortcut_claims.h"
#include "session/rd_client_events.h"
#include "ui/display/audio_menu_plan.h"
#include "ui/display/display_menu_plan.h"
#include "ui/display/fullscreen_window_helper.h"
#include "ui/display/head_up_display.h"
#include "ui/display/head_up_menu.h"
#include "ui/display/menu_actions.h"
#include "ui/display/menu_enable_states.h"
#include "ui/display/menu_entry.h"
#include "ui/display/menu_style_no_alt_activation.h"
#include "ui/display/partner_pointer.h"
#include "ui/display/pointer_input_handler.h"
#include "ui/display/profile_shortcuts.h"
#include "ui/display/rate_menu_plan.h"
#include "ui/display/rd_window_session.h"
#include "ui/display/render/bitmap_renderer.h"
#include "ui/display/status_bar_text.h"
#include "ui/display/status_overlay.h"
#include "ui/display/typed_input.h"
#include "ui/display/ui_rd_window_qt.h"
#include "ui/display/window_geometry.h"
#include "ui/widgets/waiting_spinner_widget.h"

namespace vopa {
namespace {

constexpr int kMoveMilliseconds = 350;
// Longer than the move, so that the window manager's last configure has come.
constexpr int kMoveSettledMilliseconds = 750;
constexpr int32_t kConnectedHere = 2;  // "ServerConnectionStatusNonPersisted"
constexpr int32_t kStartFullScreenOnCurrentDisplay = 1;
constexpr int32_t kRemoteCapsLock = 0x200FFE5;
constexpr int32_t kCorranProtocol = 2;
// Remote key codes: 0x2000000 plus the X11 keysym.
constexpr int32_t kRemoteControlL = 0x200FFE3;
constexpr int32_t kRemoteAltL = 0x200FFE9;
constexpr int32_t kRemoteDelete = 0x200FFFF;
// F11 to F16 are counted up from this code, as their keysyms follow one another.
constexpr int32_t kRemoteF10 = 0x200FFC7;
// The number by which the input profile knows an action's shortcut. Actions without this property
// keep their keys whatever the profile says.
constexpr char kShortcutTypeProperty[] = "InputKeyShortcutType";
// The shortcut an action has while the input profile leaves it active.
constexpr char kDefaultShortcutProperty[] = "defaultShortcut";
constexpr char kMonitorIdProperty[] = "monitorid";
// The session's menu model marks its colour and codec branches with these tags, and
// FillFromSessionMenu() finds them by it.
constexpr int kColorMenuTag = 10001;
constexpr int kCodecMenuTag = 10003;
constexpr int32_t kDesktopAudioCodec = 3;

// Removes the menu's entries and the submenus made at run time under it.
void ClearMenu(QMenu* menu) {
    menu->clear();
    // clear() removes a submenu's entry but not the submenu, which is a child of the menu, so
    // without this loop every rebuild would leave more behind. Direct children are enough, as
    // deeper ones go with their parents. The deletion waits for the event loop, so a submenu whose
    // code is still running is not destroyed under it.
    for (QMenu* submenu : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) submenu->deleteLater();
}

}  // namespace

// Has to run on the thread that is to receive the notices, because the connections are given its
// current runner. The consumer name contains the window's address, so several windows on one
// control count as separate consumers.
RDWindowQt::RDWindowQt(const std::shared_ptr<LogComponent>& parentLog, BitmapRenderer* renderer)
    : renderer(renderer),
      ui_(std::make_unique<Ui::RDWindowQt>()),
      log_(parentLog->CreateChild("rwin")),
      keyLog_(log_->CreateSubComponent("evt.key")),
      hookLog_(log_->CreateSubComponent("evt.khook")),
      mouseLog_(log_->CreateSubComponent("evt.mouse")),
      consumerName_(fmt::format("{}@{:x}", "rdwindowqt", reinterpret_cast<uintptr_t>(this))),
      connections_("rdw", &ThreadRunnerQt::Current()) {
    headUpMenu_ = new HeadUpMenu(log_, this);
    ui_->setupUi(this);

    statusBarLabel_ = new QLabel(this);
    statusBarLabel_->hide();
    statusBarLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    statusBarLabel_->setWordWrap(true);
    statusBarLabel_->setStyleSheet("QLabel { background-color: rgba(0, 0, 0, 128); color: white;}");
    statusBarLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    statusBarLabel_->setTextFormat(Qt::RichText);
    // The label lies over the picture, and clicks on it should reach what is beneath.
    statusBarLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);

    fullscreenHelper_ =
        new FullscreenWindowHelper(log_, this, this, ui_->menubar, ui_->actionFullscreen, headUpMenu_);
    headUpDisplay_ = new HeadUpDisplay(this);
    // The head-up menu's buttons run the same slots as the menu actions. They call them directly,
    // so a disabled action does not stop them.
    connect(headUpMenu_, &HeadUpMenu::DisconnectClicked, this, &RDWindowQt::on_actionDisconnect_triggered);
    connect(headUpMenu_, &HeadUpMenu::ExitFullscreenClicked, this, &RDWindowQt::on_actionFullscreen_triggered);
    connect(headUpMenu_, &HeadUpMenu::RemoteClicked, this, &RDWindowQt::on_RemoteClickedInHeadUpMenu);
    connect(headUpMenu_, &HeadUpMenu::DisplayClicked, this, &RDWindowQt::on_DisplayClickedInHeadUpMenu);
    headUpDisplayMenu_ = new QMenu(this);
    headUpMenu_->hide();

    QPalette black = palette();
    black.setColor(QPalette::Window, QColor(0, 0, 0, 255));
    // This is the black seen around a picture that does not fill the window.
    setPalette(black);
    // The menu bar keeps the application's colours, its text would be black
    // on black: each role set again counts as its own, so none is inherited.
    QPalette menuColours = QApplication::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colourRole = static_cast<QPalette::ColorRole>(role);
            menuColours.setBrush(group, colourRole, menuColours.brush(group, colourRole));
        }
    }
    ui_->menubar->setPalette(menuColours);
    setMinimumSize(320, 200);

    QWidget* const picture = renderer->GetWidget();
    picture->setParent(ui_->centralwidget);
    // Without tracking, Qt reports moves only while a button is held, and the remote pointer would
    // not follow a mere hover.
    picture->setMouseTracking(true);
    picture->setAttribute(Qt::WA_InputMethodEnabled);

    // Saves the shortcuts while they are still as designed. ApplyProfileShortcuts() may clear them
    // later and can restore only what is stored here. Entries made at run time get the same
    // property in AddEntries().
    for (QAction* action : CollectMenuActions(ui_->menubar)) {
        if (action->property(kShortcutTypeProperty).isValid()) {
            action->setProperty(kDefaultShortcutProperty, action->shortcut());
        }
    }
    // Their shortcuts work while the menu bar is hidden too.
    addAction(ui_->actionFullscreen);
    addAction(ui_->actionWindows_Shortcuts);

    spinner = new WaitingSpinnerWidget(ui_->spinner, false);
    spinner->SetLineColor(Qt::white);

    UpdateRendererGeometry();
    // A widget does not own its style; the window deletes it after the menu bar.
    auto* noAltStyle = new MenuStyleNoAltActivation;
    noAltStyle->setParent(this);
    ui_->menubar->setStyle(noAltStyle);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The window takes the keys (and the input method's text) itself.
    setFocusPolicy(Qt::StrongFocus);
    keyboardGrabber_ = std::make_unique<KeyboardGrabber>(this);
    // The flag is asked for through a callback, so a later change of stylusEnabled holds from the
    // next pen event on.
    penHandler_ = std::make_unique<PointerInputHandler>(log_, picture, [this] { return stylusEnabled; });
    penHandler_->PenEvent.connect(
        [this](QPointF global, Qt::MouseButton button, MouseState state, const RDDirectionalInfo& pen, bool& handled) {
            ForwardPenEvent(global, button, state, pen, handled);
        });
}

// Defined here, where the types held by the unique_ptr members are complete.
RDWindowQt::~RDWindowQt() = default;

// Ends the ties to the old session, stores the new one and connects to it. With a null session the
// window only stops following: it makes no connections and drops the partner pointers, but keeps
// the last picture and menus.
void RDWindowQt::SetSession(ThreadRunner* runner, std::shared_ptr<ServerContact> contact,
                            std::shared_ptr<RDSessionControl> control, std::shared_ptr<RDWindowSession> session) {
    // Has to come before control_ is replaced, or the old control would go on counting this window
    // as a consumer.
    if (session_ && control_) control_->suspensionMonitor.RemoveConsumer(consumerName_);
    connections_.DisconnectAll(false);
    contact_ = std::move(contact);
    session_ = std::move(session);
    control_ = std::move(control);
    if (!session_) {
        UpdatePartnerPointers({});  // nobody's pointer moves any more
        return;
    }

    runner_.SetRunner(runner);
    connections_.ConnectAsync(contact_->DidChange, [this](const std::string&, const std::string&) { UpdateMenus(); });
    // The signal tells only of changes, so the status the session already has is shown once by
    // hand.
    UpdateStatusOverlay();
    // The status as it is when the task runs: the first picture can come
    // before the report of a status it has left, which would cover it.
    connections_.ConnectAsync(control_->status.changed, [this](RDSessionControl::Status) { UpdateStatusOverlay(); });
    connections_.ConnectAsync(control_->monitors.changed, [this](const RDSessionControl::Monitors&) { UpdateMenus(); });
    connections_.ConnectAsync(control_->selectedMonitorId.changed, [this](const std::string&) { UpdateMenus(); });
    connections_.ConnectAsync(control_->windowPerMonitor.changed, [this](bool) { UpdateMenus(); });

    contact_->SetInt(contact_keys::kServerConnectionStatusNonPersisted, kConnectedHere);
    // The codec and colour menus read a model that belongs to the protocol client, so the client
    // has to exist before the menus are next rebuilt.
    session_->EnsureProtocolInitialized();
    connections_.ConnectAsync(control_->remoteServerInfo.changed,
                              [this](const _RDRemoteServerInfo&) { UpdateMenus(); });
    connections_.ConnectAsync(session_->events().pointerSelected,
                              [this](const std::string& id) { SetRemoteCursor(id); });
    const std::shared_ptr<MultiPartnerControl> partners = session_->GetMultiPartnerControl();
    // Partners who joined before this window was bound get their pointers now; without a partner
    // control the empty map removes those left over.
    UpdatePartnerPointers(partners ? partners->partners.Get() : MultiPartnerControl::PartnerMap());
    if (partners) {
        connections_.ConnectAsync(partners->partners.changed, [this](const MultiPartnerControl::PartnerMap& map) {
            UpdatePartnerPointers(map);
        });
    }
    // A window that is already open gets no further show event, so it registers here. A hidden one
    // does so in showEvent().
    if (!isHidden()) control_->suspensionMonitor.AddConsumer(consumerName_);
}

// Brings the widgets into line with the list and leaves those of staying partners alone. Going
// from {a, b} to {b, c} makes c's pointer, keeps b's widget and deletes a's. The same list twice
// changes nothing.
void RDWindowQt::UpdatePartnerPointers(const MultiPartnerControl::PartnerMap& partners) {
    for (const auto& [id, partner] : partners) {
        if (partnerPointers_.count(id)) continue;
        auto* pointer = new PartnerPointer(log_, partner, renderer, runner_.runner());
        // A child placed by its own position: a layout would move it back.
        pointer->setParent(renderer->GetWidget());
        pointer->show();
        partnerPointers_[id] = pointer;
    }
    for (auto entry = partnerPointers_.begin(); entry != partnerPointers_.end();) {
        if (partners.count(entry->first)) {
            ++entry;
            continue;
        }
        // Deleted at once rather than later, so the widget is gone from the picture when this
        // returns. erase() gives the next entry, since the erased one may not be advanced.
        delete entry->second;
        entry = partnerPointers_.erase(entry);
    }
}

void RDWindowQt::SetMonitorID(const std::string& id) {
    monitorId = id;
    // The picture's placement depends on the connection, and without one there is nothing to place
    // anew.
    if (IsConnected()) UpdateRendererGeometry();
    UpdateMenus();
}

// Brings the menus into line with the contact, the control and the session. It reads their state
// afresh and takes nothing from the caller, so it may run at any time and repeatedly. Until both a
// contact and a control are set it does nothing.
void RDWindowQt::UpdateMenus() {
    if (!contact_ || !control_) return;
    const _RDRemoteServerInfo server = control_->remoteServerInfo.Get();
    const MenuEnableStates states = MenuEnableStatesFor(
        bitmapReady, static_cast<int>(control_->monitors.Get().current.size()), server.capabilityBits);
    // The choices that act on the picture wait for it.
    for (QAction* action : {ui_->actionSendPasswordViaKeyboard, ui_->actionFullscreen, ui_->actionSend_Ctrl_Alt_Del,
                            ui_->actionWindows_Shortcuts, ui_->actionPrivacy_Mode}) {
        action->setEnabled(states.pictureCommands);
    }
    // Disabling a menu leaves its actions enabled, and the search for a shortcut asks the action,
    // so they are switched one by one as well.
    for (QAction* action : ui_->menuSend_Key->actions()) action->setEnabled(states.pictureCommands);
    for (QMenu* menu : {ui_->menuSendPassword, ui_->menuSend_Key, ui_->menuDisplays, ui_->menuView, ui_->menuRemote}) {
        menu->setEnabled(states.pictureCommands);
    }

    ClearMenu(ui_->menuDisplays);
    // Overrides the loop above: even with a picture the menu stays disabled when there is one
    // monitor and no capability that offers a choice.
    ui_->menuDisplays->setEnabled(states.displaysMenu);
    if (states.displaysMenu) BuildDisplaysMenu(ui_->menuDisplays);
    headUpMenu_->SetDisplayChoiceShown(states.displaysMenu);

    BuildFrameRateMenu(ui_->menuFramerate);
    BuildBandwidthMenu(ui_->menuMaxBandwidth);
    // Has to follow the rebuilding of the displays menu, whose new entries come with their default
    // shortcut; the profile takes it away here if it does not allow it.
    if (session_) ApplyProfileShortcuts();

    ui_->actionPrivacy_Mode->setChecked(contact_->GetBool(contact_keys::kLockRemoteScreen));
    // Replaces what the loop above set, because privacy mode also needs the host's capability.
    ui_->actionPrivacy_Mode->setEnabled(states.privacyMode);
    ui_->actionStylus->setEnabled(true);
    ui_->actionStylus->setChecked(contact_->GetBool(contact_keys::kUseStylusRemoting));
    ui_->menuReceive_Audio->setEnabled(states.receiveAudio);
    // Devices and sources are asked for only when the host can send audio. Otherwise the menu is
    // disabled and its entries are left as they are.
    if (states.receiveAudio && session_) {
        ClearMenu(ui_->menuReceive_Audio);
        AddEntries(ui_->menuReceive_Audio,
                   BuildReceiveAudioMenu(session_->GetAudioCaptureDevices(), session_->GetAudioTrackSources()));
    }
    FillFromSessionMenu(ui_->menuCodec, kCodecMenuTag);
    FillFromSessionMenu(ui_->menuColor, kColorMenuTag);
    // The grabber hears of the picture with each rebuild, so code that changes bitmapReady has to
    // call this method afterwards.
    keyboardGrabber_->SetPictureShown(bitmapReady);
}

void RDWindowQt::BuildDisplaysMenu(QMenu* menu) {
    // Needed although UpdateMenus() has cleared its own menu, since the head-up menu's copy comes
    // here directly.
    ClearMenu(menu);
    // The namespace is needed to reach the free function that plans the entries; the plain name
    // would find this member.
    AddEntries(menu, vopa::BuildDisplaysMenu(CurrentDisplayChoices()));
}

void RDWindowQt::BuildFrameRateMenu(QMenu* menu) {
    ClearMenu(menu);
    // Stays empty without a session, so the plan gets no current rate to mark.
    std::optional<double> current;
    if (session_ && contact_) current = contact_->GetDouble(contact_keys::kMaxFrameRate);
    AddEntries(menu, vopa::BuildFrameRateMenu(current));
}

void RDWindowQt::BuildBandwidthMenu(QMenu* menu) {
    ClearMenu(menu);
    std::optional<int> current;
    if (session_ && contact_) current = contact_->GetInt(contact_keys::kMaxTargetBitrateBPS);
    AddEntries(menu, vopa::BuildBandwidthMenu(current));
}

// A negative count turns virtual displays off and leaves both the stored number and the window
// mode as they were. Otherwise the count is stored and the window mode switched: 2 gives two
// displays, each in its own window. Calling it again with the same count signals no new change of
// the mode.
void RDWindowQt::SetVirtualDisplays(int count) {
    if (!contact_) return;
    if (count < 0) {
        contact_->SetBool(contact_keys::kUseVirtualMonitors, false);
        return;
    }
    contact_->SetBool(contact_keys::kUseVirtualMonitors, true);
    contact_->SetInt(contact_keys::kNumberOfVirtualMonitors, count);
    // Virtual displays are always shown one window per display.
    if (control_) control_->windowPerMonitor.Set(true);
}

void RDWindowQt::SetWindowPerMonitor() {
    if (control_) control_->windowPerMonitor.Set(true);
}

// Gathers the planner's input in one go. Where the control or the contact is absent, the fields
// keep the defaults of DisplayChoices.
DisplayChoices RDWindowQt::CurrentDisplayChoices() const {
    DisplayChoices choices{.bitmapReady = bitmapReady, .windowMonitorId = monitorId};
    if (control_) {
        const _RDRemoteServerInfo server = control_->remoteServerInfo.Get();
        choices.windowPerMonitor = control_->windowPerMonitor.Get();
        choices.capabilityBits = server.capabilityBits;
        // A Corran host's option value is the most virtual displays it makes.
        choices.maxVirtualDisplays = static_cast<int>(server.hostOptionValue);
        choices.monitors = control_->monitors.Get().current;
        choices.selectedMonitorId = control_->selectedMonitorId.Get();
    }
    if (contact_) {
        choices.matchScreenResolution = contact_->GetBool(contact_keys::kMatchScreenResolution);
        choices.changeResolution = contact_->GetBool(contact_keys::kChangeResolution);
        choices.useVirtualMonitors = contact_->GetBool(contact_keys::kUseVirtualMonitors);
        choices.numberOfVirtualMonitors = contact_->GetInt(contact_keys::kNumberOfVirtualMonitors);
    }
    return choices;
}

// Turns planned entries into actions, calling itself for submenus. The entries are appended, so a
// caller that wants a fresh menu clears it first.
void RDWindowQt::AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::kSeparator) {
            menu->addSeparator();
            continue;
        }
        if (entry.kind == MenuEntry::Kind::kSubmenu) {
            QMenu* submenu = menu->addMenu(QString::fromStdString(entry.text));
            submenu->setEnabled(entry.enabled);
            AddEntries(submenu, entry.children);
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(entry.text));
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (!entry.shortcut.empty()) {
            const QKeySequence shortcut(QString::fromStdString(entry.shortcut));
            action->setShortcut(shortcut);
            // Gives the entry the same two properties as the designed actions, so that
            // ApplyProfileShortcuts() can clear and restore it too.
            action->setProperty(kDefaultShortcutProperty, shortcut);
            action->setProperty(kShortcutTypeProperty, entry.shortcutType);
        }
        // Display entries carry their monitor's id as a property and have a slot of their own,
        // which reads it from the sender.
        if (entry.choice == MenuChoice::kSelectDisplay) {
            action->setProperty(kMonitorIdProperty, QString::fromStdString(entry.monitorId));
            connect(action, &QAction::triggered, this, &RDWindowQt::onDispalyAction);
            continue;
        }
        // The entry is captured as a copy, because the list it comes from is gone when the user
        // clicks.
        connect(action, &QAction::triggered, this, [this, action, entry] { OnMenuChoice(entry, action); });
    }
}

// Carries out a choice made in a planned menu. Most branches write to the contact or the control
// and leave the new check marks to the rebuild that their notices cause; cycling and bandwidth go
// out as signals for the controller.
void RDWindowQt::OnMenuChoice(const MenuEntry& entry, const QAction* action) {
    if (!contact_ || !control_) return;
    switch (entry.choice) {
        case MenuChoice::kSingleWindow:
            control_->windowPerMonitor.Set(false);
            break;
        case MenuChoice::kSeparateWindows:
            SetWindowPerMonitor();
            break;
        case MenuChoice::kMatchResolution:
            // An action that cannot be checked reports false: both go off.
            contact_->SetBool(contact_keys::kMatchScreenResolution, action->isChecked());
            contact_->SetBool(contact_keys::kChangeResolution, action->isChecked());
            break;
        case MenuChoice::kCycleDisplays:
            CycleDisplaysRequested();
            break;
        case MenuChoice::kNoVirtualDisplays:
            SetVirtualDisplays(-1);
            break;
        case MenuChoice::kVirtualDisplays:
            SetVirtualDisplays(static_cast<int>(entry.value));
            break;
        case MenuChoice::kFrameRate:
            // Other protocols end here, so neither the session nor the stored rate changes for
            // them.
            if (!session_ || contact_->GetInt(contact_keys::kProtocolTypeCode) != kCorranProtocol) break;
            session_->EnsureProtocolInitialized();
            session_->SetMaxFrameRate(entry.value);
            // The contact's notice rebuilds the menu, which then checks the new rate.
            contact_->SetDouble(contact_keys::kMaxFrameRate, entry.value);
            break;
        case MenuChoice::kBandwidth:
            // The value is a double for the sake of rates such as 29.97; whole numbers such as
            // 60000000 bits per second pass the cast unchanged.
            BandwidthSelected(static_cast<int>(entry.value));
            break;
        case MenuChoice::kAudioDevice:
            if (!session_) break;
            // The device is set before the codec, both on the desktop audio stream.
            session_->SetAudioCaptureDevice(kDesktopAudioStream, entry.deviceId);
            session_->SetAudioCodec(kDesktopAudioStream, kDesktopAudioCodec);
            break;
        // Display entries are connected to onDispalyAction() instead, so there is nothing to do
        // for them here.
        case MenuChoice::kSelectDisplay:
        case MenuChoice::kNone:
            break;
    }
}

// Shows the branch of the session's menu model with this tag. Without a session, a model or such a
// branch the menu is left empty.
void RDWindowQt::FillFromSessionMenu(QMenu* menu, int tag) {
    ClearMenu(menu);
    // Binding made the protocol client, whose model this is.
    const ui::MenuItem* root = session_ ? session_->SessionMenu() : nullptr;
    const ui::MenuItem* node = root ? root->FindByTag(tag) : nullptr;
    // The branch's own title is not taken over, so the menu bar keeps its wording.
    if (node) AddMenuItems(node, menu, true);
}

void RDWindowQt::AddMenuItems(const ui::MenuItem* item, QMenu* menu, bool top) {
    if (!top) {
        menu->setTitle(QString::fromStdString(item->title));
        menu->setToolTip(QString::fromStdString(item->description));
    }
    menu->setEnabled(item->enabled);
    for (const ui::MenuItem& child : item->children) {
        // An item with children becomes a submenu and cannot be chosen itself; only its leaves get
        // a connection.
        if (!child.children.empty()) {
            AddMenuItems(&child, menu->addMenu(QString::fromStdString(child.title)), false);
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(child.title));
        action->setEnabled(child.enabled);
        action->setCheckable(child.checkable);
        action->setChecked(child.checkState == ui::MenuItem::kOn);
        action->setToolTip(QString::fromStdString(child.description));
        // The child is a reference into the model, so this is the address of the model's item and
        // not of a loop variable. It holds only as long as the model keeps the item, hence the
        // test in the slot.
        const ui::MenuItem* chosen = &child;
        connect(action, &QAction::triggered, this, [this, chosen] {
            // A model rebuilt since this menu was made no longer holds the item.
            const ui::MenuItem* root = session_ ? session_->SessionMenu() : nullptr;
            if (root && root->Contains(chosen)) SessionMenuItemTriggered(chosen);
        });
    }
}

// Gives the actions the profile allows their saved shortcut and clears the rest. Fullscreen
// without an entry in the profile has no keys; once the entry is enabled, the next call restores
// them from the property. The caller has to make sure that there is a session.
void RDWindowQt::ApplyProfileShortcuts() {
    const client::InputProfile profile = session_->GetInputProfile();
    for (QAction* action : CollectMenuActions(ui_->menubar)) {
        bool valid = false;
        const int type = action->property(kShortcutTypeProperty).toInt(&valid);
        // Without the property the conversion fails, which marks an action the profile does not
        // govern.
        if (!valid) continue;
        const bool kept = ProfileEnablesShortcut(profile, type);
        action->setShortcut(kept ? action->property(kDefaultShortcutProperty).value<QKeySequence>() : QKeySequence());
    }
}

void RDWindowQt::UpdateRendererGeometry() {
    // isHidden() is true only for a bar hidden on purpose. isVisible() would also be false while
    // the window itself is not shown yet, and the picture would be placed without room for the
    // bar.
    const int menuBar = ui_->menubar->isHidden() ? 0 : ui_->menubar->height();
    renderer->GetWidget()->setGeometry(PicturePlacement(size(), menuBar, sourceRect.size(), IsConnected()));
}

// Called with the part of the remote screen that this window shows. The rectangle and bitmapReady
// are set before the calls below, which read them: the geometry takes the size, the menus take the
// readiness. The spinner and the text go last, once the picture stands over them.
void RDWindowQt::ShowPictureOf(const QRectF& source) {
    sourceRect = source;
    renderer->GetWidget()->raise();
    renderer->GetWidget()->show();
    bitmapReady = true;
    UpdateRendererGeometry();
    OnWindowStateChanged();
    UpdateMenus();
    spinner->stop();
    ui_->statusLabel->hide();
}

// Picks the window's first place for a remote screen of this size. Without a given screen it uses
// the one the window is on, and if there is none the window stays where it is.
void RDWindowQt::GetInitialGeometry(const QSize& remoteSize, QScreen* screen) {
    if (!screen) {
        const int number = QApplication::desktop()->screenNumber(this);
        if (number < 0) return;
        // value() gives null for a number beyond the list, where at() would stop the program.
        screen = QGuiApplication::screens().value(number);
        if (!screen) return;
    }
    const bool fullScreenAfter =
        contact_ && contact_->GetInt(contact_keys::kServerStartInWindowType) == kStartFullScreenOnCurrentDisplay;
    const QRect target =
        InitialWindowGeometry(screen->availableGeometry(), TitleBarHeight(), ui_->menubar->height(), remoteSize);
    MoveAndSizeWindow(target, fullScreenAfter);
}

// Moves the window in an animation and leaves the rest to FinishMove(). The delayed task runs on
// the runner given to SetSession(), so the window has to have been bound before.
void RDWindowQt::MoveAndSizeWindow(const QRect& target, bool thenFullScreen) {
    if (runningAnimation_) {
        // Stopping deletes the animation, as it was started with DeleteWhenStopped, so the pointer
        // has to be dropped with it.
        runningAnimation_->stop();
        ui_->centralwidget->show();
        runningAnimation_ = nullptr;
    }
    std::vector<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    const int chosen = MostOverlappingArea(areas, target);
    // A target that overlaps no screen gives a negative index, and the primary screen takes its
    // place.
    const QScreen* screen = chosen >= 0 ? QGuiApplication::screens().at(chosen) : QGuiApplication::primaryScreen();
    const int availableTop = screen ? screen->availableGeometry().top() : target.top();

    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(kMoveMilliseconds);
    animation->setStartValue(geometry());
    animation->setEndValue(KeepTitleBarBelow(target, TitleBarHeight(), availableTop));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Nothing is laid out and painted again at every step of the move.
    ui_->centralwidget->hide();
    // While this is set, resizeEvent() does not report the geometry at each step of the animation.
    runningAnimation_ = animation;
    // The animation takes 350 ms and the task comes after 750, which leaves 400 ms for the window
    // manager.
    runner_.RunAsync([this, thenFullScreen] { FinishMove(thenFullScreen); }, TimeVal::FromMilliseconds(kMoveSettledMilliseconds));
}

void RDWindowQt::FinishMove(bool thenFullScreen) {
    runningAnimation_ = nullptr;
    // Toggling a window that is already fullscreen would take it out again, hence the test.
    if (thenFullScreen && !fullscreenHelper_->fullscreen()) {
        fullscreenHelper_->ToggleFullscreen();
        FullscreenChanged(true);
    }
    ui_->centralwidget->show();
    // One report stands for the whole move, in place of those held back meanwhile.
    GeometryChanged();
}

void RDWindowQt::OnWindowStateChanged() {
    VOPA_LOG_DEBUG(log_, "Window State changed");
    // A window being closed counts as inactive although it may still be visible and have the
    // focus.
    const bool active = isActiveWindow() && isVisible() && !isMinimized() && !closing;
    if (active) {
        VOPA_LOG_DEBUG(log_, "Window activated");
    } else {
        VOPA_LOG_DEBUG(log_, "Window deactivated");
    }
    // Sent on each call, even when the state is as before, so receivers must bear repeats.
    Q_EMIT WindowActiveStateChanged(active);
}

void RDWindowQt::SetStatusBarText(const std::string& text) {
    statusBarLabel_->show();
    statusBarLabel_->setText(FormatStatusBarText(text));
    statusBarLabel_->adjustSize();
    LayoutStatusLabel();
}

void RDWindowQt::LayoutStatusLabel() {
    const QSize hint = statusBarLabel_->sizeHint();
    // Keeps the label 40 pixels from the right edge and 100 from the bottom: in a window of 1000
    // by 700 a label of 200 by 60 goes to (760, 540).
    statusBarLabel_->move(width() - hint.width() - 40, height() - hint.height() - 100);
}

void RDWindowQt::UpdateStatusOverlay() {
    if (control_) UpdateStatusOverlay(control_->status.Get());
}

void RDWindowQt::UpdateStatusOverlay(RDSessionControl::Status status) {
    const std::optional<StatusOverlay> overlay = StatusOverlayFor(status, bitmapReady);
    // No overlay means that this status asks for no text; whatever is shown stays.
    if (!overlay) return;
    switch (overlay->text) {
        case StatusOverlay::Text::kConnecting:
            ui_->statusLabel->setText(tr("Connecting..."));
            break;
        case StatusOverlay::Text::kReconnecting:
            ui_->statusLabel->setText(tr("Reconnecting..."));
            break;
        case StatusOverlay::Text::kAskingToShare:
            ui_->statusLabel->setText(tr("Asking to share screen..."));
            break;
    }
    ui_->statusLabel->show();
    // Some overlays only add text and leave the picture up. The rest hides the picture.
    if (!overlay->coversPicture) return;
    ui_->statusFrame->raise();
    renderer->GetWidget()->hide();
    spinner->start();
    // Cleared before the rebuild, so that the menus disable what acts on the picture.
    // ShowPictureOf() sets it again with the next picture.
    bitmapReady = false;
    UpdateMenus();
}

void RDWindowQt::SetRemoteCursor(const std::string& pointerId) {
    const std::shared_ptr<RDPointer> pointer = session_ ? session_->FindPointer(pointerId) : nullptr;
    // A pointer that is unknown or has no pixels leaves the cursor as it is.
    if (!pointer || !pointer->image.storage()) return;
    ARGB8Buffer* const pixels = pointer->image.storage()->GetARGB8();
    if (!pixels) return;
    const Size stored = pointer->image.storage()->GetSize();
    // The image only refers to the pixels; they are copied when the pixmap is made below, while
    // the shared pointer still holds them. The smaller of the two sizes keeps it from reading past
    // the stored rows and columns.
    QImage image(pixels->Data(), std::min(pointer->image.rect.width, stored.width),
                 std::min(pointer->image.rect.height, stored.height), static_cast<int>(pixels->Stride()),
                 QImage::Format_ARGB32_Premultiplied);
    const double scale = pointer->image.scale;
    image.setDevicePixelRatio(scale);
    // The hotspot is counted in image pixels, while the cursor wants it in scaled units: 16 at a
    // scale of 2 becomes 8.
    setCursor(QCursor(QPixmap::fromImage(image), static_cast<int>(pointer->hotspot.x / scale),
                      static_cast<int>(pointer->hotspot.y / scale)));
}

void RDWindowQt::SetWindowsShortcuts(bool enabled) {
    ui_->actionWindows_Shortcuts->setChecked(enabled);
    // setChecked() does not emit triggered, so the action's slot does not run and the grabber has
    // to be told here. WindowsShortcutsToggled is not sent either, which leaves that signal to the
    // user's own clicks.
    keyboardGrabber_->SetWindowsShortcuts(enabled);
}

QAction* RDWindowQt::windowsShortcutsAction() const { return ui_->actionWindows_Shortcuts; }

QLabel* RDWindowQt::statusLabel() const { return ui_->statusLabel; }

void RDWindowQt::onDispalyAction() {
    // sender() is set only while a signal is being delivered, so calling this slot directly does
    // nothing.
    const auto* action = qobject_cast<QAction*>(sender());
    if (action) DisplaySelected(action->property("monitorid").toString().toStdString());
}

void RDWindowQt::on_actionDisconnect_triggered() { DisconnectRequested(); }

void RDWindowQt::on_actionFullscreen_triggered() {
    VOPA_LOG_DEBUG(log_, "Fullscreen action triggered");
    // The head-up menu's button calls this slot without asking whether the action is enabled, so
    // the picture is tested here again.
    if (!bitmapReady) {
        VOPA_LOG_DEBUG(log_, "Fullscreen action triggered but bitmap buffer is not initialized");
        return;
    }
    fullscreenHelper_->ToggleFullscreen();
    OnWindowStateChanged();
    FullscreenChanged(fullscreenHelper_->fullscreen());
}

void RDWindowQt::on_actionWindows_Shortcuts_triggered() {
    // Qt has switched the check mark before it emits triggered, so isChecked() is already the new
    // state.
    keyboardGrabber_->SetWindowsShortcuts(ui_->actionWindows_Shortcuts->isChecked());
    WindowsShortcutsToggled(ui_->actionWindows_Shortcuts->isChecked());
    OnWindowStateChanged();
}

void RDWindowQt::on_RemoteClickedInHeadUpMenu(QWidget* button) {
    ui_->menuRemote->exec(button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2)));
}

void RDWindowQt::on_DisplayClickedInHeadUpMenu(QWidget* button) {
    // Built afresh on every click; its submenus are its own children, so
    // clearing it deletes them.
    BuildDisplaysMenu(headUpDisplayMenu_);
    headUpDisplayMenu_->addSeparator();
    // These submenus are filled by the same methods as the menu bar's, so both places offer the
    // same choices.
    FillFromSessionMenu(headUpDisplayMenu_->addMenu(ui_->menuColor->title()), kColorMenuTag);
    FillFromSessionMenu(headUpDisplayMenu_->addMenu(ui_->menuCodec->title()), kCodecMenuTag);
    BuildFrameRateMenu(headUpDisplayMenu_->addMenu(tr("Framerate")));
    BuildBandwidthMenu(headUpDisplayMenu_->addMenu(tr("Maximum Bandwidth")));
    headUpDisplayMenu_->exec(button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2)));
}

bool RDWindowQt::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) WindowActivated();
    if (event->type() == QEvent::WindowDeactivate) WindowDeactivated();
    // QMainWindow's own handling would let the tool bars and docks act on it.
    return QWidget::event(event);
}

void RDWindowQt::moveEvent(QMoveEvent* event) {
    VOPA_LOG_DEBUG(log_, "Move event: {}", fmt::format("x={}, y={}", event->pos().x(), event->pos().y()));
}

void RDWindowQt::resizeEvent(QResizeEvent*) {
    UpdateRendererGeometry();
    LayoutStatusLabel();
    // During an animated move FinishMove() makes this report once at the end.
    if (!runningAnimation_) GeometryChanged();
}

void RDWindowQt::closeEvent(QCloseEvent* event) {
    VOPA_LOG_DEBUG(log_, "Close remote window");
    // Set before anyone is told, so that a change of state during the closing is reported as
    // inactive.
    closing = true;
    keyboardGrabber_->WindowClosed();
    WindowClosed();
    QMainWindow::closeEvent(event);
}

void RDWindowQt::mousePressEvent(QMouseEvent* event) { HandleMouseEvent(event, MouseState::kPressed); }

void RDWindowQt::mouseReleaseEvent(QMouseEvent* event) { HandleMouseEvent(event, MouseState::kReleased); }

void RDWindowQt::mouseMoveEvent(QMouseEvent* event) { HandleMouseEvent(event, MouseState::kMoved); }

void RDWindowQt::HandleMouseEvent(QMouseEvent* event, MouseState state) {
    // The empty info marks the event as a mouse's. The position is the global one with its
    // fraction, as for the pen.
    MouseEvent(event->screenPos(), event->button(), state, RDDirectionalInfo());
    // buttons() is what is held down now, unlike button() above, which is the one that changed and
    // is none for a move.
    if (bitmapReady) fullscreenHelper_->OnMouseActivity(event->buttons());
}

// Sends a pen event on unless it belongs to the window's own controls. Returning early leaves
// `handled` alone, so Qt makes a mouse event of it and the menu bar or the head-up menu can be
// worked with the pen.
void RDWindowQt::ForwardPenEvent(QPointF global, Qt::MouseButton button, MouseState state,
                                 const RDDirectionalInfo& pen, bool& handled) {
    if (ui_->menubar->rect().contains(ui_->menubar->mapFromGlobal(global.toPoint()))) return;
    if (bitmapReady && headUpMenu_->isVisible()) return;
    MouseEvent(global, button, state, pen);
    // The lowest bit of the mask is the tip's contact, which the fullscreen helper is told as a
    // held left button.
    if (bitmapReady) fullscreenHelper_->OnMouseActivity(pen.buttonMask & 0x1 ? Qt::LeftButton : Qt::NoButton);
    // The toolkit would make a mouse event of it as well.
    handled = true;
}

void RDWindowQt::wheelEvent(QWheelEvent* event) {
    if (!bitmapReady) {
        VOPA_LOG_DEBUG(mouseLog_, "Bitmap buffer not ready - ignoring scroll");
        return;
    }
    const QPoint delta = event->angleDelta();
    VOPA_LOG_DEBUG(mouseLog_, "Angle delta ({}, {})", delta.x(), delta.y());
    if (!session_) return;
    const QPointF remote = renderer->MapToRemote(event->globalPosition());
    // One turn can yield several words, for example when both axes move, and they are sent one
    // after the other at the same spot.
    for (const uint32_t flags : WheelFlagWords(delta.x(), delta.y())) {
        session_->SendMouseEvent(remote, flags, RDDirectionalInfo());
    }
}

void RDWindowQt::keyPressEvent(QKeyEvent* event) {
    HandleKeyEvent(event, false);
    // Asked after the event has been handled, so that the key mapper's matching state already
    // includes this key.
    keyboardGrabber_->SetKeysClaimed(HandleShortcut(event));
}

void RDWindowQt::keyReleaseEvent(QKeyEvent* event) {
    // The press of a held key repeats, its release does not.
    if (!event->isAutoRepeat()) HandleKeyEvent(event, true);
    keyboardGrabber_->SetKeysClaimed(HandleShortcut(event));
}

// Triggers nothing itself: it answers whether this key is wanted here, and the answer is given to
// the grabber. Reasons are, in this order, the Windows shortcuts being on, a menu action with
// these keys, a mapping in the profile, and a conversion the key mapper is in the middle of.
bool RDWindowQt::HandleShortcut(const QKeyEvent* event) const {
    const auto sequence = [event] {
        return QKeySequence(event->key() | event->modifiers()).toString(QKeySequence::NativeText).toStdString();
    };
    if (ui_->actionWindows_Shortcuts->isChecked() && bitmapReady) {
        VOPA_LOG_DEBUG(hookLog_, "Windows shortcuts are enabled. seq: {}", sequence());
        return true;
    }
    if (FindMenuActionForKeySequence(event)) {
        VOPA_LOG_DEBUG(hookLog_, "Found menu action for seq: {}", sequence());
        return true;
    }
    // Being connected implies that there is a session, so it is used below without a further test.
    if (IsConnected() && control_) {
        const client::InputProfile profile = session_->GetInputProfile();
        if (ProfileMapsKey(profile.keyboard_mappings(), MakeKeyEvent(*event).rdk, GroupModifiersOf(event->modifiers()))) {
            VOPA_LOG_DEBUG(hookLog_, "Found mapping for seq: {}", sequence());
            return true;
        }
        if (AnyConversionMatched(*control_->keyMapper)) {
            VOPA_LOG_DEBUG(hookLog_, "Key mapper is currently matching - requesting events to be sent");
            return true;
        }
    }
    VOPA_LOG_DEBUG(hookLog_, "Did not find any match for seq: {}", sequence());
    return false;
}

// Leads a key to one of three places. A press that matches an enabled menu action triggers it and
// goes no further, Caps Lock is sent straight to the session, and the rest goes through the key
// mapper. Without a picture all keys are dropped.
void RDWindowQt::HandleKeyEvent(QKeyEvent* event, bool release) {
    if (!bitmapReady) {
        VOPA_LOG_DEBUG(keyLog_, "Bitmap buffer not ready. Can't process key strokes.");
        return;
    }
    if (event->key() == Qt::Key_unknown) {
        VOPA_LOG_DEBUG(keyLog_, "Key is unknown.");
        release ? QMainWindow::keyReleaseEvent(event) : QMainWindow::keyPressEvent(event);
        return;
    }
    // Only a press can trigger an action. The release that follows skips this search and goes on
    // to the key mapper.
    if (!release) {
        if (QAction* action = FindMenuActionForKeySequence(event)) {
            VOPA_LOG_DEBUG(keyLog_, "Key event trigger action: {}", action->text().toStdString());
            // The mapper is told before the action runs, since it sees the modifiers held so far
            // but not the key taken here.
            if (control_) control_->keyMapper->OnAppConsumedKey();
            action->trigger();
            return;
        }
        VOPA_LOG_DEBUG(keyLog_, "Did not find action matching: {}",
                       QKeySequence(event->key() | event->modifiers()).toString(QKeySequence::NativeText).toStdString());
    }
    if (!session_ || !control_) return;
    if (event->key() == Qt::Key_CapsLock) {
        // Caps Lock is the remote computer's own: its key and its state go
        // past the key mapper.
        session_->SendKeyEvent(kRemoteCapsLock, release ? 1 : 2);
        if (release) return;
        const std::optional<platform::KeyboardLocks> locks = platform::X11KeyboardState().Read();
        // If the state cannot be read, Caps Lock is reported as off.
        const bool capsLockOn = locks && locks->capsLockOn;
        VOPA_LOG_DEBUG(keyLog_, "Capslock pressed: {}", capsLockOn);
        session_->SendKeyboardLockState(capsLockOn);
        return;
    }
    const KeyMapper::KeyEvent key = MakeKeyEvent(*event);
    // Zero means that the key has no remote code, so there is nothing to send.
    if (key.rdk == 0) {
        VOPA_LOG_DEBUG(keyLog_, "Could not convert key code to rdkey: {}", event->key());
        return;
    }
    control_->keyMapper->ProcessLocalKeys({key});
}

QAction* RDWindowQt::FindMenuActionForKeySequence(const QKeyEvent* event) const {
    // A modifier alone is no shortcut, so the search is spared for these keys.
    switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_unknown:
            return nullptr;
        default:
            break;
    }
    const QKeySequence sequence(event->key() | event->modifiers());
    if (sequence.isEmpty()) return nullptr;
    VOPA_LOG_DEBUG(keyLog_, "Handling menu event, searching for key seq: {}",
                   sequence.toString(QKeySequence::NativeText).toStdString());
    for (QAction* action : CollectMenuActions(ui_->menubar)) {
        VOPA_LOG_TRACE(keyLog_, "Considering action: {}, seq: {}", action->text().toStdString(),
                       action->shortcut().toString().toStdString());
        // A disabled action is passed over, so its keys go to the remote computer instead of being
        // lost. An exact match is needed; the beginning of a longer sequence does not count.
        if (action->isEnabled() && action->shortcut().matches(sequence) == QKeySequence::ExactMatch) return action;
    }
    return nullptr;
}

void RDWindowQt::inputMethodEvent(QInputMethodEvent* event) {
    // Works from the difference between the old and the new unfinished text, so it has to run
    // before preedit_ is replaced. That happens even without a session, so that a later comparison
    // starts from the right text.
    const std::vector<int32_t> taps = InputMethodTaps(preedit_, event->preeditString(), event->commitString());
    preedit_ = event->preeditString();
    if (!session_) return;
    for (const int32_t code : taps) session_->SendKeyEvent(code, 3);
}

QVariant RDWindowQt::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Dead keys compose only for a widget that says it takes text.
    return query == Qt::ImEnabled ? QVariant(true) : QMainWindow::inputMethodQuery(query);
}

// A press and its release, handed to the key mapper in two calls, so the menu's keys take the same
// route as typed ones.
void RDWindowQt::SendKeyPress(int32_t code) {
    if (!control_) return;
    control_->keyMapper->ProcessLocalKeys({{code, 0, true, -1}});
    control_->keyMapper->ProcessLocalKeys({{code, 0, false, -1}});
}

void RDWindowQt::on_actionSendPasswordViaKeyboard_triggered() {
    if (!contact_ || !control_) return;
    // The key mapper logs keys only at the sensitive level, never to a file.
    control_->keyMapper->SendKeySequence(PasswordTaps(contact_->GetEffectivePassword()));
}

void RDWindowQt::on_actionSend_Ctrl_Alt_Del_triggered() {
    if (control_) control_->keyMapper->SendKeySequence({kRemoteControlL, kRemoteAltL, kRemoteDelete});
}

// The codes here are 0x2000000 plus the X11 keysym, for Home 0xFF50.
void RDWindowQt::on_actionHome_triggered() { SendKeyPress(0x200FF50); }
void RDWindowQt::on_actionEnd_triggered() { SendKeyPress(0x200FF57); }
void RDWindowQt::on_actionForward_Delete_triggered() { SendKeyPress(kRemoteDelete); }
void RDWindowQt::on_actionNum_Lock_triggered() { SendKeyPress(0x200FF7F); }
void RDWindowQt::on_actionScroll_Lock_triggered() { SendKeyPress(0x200FF14); }
void RDWindowQt::on_actionPrint_Scrn_triggered() { SendKeyPress(0x200FF61); }
void RDWindowQt::on_actionPause_triggered() { SendKeyPress(0x200FF13); }
void RDWindowQt::on_actionBreak_triggered() { SendKeyPress(0x200FF6B); }
void RDWindowQt::on_actionInsert_triggered() { SendKeyPress(0x200FF63); }
void RDWindowQt::on_actionF10_triggered() { SendKeyPress(kRemoteF10); }
// One more than F10: 0x200FFC7 + 1 = 0x200FFC8.
void RDWindowQt::on_actionF11_triggered() { SendKeyPress(kRemoteF10 + 1); }
void RDWindowQt::on_actionF12_triggered() { SendKeyPress(kRemoteF10 + 2); }
void RDWindowQt::on_actionF13_triggered() { SendKeyPress(kRemoteF10 + 3); }
void RDWindowQt::on_actionF14_triggered() { SendKeyPress(kRemoteF10 + 4); }
void RDWindowQt::on_actionF15_triggered() { SendKeyPress(kRemoteF10 + 5); }
void RDWindowQt::on_actionF16_triggered() { SendKeyPress(kRemoteF10 + 6); }

void RDWindowQt::on_actionPrivacy_Mode_triggered() {
    // The controller hands the new value to the host; the record's change
    // rebuilds the menus, which check the action again.
    if (contact_) contact_->SetBool(contact_keys::kLockRemoteScreen, !contact_->GetBool(contact_keys::kLockRemoteScreen));
}

void RDWindowQt::on_actionStylus_triggered() {
    if (!contact_) return;
    contact_->SetBool(contact_keys::kUseStylusRemoting, !contact_->GetBool(contact_keys::kUseStylusRemoting));
    // Sets the check mark at once instead of waiting for the contact's queued notice.
    UpdateMenus();
}

void RDWindowQt::showEvent(QShowEvent* event) {
    VOPA_LOG_DEBUG(log_, "Show Event");
    // Pairs with the removal in hideEvent(). Before a control is set there is nothing to register
    // with, and SetSession() makes up for it if the window is open by then.
    if (control_) control_->suspensionMonitor.AddConsumer(consumerName_);
    QMainWindow::showEvent(event);
}

void RDWindowQt::hideEvent(QHideEvent* event) {
    VOPA_LOG_DEBUG(log_, "Hide event");
    if (control_) control_->suspensionMonitor.RemoveConsumer(consumerName_);
    QMainWindow::hideEvent(event);
}

void RDWindowQt::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    const auto type = event->type();
    VOPA_LOG_DEBUG(log_, "Window change event {} {}", "event->type() == QEvent::ActivationChange",
                   type == QEvent::ActivationChange);
    VOPA_LOG_DEBUG(log_, "Window change event {} {}", "event->type() == QEvent::WindowStateChange",
                   type == QEvent::WindowStateChange);
    VOPA_LOG_DEBUG(log_, "Window change event {} {}", "event->type() == QEvent::Close", type == QEvent::Close);
    // isActiveWindow() and isMinimized() change with these two events, so the active state is
    // worked out again.
    if (type == QEvent::ActivationChange || type == QEvent::WindowStateChange) OnWindowStateChanged();
}

// The gap between the frame's top and the content's top: a frame at 100 with content at 130 gives
// 30, and a window without a frame gives 0.
int RDWindowQt::TitleBarHeight() const { return geometry().top() - frameGeometry().top(); }

bool RDWindowQt::IsConnected() const { return session_ && session_->IsConnected(); }

}  // namespace vopa
