/*
 * Builds the client's main window and joins the computer list, the account, the sessions and the
 * settings to it. Changes in `computers_` reach `model_` through `rows_`, and one sorting and
 * filtering proxy feeds both the icon view and the table; a clicked index leads back to its
 * computer by unique id. Double clicks, the menu and open requests all end in ConnectToContact,
 * where the launch decision picks the action. The view mode lives in the preferences and settles
 * the visible page, the slider and whose selection counts. The constructor's order matters, and
 * ForwardToRunningInstance comes after it, as that is where sign-on and listening start.
 */
#include "ui/shell/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QToolButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>

#include "base/diagnostics/log_bundle.h"
#include "base/logging/log.h"
#include "base/logging/log_directory.h"
#include "base/logging/log_dispatcher.h"
#include "base/qt/thread_runner_qt.h"
#include "base/power/power_events.h"
#include "base/system/url_protocol.h"
#include "connect/service_endpoints.h"
#include "connect/connect_proxy_settings.h"
#include "connect/signin/oauth_login.h"
#include "contacts/contact_keys.h"
#include "contacts/display_names.h"
#include "contacts/duplicate_contact.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_views.h"
#include "session/control/stats/rtc_stats_collector.h"
#include "platform/single_instance.h"
#include "transport/identity/connect_identity.h"
#include "transport/lan/local_peer_transport_factory.h"
#include "session/controller/rd_controller.h"
#include "ui/display/menu_bar_height_hint.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/render/software_renderer.h"
#include "ui/icons/icon_font.h"
#include "ui/settings/general_settings_window.h"
#include "ui/settings/server_settings_window.h"
#include "ui/settings/shortcut_rows.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/account_sign_in.h"
#include "ui/shell/add_new_computer_dialog.h"
#include "ui/shell/client_info.h"
#include "ui/shell/client_version.h"
#include "ui/shell/computer_list_model.h"
#include "ui/shell/computer_list_rules.h"
#include "ui/shell/desktop_shortcut.h"
#include "ui/shell/launch_decision.h"
#include "ui/shell/mstsc_client_launcher.h"
#include "ui/shell/product_web_site.h"
#include "ui/shell/proxy_preferences.h"
#include "ui/shell/open_request.h"
#include "ui/shell/open_request_listener.h"
#include "ui/shell/open_request_sender.h"
#include "ui/shell/repaint_debouncer.h"
#include "ui/shell/sign_in_ui.h"
#include "ui/shell/same_name_question.h"
#include "ui/shell/session_launcher.h"
#include "ui/shell/ui_main_window.h"
#include "ui/shell/update_checker.h"
#include "ui/shell/view_mode.h"
#include "ui/shell/wake_reconnect.h"

namespace vopa {

namespace {

constexpr char kServerListViewMode[] = "ServerListViewMode";
constexpr char kIconResizeSlider[] = "IconResizeSlider";
constexpr int kDefaultSliderValue = 50;
constexpr char kInstanceName[] = "com_quorix_vopa_client";
// The listener and the sender both derive the socket path from this name, so clients that are to
// reach each other must agree on it.
constexpr char kOpenListenerName[] = "com_quorix_vopa_client_open_listener";
constexpr char kLinkScheme[] = "vopa";
// How long a later start keeps handing its argument over before it ends.
constexpr std::chrono::seconds kHandOverTime(3);

// No session is open or opening. An absent status reads 0x80000000: connected.
bool IsDisconnected(const std::shared_ptr<ServerContact>& contact) {
    return contact->GetInt(contact_keys::kServerConnectionStatusNonPersisted) == 0;
}

// The folder of the computer files, made when missing; empty when it cannot be.
std::string ServersFolder() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Servers";
    if (!QDir().mkpath(path)) return {};
    return QDir::toNativeSeparators(path).toStdString();
}

// The configured updater; a relative path is taken beside the executable.
std::string UpdaterProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VOPA_UPDATER_PROGRAM)).toStdString();
}

}  // namespace

