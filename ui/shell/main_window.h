#pragma once

#include <QMainWindow>
#include <QModelIndex>
#include <QSize>

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "connect/connect_callbacks_qt.h"
#include "connect/wrapper/connect_wrapper.h"
#include "contacts/server_contact_list.h"
#include "rtc_base/proxy_info.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "ui/shell/computer_icon.h"
#include "ui/shell/computer_menu_plan.h"
#include "ui/shell/contact_list_view_item_delegate.h"
#include "ui/shell/rdp_client_launcher.h"
#include "ui/shell/window_state_store.h"

class QAbstractItemView;
class QAction;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSlider;
class QSortFilterProxyModel;
class QStandardItemModel;
class Ui_MainWindow;

namespace vopa {

namespace platform {
class SingleInstance;
}

class AboutDialog;
class AccountSignIn;
class AddNewComputerDialog;
class ComputerListModel;
class LaunchDecision;
class OpenRequestHandler;
class OpenRequestListener;
class GeneralSettingsWindow;
class OAuthlogin;
class Preferences;
class RDController;
class RdpClientLauncher;
class RepaintDebouncer;
class ServerContact;
class ServerSettingsWindow;
class SessionLauncher;
class SignInUi;
class UpdateChecker;
class WakeReconnect;

// The client's main window: the computer list as tiles or as a table over
// one model, the menus and tool bar, and the long-lived objects of the
// shell. Closing hides it while a session is live; Exit closes it for good.
class MainWindow : public QMainWindow, public sigslot::has_slots<sigslot::single_threaded> {
    Q_OBJECT

public:
    // RDP computers open in `rdp`; null takes the system's Remote Desktop client.
    explicit MainWindow(std::unique_ptr<RdpClientLauncher> rdp = nullptr);
    ~MainWindow() override;

    // Called once at start: true when another instance runs and has been
    // woken and given this start's argument (the caller then ends); false
    // when this is the first instance, which then listens for later starts,
    // signs on, checks for updates and opens its own argument.
    bool ForwardToRunningInstance();
    // Makes "vopa" links start this program and takes later starts' requests.
    void StartOpenListener();
    // Opens what a start's argument names: a "vopa" link or a computer file.
    void OnOpenRequest(const std::string& text);

    // 0 signed in, 1 signed out, 2 signing in.
    int SignInState() const;
    // The status button and the File menu's sign-in entry follow the state,
    // and so does the page shown without computers.
    void UpdateSignInUi();
    // The browser sign-in dialog, not modal.
    void StartSignIn();

    std::vector<std::shared_ptr<ServerContact>> SelectedContacts() const;
    // The record of a cell of either view, or null.
    std::shared_ptr<ServerContact> ContactAtIndex(const QModelIndex& index) const;
    // The first live session controller of this very record.
    std::shared_ptr<RDController> FindSessionController(const SerializableContact& contact) const;
    // The last frame of the computer at a cell of the icon view, sharing the
    // session's storage; empty without a session.
    BitmapBuffer FrameAtIndex(const QModelIndex& index) const;

    ServerContactList& computers() { return computers_; }
    ConnectWrapper& connectWrapper() { return wrapper_; }

    // Starts the updater program: silent at start and every six hours, asking
    // the user from the menu and the settings.
    void CheckForUpdates(bool silent);
    // The proxy preferences as libwebrtc takes them. Type 1 (no proxy) comes
    // with detection on, like automatic: libwebrtc reads no such flag.
    rtc::ProxyInfo BuildProxySettings() const;
    // In the default browser; a failure is only logged.
    void OpenUrl(const std::string& address);
    // Opening a computer: a notice for VNC, the sign-in while signed out, the
    // running session brought to the front, else a launch, confirmed first
    // when several machines share the computer's name.
    void ConnectToContact(const std::shared_ptr<ServerContact>& contact);
    void ConfirmAndLaunchContact(const std::shared_ptr<ServerContact>& contact);
    void LaunchContact(const std::shared_ptr<ServerContact>& contact);
    // Closes the windows of the computer's live session, or ends its RDP client.
    void DisconnectContact(const std::shared_ptr<ServerContact>& contact);
    void ShowVncNotSupported();

    // The folder shortcuts go to; by default the user picks it in a dialog
    // (an empty answer stops).
    void SetShortcutFolderChooser(std::function<QString()> choose) { chooseShortcutFolder_ = std::move(choose); }

