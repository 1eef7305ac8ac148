/*
 * Runs the browser sign-in as a poll followed by a handshake on a random state. StartSignIn shows
 * the connecting page and starts the timer; CheckSorvelIdAndShowLoginMessage stops it once the
 * client is signed on and has an id, stores a new nonce_ and puts it in the link. OnAuthCompleted
 * then compares the returned state with nonce_, the value that ties a completion to a request. An
 * invitation code skips the wait: it replaces nonce_ and opens the browser directly.
 */
#include "connect/signin/oauth_login.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include "base/logging/log.h"
#include "base/qt/bring_process_window_to_front.h"
#include "base/strings/hex.h"
#include "base/system/random_bytes.h"
#include "connect/service_endpoints.h"
#include "connect/signin/url_handler.h"
#include "connect/signin/ui_oauthlogin.h"
#include "ui/widgets/waiting_spinner_widget.h"

namespace vopa {
namespace {

constexpr int kPollIntervalMs = 1000;
constexpr unsigned kNonceBytes = 20;
constexpr int kConnectingPage = 1;
constexpr int kSignInPage = 0;

// The dialog's form and its code share one translation context.
QString Translate(const char* text) { return QCoreApplication::translate("oauthlogin", text); }

void SetPointSize(QWidget* widget, int points) {
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}

}  // namespace

OAuthlogin::OAuthlogin(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::oauthlogin>()), log_(Logger::Instance()->GetComponent("ui_ouath")) {
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A queued call copies its arguments, so Qt must know this type by the same name Q_ARG gives
    // it in OnAuthCompleted.
    qRegisterMetaType<ConnectInterface::AuthCompletedInfo>("ConnectInterface::AuthCompletedInfo");
    pollTimer_.setInterval(kPollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &OAuthlogin::CheckSorvelIdAndShowLoginMessage);
    connect(&UrlHandler::Instance(), &UrlHandler::connectCodeReceived, this, &OAuthlogin::OnConnectCodeReceived);
}

OAuthlogin::~OAuthlogin() = default;

void OAuthlogin::SetConnectInterface(ConnectInterface* connectInterface) {
    // Null detaches the dialog, and each poll then returns early. The interface set before must
    // still be alive here.
    if (connectInterface_) connectInterface_->SignalAuthCompleted.disconnect(this);
    connectInterface_ = connectInterface;
    if (connectInterface_) connectInterface_->SignalAuthCompleted.connect(this, &OAuthlogin::OnAuthCompleted);
}

void OAuthlogin::StartSignIn() {
    for (QWidget* widget : {static_cast<QWidget*>(ui_->signInLink), static_cast<QWidget*>(ui_->signInInfo),
                            static_cast<QWidget*>(ui_->cancelButton), static_cast<QWidget*>(ui_->connectingLabel)}) {
        SetPointSize(widget, 10);
    }
    if (!spinner_) {
        spinner_ = new WaitingSpinnerWidget(ui_->spinnerConnecting, true);
        spinner_->SetLineColor(Qt::black);
        spinner_->SetInnerRadius(2);
        spinner_->SetLineCount(15);
    }
    spinner_->start();
    ui_->contentStackedWidget->setCurrentIndex(kConnectingPage);
    pollTimer_.start(kPollIntervalMs);
    // Checks now rather than after the first second; if all is ready, the link page is already set
    // when show() runs.
    CheckSorvelIdAndShowLoginMessage();
    show();
}

void OAuthlogin::CheckSorvelIdAndShowLoginMessage() {
    // Returns with the timer still running and nonce_ unchanged, so the next tick tries again.
    if (!connectInterface_ || !connectInterface_->IsSignedOn() || !idProvider_ || idProvider_().empty()) return;
    pollTimer_.stop();
    nonce_ = NewNonce();
    const std::string link =
        BuildSignInUrl(ProcessServiceEndpoints(), viewerScope_ == 1, idProvider_(), nonce_);
    // The two-argument arg() fills both places in one pass; chained calls would take a percent
    // escape in the link, such as %2F, for a place marker.
    ui_->signInLink->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(QString::fromStdString(link).toHtmlEscaped(),
                                      Translate("Click here to sign in via your web browser...")));
    ui_->signInLink->setTextFormat(Qt::RichText);
    ui_->signInLink->setTextInteractionFlags(Qt::TextBrowserInteraction);
    ui_->signInLink->setOpenExternalLinks(true);
    setWindowTitle(viewerScope_ == 1 ? Translate("Sign into Vopa Desktop") : Translate("Add a user"));
    ui_->contentStackedWidget->setCurrentIndex(kSignInPage);
}

void OAuthlogin::OnAuthCompleted(const ConnectInterface::AuthCompletedInfo& info) {
    // The signal runs its slot on the emitting thread; posting the call again keeps nonce_ and the
    // widgets on the dialog's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "OnAuthCompleted", Qt::QueuedConnection,
                                  Q_ARG(ConnectInterface::AuthCompletedInfo, info));
        return;
    }
    // nonce_ is empty while no request is open, so without the first test an empty state would
    // match it.
    if (info.state.empty() || info.state != nonce_) {
        VOPA_LOG_ERROR(log_, "Bad nonce sent to auth info");
        return;
    }
    VOPA_LOG_INFO(log_, "Got token for {}", info.account.email);
    // Cleared before the signal so that a repeat is refused, and authInfo_ is set before it
    // because listeners read it there.
    nonce_.clear();
    authInfo_ = info;
    Q_EMIT OAuthTokenAvailable();
    BringProcessWindowToFront();
    StopWaiting();
}

void OAuthlogin::OnConnectCodeReceived(std::string code) {
    nonce_ = NewNonce();
    const std::string id = idProvider_ ? idProvider_() : std::string();
    const std::string link = BuildInviteSignInUrl(ProcessServiceEndpoints(), viewerScope_ == 1, id, nonce_, code);
    QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
}

void OAuthlogin::on_cancelButton_clicked() { StopWaiting(); }

std::string OAuthlogin::NewNonce() const { return HexEncode(RandomBytes(kNonceBytes), LetterCase::Lower); }

// Leaves nonce_ alone, so a cancelled request can still complete. An invitation can complete with
// the dialog never shown, hence the visibility test.
void OAuthlogin::StopWaiting() {
    pollTimer_.stop();
    if (spinner_) spinner_->stop();
    if (isVisible()) close();
}

}  // namespace vopa