// Many steps here rely on earlier ones. The callback given to `account_` ends in `sessions_`,
// which is created near the end, so nothing before that point may disconnect a computer. A null
// `rdp` selects the built-in launcher.
MainWindow::MainWindow(std::unique_ptr<RdpClientLauncher> rdp)
    : log_(Logger::Instance()->GetComponent("main")),
      preferences_(Preferences::Instance()),
      ui_(std::make_unique<Ui_MainWindow>()),
      wrapper_(log_, &ThreadRunnerQt::Current()),
      model_(std::make_unique<QStandardItemModel>()),
      aboutDialog_(std::make_unique<AboutDialog>()),
      connections_("MainWindow", &ThreadRunnerQt::Current()),
      account_(std::make_unique<AccountSignIn>(
          preferences_, wrapper_.connect(), computers_, [this] { return wrapper_.state(); },
          [this](const std::shared_ptr<ServerContact>& contact) { DisconnectContact(contact); })) {
    ui_->setupUi(this);
    ui_->serverListIconView->setSpacing(5);
    statusPixmaps_ = BuildStatusPixmaps();
    // The listener wraps each change of the rows: remember the selection, restore it, and choose
    // the page again, since an empty list shows a different one. These can run before the views
    // have a model, which is why the functions behind them test for null.
    rows_ = std::make_unique<ComputerListModel>(
        *model_, computers_, [this] { return preferences_.GetAccountEmail(); }, statusPixmaps_,
        ComputerListModel::Listener{[this] { RememberSelection(); }, [this] { RestoreSelection(); },
                                    [this] { ReapplyViewMode(); }});

    if (auto geometry = windowState_.Read(WindowStateStore::kGeometry)) restoreGeometry(*geometry);
    // The 0 is a version number and must match the one closeEvent saves with; restoreState refuses
    // a state saved under another.
    if (auto state = windowState_.Read(WindowStateStore::kState)) restoreState(*state, 0);

    // Connected before the list is loaded, so that computers read from disk get their rows the
    // same way as ones added later.
    connections_.ConnectSameThread(computers_.ContactsAdded,
                                   [this](const std::vector<std::string>& ids) { rows_->OnContactsAdded(ids); });
    connections_.ConnectSameThread(computers_.ContactsRemoved,
                                   [this](const std::vector<ServerContactList::RemovedContact>& removed) {
                                       rows_->OnContactsRemoved(removed);
                                   });
    computers_.SetFolder(ServersFolder());
    computers_.LoadContacts();
    wrapper_.SetComputerList(&computers_);
    wrapper_.SignalStateChanged.connect(this, &MainWindow::OnWrapperStateChanged);

    SetUpConnect();
    SetUpSignIn();

    CreateHeaderColumnActions();
    ui_->serverListIconView->setIconSize(baseTileSize_);
    // Needs the status button of `signInUi_`, so it must follow SetUpSignIn.
    BuildToolbar();
    UpdateSwitchViewButton();
    on_switchView_triggered(static_cast<int>(preferences_.GetServerListViewMode()));
    CreateComputerActions();

    if (!preferences_.ShouldShowStatusBar()) ui_->statusBar->hide();
    CreateIconSizeSlider();
    // The slider got its value before its signal was connected, so the stored size is applied by
    // hand here.
    on_iconResizeSliderValueChanged(iconSizeSlider_->value());

    // One proxy serves both views, so a row number means the same computer in either of them.
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_.get());
    ui_->serverListIconView->setModel(proxy_);
    ui_->serverListTableView->setModel(proxy_);
    proxy_->sort(0, Qt::AscendingOrder);
    // Column -1 makes the search look at every column, not just the name.
    proxy_->setFilterKeyColumn(-1);
    // After setModel, because the header has no sections to size or hide before that.
    SetUpTableHeader();
    // The shared actions' states follow the selection, not only the last menu.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ui_->serverListIconView),
                                    static_cast<QAbstractItemView*>(ui_->serverListTableView)}) {
        // A view creates its selection model in setModel; setting another model later would leave
        // these connections on the old one.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { ApplyComputerMenuPlan(); });
    }
    ApplyComputerMenuPlan();

    std::string certificate;
    std::string key;
    // A stored identity is used again, so the client presents the same one after a restart. A new
    // pair is made and stored only when none could be read.
    if (!preferences_.GetConnectIdentity(&certificate, &key) && GenerateConnectIdentity(&certificate, &key)) {
        preferences_.SetConnectIdentity(certificate, key);
    }
    GetLocalPeerTransportFactory().SetIdentity(certificate, key);
    // The cloud sessions' peer connections present the same identity; set
    // before the first sign-on, so before any connection reads it.
    wrapper_.server().identityCertificate = certificate;
    wrapper_.server().identityKey = key;
    // The switch to other endpoints happens before the first sign-on, which
    // ForwardToRunningInstance starts.
    if (preferences_.GetUpdateType() != 0) UseBetaServiceEndpoints(ProcessServiceEndpoints(), true);

    VOPA_LOG_INFO(log_, "Client starting {}", ClientVersion());
    InputProfileHelper::Instance().RunStartUpSequence();

    addComputerDialog_ = new AddNewComputerDialog(this, computers_);

    wakeReconnect_ = std::make_unique<WakeReconnect>(PowerEvents::Instance(), wrapper_.connect(), log_,
                                                     &ThreadRunnerQt::Current());
    // The handler changes widgets and so has to run on the GUI thread; it goes through the thread
    // runner that `connections_` was given.
    connections_.ConnectAsync(wrapper_.connect().AuthTokensUpdated, [this](const ConnectTokens& tokens) {
        account_->StoreNewTokens(tokens);
        UpdateSignInUi();
    });

    ui_->serverListIconView->setItemDelegate(&delegate_);
    // Must be a direct call: the delegate reads the frame as soon as the signal returns, and the
    // request is a reference that is not valid for longer.
    connections_.ConnectSameThread(delegate_.ScreenshotRequested,
                                   [this](ContactListViewItemDelegate::TileRequest& request) {
                                       request.frame = FrameAtIndex(request.option.index);
                                   });

    ui_->actionShowCorranConnectionStats->setChecked(preferences_.GetStatsDisplayLevel() != 0);
    // A new frame causes a repaint of the icon view, and each painted tile then fetches its frame
    // through ScreenshotRequested. The sessions get the same SessionFrameArrived below, which
    // closes the circle.
    tileRepaint_ = std::make_unique<RepaintDebouncer>(SessionFrameArrived, &ThreadRunnerQt::Current(),
                                                      [this] { ui_->serverListIconView->viewport()->update(); });

    // The update type is passed as a function, so a changed preference counts without building the
    // checker again.
    updates_ = std::make_unique<UpdateChecker>(UpdaterProgram(), VOPA_UPDATE_FEED_HOST,
                                               [this] { return preferences_.GetUpdateType(); }, log_);
    updates_->StartSilentChecks(&ThreadRunnerQt::Current());

    instance_ = std::make_unique<platform::SingleInstance>(kInstanceName);
    instance_->SetWakeHandler([this] { UnhideAndBringToFront(); });
    // Requests from outside open computers through ConnectToContact, so they meet the same
    // sign-in, VNC and same-name rules as a double click.
    openRequests_ = std::make_unique<OpenRequestHandler>(
        log_, [this](const std::shared_ptr<ServerContact>& contact) { ConnectToContact(contact); },
        [this](const std::string& uniqueId) { return computers_.GetServerContact(uniqueId) != nullptr; });
    openListener_ = std::make_unique<OpenRequestListener>(log_, [this](const std::string& text) { OnOpenRequest(text); });

    // Made before `sessions_`, which gets it as a plain pointer; it must live at least as long as
    // the sessions use it.
    rdpClients_ = rdp ? std::move(rdp) : std::make_unique<MstscClientLauncher>(log_, wrapper_.server());
    sessions_ = std::make_unique<SessionLauncher>(
        SessionLauncher::Services{log_, &ThreadRunnerQt::Current(), &wrapper_, rdpClients_.get()},
        SessionFrameArrived);
    // The facts are functions and a pointer into `computers_`, so each decision sees the state of
    // that moment.
    launchDecision_ = std::make_unique<LaunchDecision>(LaunchDecision::Facts{
        [this](const std::shared_ptr<ServerContact>& contact) { return rdpClients_->IsSessionRunning(contact); },
        [this](const ServerContact& contact) { return FindSessionController(contact) != nullptr; },
        &computers_.index()});
}