    // The live session controllers (not RDP), in launch order.
    const std::vector<std::shared_ptr<RDController>>& controllers() const;
    // Raised for every frame of a session; repaints the tiles once a second.
    signals::signal<void()> SessionFrameArrived;

public Q_SLOTS:
    // The sign-in dialog's account replaces the stored one.
    void AuthTokenAvailable();
    void on_menuFile_aboutToShow();
    void on_actionSign_In_triggered();
    void on_signInLabel_linkActivated(const QString& link);
    void on_userSignOutRequested();
    void UnhideAndBringToFront();
    void on_serverListIconView_doubleClicked(const QModelIndex& index);
    void on_serverListTableView_doubleClicked(const QModelIndex& index);
    void on_listItem_Clicked(const QModelIndex& index);
    void on_connectMenuItemClicked();
    void on_serverListIconView_customContextMenuRequested(const QPoint& position);
    void on_serverListTableView_customContextMenuRequested(const QPoint& position);
    void on_serverListTableViewHeader_customContextMenuRequested(const QPoint& position);
    void on_tableViewHeaderMenuItemClicked(int column);
    void on_disconnectMenuItemClicked();
    void on_askToShareScreenMenuItemClicked();
    // Writes a desktop entry opening each selected computer into a chosen folder.
    void on_connectOnLoginMenuItemClicked();
    void on_deleteMenuItemClicked();
    void on_editMenuItemClicked();
    void on_actionAdd_NewComputer_triggered();
    void on_actionExit_triggered();
    void on_actionToggle_Statusbar_triggered();
    void on_menuView_aboutToShow();
    void on_actionViewAsList_triggered();
    void on_actionViewAsIcons_triggered();
    void on_switchView_triggered(int mode);
    void on_switchViewToolbar_triggered();
    void on_actionAbout_Vopa_Desktop_triggered();
    void on_actionCheck_For_Updates_triggered();
    // The one settings window of the process, made at its first opening and
    // shown without modality at its General page.
    void on_actionSettings_triggered();
    void on_SilentUpdateCheck();
    // The log folder with the connections' statistics, zipped into a new
    // owner-only folder that opens in the file browser. Never uploaded: it
    // holds the crash dumps, whose memory is not anonymised.
    void on_actionDiagnosticLogs_triggered();
    // The proxy preferences to the Connect client and the peer-connection
    // server, then a new sign-on through them.
    void ApplyProxySetting();
    void on_actionFeature_Requests_triggered();
    void on_actionVopa_Desktop_Help_triggered();
    void on_actionReport_an_issue_triggered();
    void on_userViewDashboardRequested();
    void on_actionShow_What_s_New_triggered();
    void on_action_vopadesktop_on_Twitter_triggered();
    void on_actionShowCorranConnectionStats_triggered();
    void on_iconResizeSliderValueChanged(int value);
    void on_searchField_textChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolbar();
    void UpdateSwitchViewButton();
    void CreateComputerActions();
    void CreateHeaderColumnActions();
    void CreateIconSizeSlider();
    void SetUpTableHeader();
    void SetUpConnect();
    void SetUpSignIn();
    void ApplyProxyPreferences();
    void ReapplyViewMode();
    void OnWrapperStateChanged(ConnectWrapper* wrapper, ConnectWrapperState state);
    void OpenContactAt(const QModelIndex& index);
    // Enables the shared actions and names the edit entry for the selection;
    // returns the menu it stands for.
    ComputerMenuPlan ApplyComputerMenuPlan();
    void ShowComputerMenu(QAbstractItemView* view, const QPoint& position);
    void DuplicateSelectedContacts();
    void ShowSettingsPage(int page);
    QAbstractItemView* CurrentView() const;
    void RememberSelection();
    void RestoreSelection();
    void SelectRow(const QModelIndex& proxyIndex);
    bool HasLiveConnection() const;

    const std::shared_ptr<LogComponent> log_;
    Preferences& preferences_;
    std::unique_ptr<Ui_MainWindow> ui_;
    ConnectWrapper wrapper_;
    ServerContactList computers_;
    ConnectCallbacksQt callbacks_;
    std::unique_ptr<QStandardItemModel> model_;
    ContactListViewItemDelegate delegate_;
    bool exiting_ = false;
    std::unique_ptr<AboutDialog> aboutDialog_;
    AddNewComputerDialog* addComputerDialog_ = nullptr;
    SignalConnections connections_;
    const QSize baseTileSize_{150, 100};
    const QSize tileCaptionAllowance_{0, 20};
    WindowStateStore windowState_;
    std::unique_ptr<platform::SingleInstance> instance_;
    std::unique_ptr<OpenRequestHandler> openRequests_;
    std::unique_ptr<OpenRequestListener> openListener_;

    // The actions on the selected computers, shared by both context menus.
    struct ComputerActions {
        QAction* connect = nullptr;
        QAction* disconnect = nullptr;
        QAction* edit = nullptr;
        QAction* remove = nullptr;
        QAction* askToShare = nullptr;
        QAction* createShortcut = nullptr;
        QAction* duplicate = nullptr;
    } actions_;
    struct ColumnAction {
        QAction* action;
        int column;
    };
    // In the column chooser's order.
    std::vector<ColumnAction> columnActions_;
    std::unique_ptr<ServerSettingsWindow> serverSettings_;
    std::function<QString()> chooseShortcutFolder_;
    QPushButton* switchViewButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QSlider* iconSizeSlider_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    StatusPixmaps statusPixmaps_;
    std::unique_ptr<ComputerListModel> rows_;
    std::unique_ptr<RepaintDebouncer> tileRepaint_;
    std::unique_ptr<WakeReconnect> wakeReconnect_;
    std::unique_ptr<UpdateChecker> updates_;
    std::unique_ptr<GeneralSettingsWindow> settingsWindow_;
    std::unique_ptr<AccountSignIn> account_;
    OAuthlogin* signInDialog_ = nullptr;
    SignInUi* signInUi_ = nullptr;
    std::unique_ptr<RdpClientLauncher> rdpClients_;
    std::unique_ptr<SessionLauncher> sessions_;
    std::unique_ptr<LaunchDecision> launchDecision_;
    QMessageBox* vncNotice_ = nullptr;
    // The proxy row of the first selected cell while rows change; -1 for none.
    int selectedProxyRow_ = -1;
    int rowChangeDepth_ = 0;
};

}  // namespace vopa
