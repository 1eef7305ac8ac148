#pragma once

#include <rtc_base/third_party/sigslot/sigslot.h>

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "connect/connect_interface.h"

namespace Ui {
class oauthlogin;
}

namespace vopa {

class LogComponent;
class WaitingSpinnerWidget;

// Browser sign-in: waits until the client is signed on to the Connect
// service, then shows a link to the account web app's sign-in page carrying
// the device id and a one-time state. The service reports the finished
// sign-in over the Connect stream; only a completion carrying the open state
// is accepted, and it is accepted once.
class OAuthlogin : public QDialog, public sigslot::has_slots<sigslot::multi_threaded_local> {
    Q_OBJECT

public:
    using IdProvider = std::function<std::string()>;

    explicit OAuthlogin(QWidget* parent = nullptr);
    ~OAuthlogin() override;

    // 1 asks for a viewer sign-in, 0 for a device one.
    void SetViewerScope(int scope) { viewerScope_ = scope; }
    // Polls this client's sign-on state and takes its completions; replaces
    // (and stops listening to) the one set before.
    void SetConnectInterface(ConnectInterface* connectInterface);
    // The id the link carries; set before the first StartSignIn.
    void SetIdProvider(IdProvider idProvider) { idProvider_ = std::move(idProvider); }

    // Shows the dialog on its connecting page; the link replaces it once the
    // client is signed on and an id is known.
    void StartSignIn();

    // The last accepted completion; read it when OAuthTokenAvailable fires.
    const ConnectInterface::AuthCompletedInfo& authInfo() const { return authInfo_; }
    // The state of the open request; empty when none is open.
    const std::string& nonce() const { return nonce_; }

Q_SIGNALS:
    void OAuthTokenAvailable();

public Q_SLOTS:
    // Opens the browser at the invitation link of `code`.
    void OnConnectCodeReceived(std::string code);
    void on_cancelButton_clicked();
    // Any thread; handled on the dialog's.
    void OnAuthCompleted(const ConnectInterface::AuthCompletedInfo& info);
    void CheckSorvelIdAndShowLoginMessage();

private:
    std::string NewNonce() const;
    void StopWaiting();

    std::unique_ptr<Ui::oauthlogin> ui_;
    WaitingSpinnerWidget* spinner_ = nullptr;  // made on first use
    QTimer pollTimer_;
    IdProvider idProvider_;
    std::string nonce_;
    ConnectInterface::AuthCompletedInfo authInfo_;
    ConnectInterface* connectInterface_ = nullptr;
    int viewerScope_ = 1;
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa

Q_DECLARE_METATYPE(vopa::ConnectInterface::AuthCompletedInfo)