// True means another instance has been woken and this process should end; false means this is the
// first one and it has started its services.
bool MainWindow::ForwardToRunningInstance() {
    const QStringList arguments = QCoreApplication::arguments();
    const auto outcome = instance_->Check();
    if (outcome != platform::SingleInstance::Outcome::kFirst) {
        // Without a lock it is unknown whether another instance runs. The code then acts as a
        // second one, so two clients do not work side by side.
        if (outcome == platform::SingleInstance::Outcome::kLockFailed) {
            VOPA_LOG_ERROR(log_, "No single-instance lock, handing over as a second instance: {}",
                           instance_->LockError());
        }
        instance_->WakeRunningInstance();
        // The first entry is the program itself, so two entries mean one real argument, a file or
        // a link.
        if (arguments.size() >= 2) {
            SendOpenRequest(platform::UserSocketPath(kOpenListenerName), arguments[1].toUtf8(), kHandOverTime);
        }
        return true;
    }
    // Past this point the process is the first instance. The listener starts before its own
    // argument is handled, so a later start can already hand its request over.
    StartOpenListener();
    wrapper_.connect().SignOn();
    CheckForUpdates(true);
    // The client's own argument takes the same path as one handed over by a later start.
    if (arguments.size() >= 2) OnOpenRequest(arguments[1].toUtf8().toStdString());
    return false;
}

void MainWindow::StartOpenListener() {
    RegisterUrlProtocol(kLinkScheme, QCoreApplication::applicationFilePath().toUtf8().toStdString());
    // A failure is logged and the client goes on; what it lacks then is the way to receive
    // requests from later starts.
    if (!openListener_->Listen(platform::UserSocketPath(kOpenListenerName))) {
        VOPA_LOG_ERROR(log_, "Can't start open listener");
    }
}

void MainWindow::OnOpenRequest(const std::string& text) {
    openRequests_->Handle(text);
}

MainWindow::~MainWindow() {
    ui_.reset();
}

// Gives the Connect client its tokens, client information, callbacks and proxy before any sign-on;
// no connection is started here.
void MainWindow::SetUpConnect() {
    ConnectVopa& connect = wrapper_.connect();
    connect.UpdateAuthTokens(preferences_.GetAuthTokens());
    connect.SetClientInfo(MakeClientInfo());
    callbacks_.Connect(&connect);
    callbacks_.SetTarget(&wrapper_);
    ApplyProxyPreferences();
}

void MainWindow::SetUpSignIn() {
    signInDialog_ = new OAuthlogin(this);
    signInDialog_->SetConnectInterface(&wrapper_.connect());
    // Read when the dialog asks, so it follows tokens that were renewed after this set-up.
    signInDialog_->SetIdProvider([this] { return preferences_.GetAuthTokens().GetSubjectClaim(); });
    connect(signInDialog_, &OAuthlogin::OAuthTokenAvailable, this, &MainWindow::AuthTokenAvailable);
    signInUi_ = new SignInUi(*account_, ui_->actionSign_In,
                             SignInUi::Actions{[this] { StartSignIn(); }, [this] { on_userSignOutRequested(); },
                                               [this] { on_userViewDashboardRequested(); }},
                             this);
    // Before the wrapper's first report the button already says what a click does.
    signInUi_->Update();
}

// The page depends on the sign-in state as well, so the view mode is applied again along with the
// button.
void MainWindow::UpdateSignInUi() {
    signInUi_->Update();
    ReapplyViewMode();
}

void MainWindow::StartSignIn() { signInDialog_->StartSignIn(); }

void MainWindow::AuthTokenAvailable() {
    account_->CompleteSignIn(signInDialog_->authInfo().account);
    UpdateSignInUi();
}

void MainWindow::on_menuFile_aboutToShow() { signInUi_->OnFileMenuAboutToShow(); }

void MainWindow::on_actionSign_In_triggered() { signInUi_->OnSignInActionTriggered(); }

// Whatever link the page holds, it means signing in.
void MainWindow::on_signInLabel_linkActivated(const QString&) { StartSignIn(); }

void MainWindow::on_userSignOutRequested() {
    account_->SignOut();
    UpdateSignInUi();
}

rtc::ProxyInfo MainWindow::BuildProxySettings() const { return ToProxyInfo(ProxySettingsFromPreferences(preferences_)); }

void MainWindow::ApplyProxyPreferences() {
    const ConnectProxySettings settings = ProxySettingsFromPreferences(preferences_);
    ConnectVopa& connect = wrapper_.connect();
    connect.SetProxySettings(settings);
    // The server reads it on the Connect client's thread as it makes connections.
    const rtc::ProxyInfo proxy = ToProxyInfo(settings);
    // Capturing `proxy` by reference works because RunSync returns after the assignment has run; a
    // posted call would need a copy.
    connect.GetThreadRunner()->RunSync([this, &proxy] { wrapper_.server().proxy = proxy; });
}

// The settings go in first, so the new sign-on already uses the changed proxy.
void MainWindow::ApplyProxySetting() {
    ApplyProxyPreferences();
    wrapper_.connect().SignOn();
}

void MainWindow::SetUpTableHeader() {
    QHeaderView* header = ui_->serverListTableView->horizontalHeader();
    header->setSectionsMovable(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->resizeSection(0, header->defaultSectionSize() * 3);
    header->resizeSection(2, header->defaultSectionSize() * 3);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            &MainWindow::on_serverListTableViewHeader_customContextMenuRequested);
    for (int column = 0; column < ComputerListModel::kColumnCount; ++column) {
        // Columns 0, 1 and 3 stay visible by default; the rest can be shown from the header's
        // menu, as far as they have an entry there.
        if (column == 2 || column >= 4) header->hideSection(column);
    }
    // Last, so that the widths, order and hidden columns the user left win over the defaults
    // above.
    if (auto state = windowState_.Read(WindowStateStore::kHeader)) header->restoreState(*state);
}

// Widgets stand in the order they are added: the sign-in button on the left, a stretching spacer
// that pushes the rest to the right, then the view switch, a small gap and the search field. A
// second call returns at once.
void MainWindow::BuildToolbar() {
    if (switchViewButton_) return;
    ui_->mainToolBar->addWidget(signInUi_->statusButton());

    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui_->mainToolBar->addWidget(spacer);

    switchViewButton_ = new QPushButton(this);
    switchViewButton_->setObjectName("switchViewButton");
    switchViewButton_->setMaximumSize(18, 18);
    switchViewButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(switchViewButton_, &QPushButton::clicked, this, &MainWindow::on_switchViewToolbar_triggered);
    ui_->mainToolBar->addWidget(switchViewButton_);

    auto* gap = new QWidget(this);
    gap->setMinimumWidth(3);
    ui_->mainToolBar->addWidget(gap);

    searchField_ = new QLineEdit(this);
    searchField_->setObjectName("searchField");
    searchField_->setMaximumHeight(24);
    searchField_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    searchField_->setPlaceholderText(tr("Search"));
    connect(searchField_, &QLineEdit::textChanged, this, &MainWindow::on_searchField_textChanged);
    ui_->mainToolBar->addWidget(searchField_);
}

// The glyph and its text name the view a click leads to, not the one on show: in list mode the
// button offers the grid.
void MainWindow::UpdateSwitchViewButton() {
    if (preferences_.GetServerListViewMode() == view_mode::kList) {
        SetIconFontGlyph(switchViewButton_, u'\uf00a', tr("Grid View"));
    } else {
        SetIconFontGlyph(switchViewButton_, u'\uf00b', tr("List View"));
    }
}

// Creates the actions once; the context menus and the keyboard share them, so their texts and
// states need to be set in one place.
void MainWindow::CreateComputerActions() {
    if (actions_.connect) return;
    const auto add = [this](const QString& text, QList<QKeySequence> shortcuts, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcuts(shortcuts);
        // Adding the action to the window makes its shortcut work while no menu is open.
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Return is the main key and Enter the one on the keypad; Qt treats them as two keys.
    actions_.connect = add(tr("Connect"), {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                           &MainWindow::on_connectMenuItemClicked);
    actions_.disconnect = add(tr("Disconnect"), {}, &MainWindow::on_disconnectMenuItemClicked);
    actions_.edit = add(tr("Edit"), {QKeySequence(tr("Ctrl+I"))}, &MainWindow::on_editMenuItemClicked);
    actions_.remove = add(tr("Delete"), {QKeySequence(Qt::Key_Backspace)}, &MainWindow::on_deleteMenuItemClicked);
    actions_.askToShare = add(tr("Ask to Share Screen"), {QKeySequence(tr("Ctrl+S"))},
                              &MainWindow::on_askToShareScreenMenuItemClicked);
    actions_.createShortcut = add(tr("Create Shortcut..."), {}, &MainWindow::on_connectOnLoginMenuItemClicked);
    actions_.duplicate = add(tr("Duplicate"), {}, [this] { DuplicateSelectedContacts(); });
}

void MainWindow::CreateHeaderColumnActions() {
    if (!columnActions_.empty()) return;
    const QStringList titles = ComputerListModel::ColumnTitles();
    // This is the order in the menu, not in the table. Column 6 gets no entry, so the menu offers
    // no way to show or hide it.
    for (int column : {0, 2, 4, 3, 1, 5, 7}) {
        auto* action = new QAction(titles[column], this);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, column] { on_tableViewHeaderMenuItemClicked(column); });
        columnActions_.push_back({action, column});
    }
}

void MainWindow::CreateIconSizeSlider() {
    if (iconSizeSlider_) return;
    iconSizeSlider_ = new QSlider(Qt::Horizontal, this);
    iconSizeSlider_->setObjectName("iconResizeSlider");
    iconSizeSlider_->setTracking(true);
    iconSizeSlider_->setMinimum(40);
    // The minimum is set before, so the slider clamps the stored value: 10 becomes 40, and 200
    // becomes 99, QSlider's default maximum.
    iconSizeSlider_->setValue(static_cast<int>(preferences_.GetDword(kIconResizeSlider, kDefaultSliderValue)));
    iconSizeSlider_->setToolTip(tr("Drag to change icon size"));
    iconSizeSlider_->resize(600, 1);
    iconSizeSlider_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    connect(iconSizeSlider_, &QSlider::valueChanged, this, &MainWindow::on_iconResizeSliderValueChanged);
    ui_->statusBar->addPermanentWidget(iconSizeSlider_);
    const int page = ui_->mainStackedWidget->currentIndex();
    iconSizeSlider_->setVisible(
        view_mode::IsSliderShown(static_cast<int>(preferences_.GetServerListViewMode()), page));
}

int MainWindow::SignInState() const { return account_->State(); }

void MainWindow::ReapplyViewMode() { on_switchView_triggered(static_cast<int>(preferences_.GetServerListViewMode())); }

void MainWindow::OnWrapperStateChanged(ConnectWrapper*, ConnectWrapperState) { UpdateSignInUi(); }

// Both switches the view and refreshes it: ReapplyViewMode passes the current mode again whenever
// the list or the account changes. The page follows from the mode, from whether there are
// computers and from the sign-in state.
void MainWindow::on_switchView_triggered(int mode) {
    const int page = view_mode::PageFor(mode, !computers_.GetAllServerContacts().empty(), SignInState());
    ui_->mainStackedWidget->setCurrentIndex(page);
    ui_->actionViewAsIcons->setChecked(mode == view_mode::kIcons);
    ui_->actionViewAsList->setChecked(mode == view_mode::kList);
    // The null tests here and below are needed, as the constructor already gets here before the
    // slider and the button exist.
    if (iconSizeSlider_) iconSizeSlider_->setVisible(view_mode::IsSliderShown(mode, page));
    // Stored before the button is updated, because UpdateSwitchViewButton reads the mode back from
    // the preferences.
    preferences_.SetDword(kServerListViewMode, static_cast<uint32_t>(mode));
    if (switchViewButton_) UpdateSwitchViewButton();
}

void MainWindow::on_switchViewToolbar_triggered() {
    // Any stored mode other than icons leads back to icons.
    on_switchView_triggered(preferences_.GetServerListViewMode() == view_mode::kIcons ? view_mode::kList
                                                                                      : view_mode::kIcons);
}

void MainWindow::on_actionViewAsList_triggered() { on_switchView_triggered(view_mode::kList); }

void MainWindow::on_actionViewAsIcons_triggered() { on_switchView_triggered(view_mode::kIcons); }

void MainWindow::on_iconResizeSliderValueChanged(int value) {
    preferences_.SetDword(kIconResizeSlider, static_cast<uint32_t>(value));
    const QSize tile = view_mode::TileSize(value);
    // The rows get the picture's size plus room for the caption, while the view gets the picture's
    // size alone; both must change together or tiles and cells no longer fit.
    rows_->SetTileSizeHint(tile + tileCaptionAllowance_);
    ui_->serverListIconView->setIconSize(tile);
}

void MainWindow::on_searchField_textChanged(const QString& text) {
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Matched as plain text, so a dot or a bracket in a name needs no escaping. An empty field
    // shows all rows again.
    proxy_->setFilterFixedString(text);
}

void MainWindow::on_actionToggle_Statusbar_triggered() {
    // Taken from the preference and not from the widget, which also reads as hidden while the
    // whole window is.
    const bool shown = !preferences_.ShouldShowStatusBar();
    preferences_.SetShouldShowStatusBar(shown);
    ui_->statusBar->setVisible(shown);
}

void MainWindow::on_menuView_aboutToShow() {
    ui_->actionToggle_Statusbar->setText(preferences_.ShouldShowStatusBar() ? tr("Hide Statusbar")
                                                                            : tr("Show Statusbar"));
}

void MainWindow::on_actionAdd_NewComputer_triggered() { addComputerDialog_->show(); }

void MainWindow::on_actionAbout_Vopa_Desktop_triggered() { aboutDialog_->show(); }

void MainWindow::CheckForUpdates(bool silent) { updates_->Check(silent); }

void MainWindow::on_actionCheck_For_Updates_triggered() { CheckForUpdates(false); }

void MainWindow::on_actionSettings_triggered() { ShowSettingsPage(GeneralSettingsWindow::kGeneralPage); }

// The window is built on first use and then kept, so its signals are connected once.
void MainWindow::ShowSettingsPage(int page) {
    if (!settingsWindow_) {
        // The shortcut texts are those of a display window's own menus.
        auto shortcutTexts = [](const std::shared_ptr<LogComponent>& log) {
            // This window is not shown; it is built to read the texts of its menus and ends with
            // the lambda.
            const RDWindowQt window(log, new SoftwareRenderer(log));
            return CollectMenuShortcutTexts(*window.menuBar());
        };
        settingsWindow_ = std::make_unique<GeneralSettingsWindow>(log_, InputProfileHelper::Instance(),
                                                                  preferences_, shortcutTexts);
        connect(settingsWindow_.get(), &GeneralSettingsWindow::ProxySettingUpdated, this,
                &MainWindow::ApplyProxySetting);
        connect(settingsWindow_.get(), &GeneralSettingsWindow::CheckForUpdatesRequested, this,
                &MainWindow::CheckForUpdates);
    }
    settingsWindow_->ShowPage(static_cast<GeneralSettingsWindow::Page>(page));
    settingsWindow_->show();
    // The settings may already be open behind other windows, where show alone would change
    // nothing.
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void MainWindow::on_SilentUpdateCheck() { CheckForUpdates(true); }

void MainWindow::on_actionDiagnosticLogs_triggered() {
    RtcStatsCollector::Instance().DumpToLog();
    // The statistics are in the log file before it is archived.
    LogDispatcher::Flush();
    std::string folder;
    if (!CreateLogBundle(LogDirectory().toStdString(), folder)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void MainWindow::OpenUrl(const std::string& address) {
    const QUrl url(QString::fromStdString(address));
    if (!QDesktopServices::openUrl(url)) {
        VOPA_LOG_ERROR(log_, "Failed top open url {} in default browser", url.toString().toStdString());
    }
}

void MainWindow::on_actionFeature_Requests_triggered() {
    OpenUrl(std::string(kProductWebSite) + "/redir/featurereq/vdwin");
}

void MainWindow::on_actionVopa_Desktop_Help_triggered() { OpenUrl(std::string(kProductWebSite) + "/help?source=vdvwin"); }

void MainWindow::on_actionReport_an_issue_triggered() {
    OpenUrl(std::string(kProductWebSite) + "/redir/newissue?source=vdvwin");
}

void MainWindow::on_userViewDashboardRequested() { OpenUrl(std::string(kProductWebSite) + "/redir/dashboard"); }

void MainWindow::on_actionShow_What_s_New_triggered() {
    QDesktopServices::openUrl(
        QUrl(QString("%1/redir/new/win?version=%2").arg(kProductWebSite).arg(kClientVersionNumber)));
}

void MainWindow::on_action_vopadesktop_on_Twitter_triggered() { OpenUrl(kProductTwitterPage); }

void MainWindow::on_actionShowCorranConnectionStats_triggered() {
    // Any level other than 0 turns to 0, so a level of 2 is switched off and comes back as 1.
    preferences_.SetStatsDisplayLevel(preferences_.GetStatsDisplayLevel() == 0 ? 1 : 0);
    ui_->actionShowCorranConnectionStats->setChecked(preferences_.GetStatsDisplayLevel() != 0);
}


void MainWindow::on_actionExit_triggered() {
    for (const auto& contact : computers_.GetAllServerContacts()) DisconnectContact(contact);
    // Set before close, since closeEvent would otherwise hide the window while a connection still
    // counts as live.
    exiting_ = true;
    close();
}

void MainWindow::UnhideAndBringToFront() {
    // Clears the minimized flag alone, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::on_serverListIconView_doubleClicked(const QModelIndex& index) { OpenContactAt(index); }

void MainWindow::on_serverListTableView_doubleClicked(const QModelIndex& index) { OpenContactAt(index); }

void MainWindow::on_listItem_Clicked(const QModelIndex& index) { OpenContactAt(index); }

void MainWindow::OpenContactAt(const QModelIndex& index) {
    const auto contact = ContactAtIndex(index);
    // Covers an invalid index and a row whose computer is no longer in the list.
    if (!contact) return;
    VOPA_LOG_DEBUG(log_, "Server {} double clicked", contact->GetDisplayName());
    ConnectToContact(contact);
}

void MainWindow::on_connectMenuItemClicked() {
    // SelectedContacts returns its own list of shared pointers, so the loop holds even if
    // connecting changes the rows or the selection.
    for (const auto& contact : SelectedContacts()) ConnectToContact(contact);
}

// Carries out what LaunchDecision answers; the rules and their order are there, not here.
void MainWindow::ConnectToContact(const std::shared_ptr<ServerContact>& contact) {
    switch (launchDecision_->Decide(contact, SignInState())) {
        case LaunchDecision::Open::kShowVncNotice:
            ShowVncNotSupported();
            break;
        case LaunchDecision::Open::kSignIn:
            StartSignIn();
            break;
        case LaunchDecision::Open::kRaiseRdpClient:
            // A running client is brought to the front by the same call that would start one.
            rdpClients_->LaunchContact(contact);
            break;
        case LaunchDecision::Open::kRaiseSessionWindows:
            sessions_->RaiseSessionWindows(*contact);
            break;
        case LaunchDecision::Open::kNothing:
            break;
        case LaunchDecision::Open::kConfirmAndLaunch:
            ConfirmAndLaunchContact(contact);
            break;
    }
}

void MainWindow::ConfirmAndLaunchContact(const std::shared_ptr<ServerContact>& contact) {
    // The count is fetched rather than asking NeedsConfirmation, because the question states it.
    // The limit of two must stay equal to the one there.
    const unsigned machines = launchDecision_->MachinesSharingTheName(*contact);
    if (machines < 2) {
        LaunchContact(contact);
        return;
    }
    // Names, versions and user names come from outside: shown as typed.
    QMessageBox question(QMessageBox::Question, SameNameQuestionTitle(), SameNameQuestionText(machines, *contact),
                         QMessageBox::Yes | QMessageBox::Cancel, this);
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::NoButton);
    if (question.exec() == QMessageBox::Yes) LaunchContact(contact);
}

void MainWindow::LaunchContact(const std::shared_ptr<ServerContact>& contact) { sessions_->LaunchContact(contact); }

void MainWindow::DisconnectContact(const std::shared_ptr<ServerContact>& contact) {
    sessions_->DisconnectContact(contact);
}

void MainWindow::ShowVncNotSupported() {
    if (!vncNotice_) {
        vncNotice_ = new QMessageBox(this);
        vncNotice_->setWindowTitle(tr("VNC is not supported"));
        vncNotice_->setText(tr("Please use Corran to connect to your remote machines.<br /><a href='%1'>More details...</a>")
                                .arg(QStringLiteral("%1/redir/corraninfo").arg(kProductWebSite)));
        vncNotice_->setTextFormat(Qt::RichText);
    }
    // Blocks until the notice is closed; the box is kept and shown again the next time.
    vncNotice_->exec();
}

const std::vector<std::shared_ptr<RDController>>& MainWindow::controllers() const { return sessions_->controllers(); }

// Works out the menu from the present selection and sets the shared actions to match. It runs on
// each change of selection, so that the shortcuts follow too, and the returned plan lets
// ShowComputerMenu list the entries.
ComputerMenuPlan MainWindow::ApplyComputerMenuPlan() {
    const auto selected = SelectedContacts();
    const size_t disconnected = std::count_if(selected.begin(), selected.end(), IsDisconnected);
    // The first selected computer's protocol stands for the whole selection.
    const int32_t protocol = selected.empty() ? protocol_type::kUnknown : GetProtocolType(*selected.front());
    ComputerMenuPlan plan = PlanComputerMenu(selected.size(), disconnected, protocol);
    actions_.edit->setEnabled(plan.editEnabled);
    actions_.edit->setText(plan.editText);
    actions_.askToShare->setEnabled(plan.askToShareEnabled);
    return plan;
}

void MainWindow::ShowComputerMenu(QAbstractItemView* view, const QPoint& position) {
    if (SelectedContacts().empty()) {
        VOPA_LOG_TRACE(log_, "Context menu requested for contacts' list");
        return;
    }
    VOPA_LOG_TRACE(log_, "Context menu requested for contact(s)");
    using Entry = ComputerMenuPlan::Entry;
    const std::map<Entry, QAction*> entries = {
        {Entry::kConnect, actions_.connect},       {Entry::kDisconnect, actions_.disconnect},
        {Entry::kAskToShare, actions_.askToShare}, {Entry::kEdit, actions_.edit},
        {Entry::kDuplicate, actions_.duplicate},   {Entry::kCreateShortcut, actions_.createShortcut},
        {Entry::kDelete, actions_.remove}};
    QMenu menu;
    for (Entry entry : ApplyComputerMenuPlan().entries) {
        if (entry == Entry::kSeparator) {
            menu.addSeparator();
        } else {
            // `at` throws for an entry that has no action, so a new kind of entry must be added to
            // the map above as well.
            menu.addAction(entries.at(entry));
        }
    }
    // The menu is temporary, but the actions belong to the window and stay after it is gone.
    menu.exec(view->mapToGlobal(position));
}

void MainWindow::on_serverListIconView_customContextMenuRequested(const QPoint& position) {
    ShowComputerMenu(ui_->serverListIconView, position);
}

void MainWindow::on_serverListTableView_customContextMenuRequested(const QPoint& position) {
    // A click below the last row opens no menu, even when something is selected; the icon view
    // goes by the selection alone.
    if (!ui_->serverListTableView->indexAt(position).isValid()) return;
    ShowComputerMenu(ui_->serverListTableView, position);
}

void MainWindow::on_serverListTableViewHeader_customContextMenuRequested(const QPoint& position) {
    QHeaderView* header = ui_->serverListTableView->horizontalHeader();
    QMenu menu;
    for (const ColumnAction& entry : columnActions_) {
        // The marks are taken from the header at each opening, so they are also right for columns
        // hidden by a restored state.
        entry.action->setChecked(!header->isSectionHidden(entry.column));
        menu.addAction(entry.action);
    }
    menu.exec(header->mapToGlobal(position));
}

void MainWindow::on_tableViewHeaderMenuItemClicked(int column) {
    QHeaderView* header = ui_->serverListTableView->horizontalHeader();
    if (header->isSectionHidden(column)) {
        header->showSection(column);
    } else {
        header->hideSection(column);
    }
}

void MainWindow::on_disconnectMenuItemClicked() {
    for (const auto& contact : SelectedContacts()) {
        if (!IsDisconnected(contact)) DisconnectContact(contact);
    }
}

void MainWindow::on_askToShareScreenMenuItemClicked() {
    for (const auto& contact : SelectedContacts()) {
        // Set before connecting, so that a launch started by the next line can see it.
        contact->SetBool(contact_keys::kUseInteractiveAuthNonPersisted, true);
        ConnectToContact(contact);
    }
}

// Writes a desktop shortcut for each selected computer into one chosen folder.
void MainWindow::on_connectOnLoginMenuItemClicked() {
    const auto selected = SelectedContacts();
    if (selected.empty()) return;
    QString folder;
    // A chooser that has been set takes the place of the dialog, which lets the rest run without
    // user input.
    if (chooseShortcutFolder_) {
        folder = chooseShortcutFolder_();
    } else {
        QFileDialog dialog;
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() && !dialog.selectedFiles().isEmpty()) folder = dialog.selectedFiles().first();
    }
    // Empty when the dialog was cancelled.
    if (folder.isEmpty()) return;
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    for (const auto& contact : selected) {
        const std::string name = contact->GetDisplayName();
        if (WriteDesktopShortcut(folder.toStdString(), name, program, contact->GetFilePath()) ==
            ShortcutResult::kExists) {
            VOPA_LOG_WARN(log_, "A shortcut for {} is there already, left as it is", name);
        }
    }
}

void MainWindow::on_deleteMenuItemClicked() {
    // Taken once, before the question: what gets deleted is what was selected then, even if the
    // selection changes while the box is open.
    const auto selected = SelectedContacts();
    if (selected.empty()) return;
    QMessageBox question;
    question.setIcon(QMessageBox::Warning);
    QPushButton* remove = question.addButton(tr("Delete"), QMessageBox::YesRole);
    question.addButton(QMessageBox::Cancel);
    question.setDefaultButton(remove);
    question.setEscapeButton(QMessageBox::Cancel);
    // The names come from outside: shown as typed.
    question.setTextFormat(Qt::PlainText);
    if (selected.size() == 1) {
        const QString name = QString::fromStdString(selected.front()->GetDisplayName());
        question.setWindowTitle(name);
        // All three values go in with a single arg call, so a computer named "%3" shows as it is;
        // chained calls would put the next value into the name.
        question.setText(QStringLiteral("%1 %2 %3").arg(tr("Are you sure you want to remove"), name, "?"));
        question.setInformativeText(tr("This will delete the remote connection and its settings from your computer."));
    } else {
        question.setWindowTitle(tr("Multiple Computers"));
        question.setText(tr("Are you sure you want to remove the selected remote connections?"));
        question.setInformativeText(tr("This will delete the remote connections and their settings from your computer."));
    }
    question.exec();
    // The Delete button was added with a text of its own, so the clicked button is compared
    // instead of the number exec returns.
    if (question.clickedButton() != remove) return;
    for (const auto& contact : selected) computers_.RemoveContact(contact->GetUniqueId());
}

// Opens the settings for the selected computers without a session; those with one are left out,
// and nothing opens if none remain.
void MainWindow::on_editMenuItemClicked() {
    ServerContacts disconnected;
    for (const auto& contact : SelectedContacts()) {
        if (IsDisconnected(contact)) disconnected.push_back(contact);
    }
    if (disconnected.empty()) return;
    if (!serverSettings_) {
        serverSettings_ = std::make_unique<ServerSettingsWindow>(InputProfileHelper::Instance(), preferences_, nullptr);
        // The main window stays usable beside it.
        serverSettings_->setModal(false);
        connect(serverSettings_.get(), &ServerSettingsWindow::EditPorfileButtonClicked, this, [this] {
            serverSettings_->close();
            // The settings page opens a quarter of a second after this window was told to close.
            // With `this` as context, the call is dropped if the main window goes first.
            QTimer::singleShot(250, this, [this] { ShowSettingsPage(GeneralSettingsWindow::kKeyboardAndMousePage); });
        });
    }
    // The window is reused, so the new computers must be set before the fields are loaded from
    // them.
    serverSettings_->SetContacts(std::move(disconnected));
    serverSettings_->LoadFromContacts();
    serverSettings_->show();
}

void MainWindow::DuplicateSelectedContacts() {
    for (const auto& contact : SelectedContacts()) {
        const std::shared_ptr<SerializableContact> copy = DuplicateContact(*contact);
        if (!copy) continue;
        // Each copy joins the list before the next one is named, so copies made in one go are
        // checked against each other as well.
        copy->SetDisplayName(MakeUniqueDisplayName(computers_.index(), copy->GetDisplayName()));
        computers_.AddContact(copy);
        // Asked for once the copy has its final name and is in the list.
        copy->SaveRequested();
    }
}

bool MainWindow::HasLiveConnection() const {
    for (const auto& contact : computers_.GetAllServerContacts()) {
        // The opposite of IsDisconnected: a computer with no status at all counts as live here
        // too.
        if (contact->GetInt(contact_keys::kServerConnectionStatusNonPersisted) != 0) return true;
    }
    return false;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    const QRect bar = menuBar()->geometry();
    // The menu bar has its real size only once the window is shown. QRect's bottom is the last row
    // inside, hence the 1: rows 0 to 21 make a height of 22.
    MenuBarHeightHint::Set(bar.bottom() - bar.top() + 1);
}

// With a live connection, closing merely hides the window and the sessions go on; the wake handler
// shows it again. Exit sets `exiting_` to get past this.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!exiting_ && HasLiveConnection()) {
        event->ignore();
        hide();
        return;
    }
    // Written on a real close, not on a hide. The constructor and SetUpTableHeader read these
    // three back.
    windowState_.Write(WindowStateStore::kGeometry, saveGeometry());
    windowState_.Write(WindowStateStore::kState, saveState(0));
    windowState_.Write(WindowStateStore::kHeader, ui_->serverListTableView->horizontalHeader()->saveState());
    event->accept();
}

QAbstractItemView* MainWindow::CurrentView() const {
    if (preferences_.GetServerListViewMode() == view_mode::kList) return ui_->serverListTableView;
    return ui_->serverListIconView;
}

// Called before the rows change. Calls may nest, and only the outermost one records: depth 0
// stores the row, depth 1 and above just count. Each call needs its RestoreSelection, or the
// counter stays up and later selections are lost.
void MainWindow::RememberSelection() {
    if (rowChangeDepth_++ > 0) return;
    // The view has no selection model until the constructor has set its model, and the first
    // computers load before that.
    const QModelIndexList selected = CurrentView()->selectionModel()
                                         ? CurrentView()->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    // A position is kept, not a computer: when row 3 is removed, the computer that moves up into
    // row 3 is selected afterwards.
    selectedProxyRow_ = selected.isEmpty() ? -1 : selected.first().row();
}

void MainWindow::RestoreSelection() {
    // The counter goes down first, whatever the other tests say. The row is set again when the
    // outermost change ends, if one was stored and the proxy exists.
    if (--rowChangeDepth_ > 0 || selectedProxyRow_ < 0 || !proxy_) return;
    SelectRow(proxy_->index(selectedProxyRow_, 0));
    selectedProxyRow_ = -1;
}

void MainWindow::SelectRow(const QModelIndex& proxyIndex) {
    // The stored row may be past the end after a removal; then nothing is selected.
    if (!proxyIndex.isValid()) return;
    QAbstractItemView* view = CurrentView();
    const QItemSelection row(proxyIndex, proxy_->index(proxyIndex.row(), proxy_->columnCount() - 1));
    view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the current item as well, so the arrow keys go on from the selected row.
    view->selectionModel()->setCurrentIndex(proxyIndex, QItemSelectionModel::Current | QItemSelectionModel::Rows);
}

std::vector<std::shared_ptr<ServerContact>> MainWindow::SelectedContacts() const {
    QModelIndexList indexes = ui_->serverListIconView->selectionModel()->selectedIndexes();
    if (preferences_.GetServerListViewMode() == view_mode::kList) {
        indexes += ui_->serverListTableView->selectionModel()->selectedIndexes();
    }
    std::vector<std::shared_ptr<ServerContact>> contacts;
    for (const QModelIndex& index : indexes) {
        // A selected table row yields one index for each selected column; counting column 0 alone
        // gives one computer per row.
        if (index.column() != 0) continue;
        if (auto contact = ContactAtIndex(index)) contacts.push_back(std::move(contact));
    }
    return contacts;
}

std::shared_ptr<ServerContact> MainWindow::ContactAtIndex(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    // The id travels with the item's data, so this works for indexes of the proxy however it is
    // sorted or filtered.
    return computers_.GetServerContact(index.data(ComputerListRules::kUniqueIdRole).toString().toStdString());
}

std::shared_ptr<RDController> MainWindow::FindSessionController(const SerializableContact& contact) const {
    return sessions_->FindSessionController(contact);
}

// Runs for every tile painted. An empty frame, for an unknown computer or one without a session,
// makes the delegate draw the ordinary tile.
BitmapBuffer MainWindow::FrameAtIndex(const QModelIndex& index) const {
    const auto contact = ContactAtIndex(index);
    if (!contact) return BitmapBuffer();
    const auto controller = FindSessionController(*contact);
    return controller ? controller->lastFrame() : BitmapBuffer();
}

}  // namespace vopa
