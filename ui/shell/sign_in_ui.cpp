#include "ui/shell/sign_in_ui.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

#include "ui/shell/account_sign_in.h"
#include "ui/shell/sign_in_state.h"

namespace vopa {

namespace {

// Translated with the main window's own texts.
QString Text(const char* source) { return QCoreApplication::translate("MainWindow", source); }

}  // namespace

SignInUi::SignInUi(const AccountSignIn& account, QAction* signInAction, Actions actions, QWidget* parent)
    : QObject(parent),
      account_(account),
      signInAction_(signInAction),
      actions_(std::move(actions)),
      statusButton_(new QToolButton(parent)),
      accountMenu_(new QMenu(statusButton_)) {
    statusButton_->setObjectName("statusButton");
    QFont font = statusButton_->font();
    font.setPointSize(9);
    statusButton_->setFont(font);
    statusButton_->setText(Text("Sign In..."));
    connect(statusButton_, &QToolButton::clicked, this, &SignInUi::OnStatusButtonClicked);

    accountMenu_->setObjectName("accountMenu");
    connect(accountMenu_->addAction(Text("Dashboard...")), &QAction::triggered, this,
            [this] { actions_.openDashboard(); });
    connect(accountMenu_->addAction(Text("Sign Out")), &QAction::triggered, this, [this] { actions_.signOut(); });
}

void SignInUi::Update() {
    switch (account_.State()) {
        case sign_in::kSignedOut:
            statusButton_->setText(Text("Sign In..."));
            statusButton_->setMenu(nullptr);
            break;
        case sign_in::kSigningIn:
            statusButton_->setText(Text("Connecting..."));
            statusButton_->setMenu(nullptr);
            break;
        default:
            statusButton_->setText(QString::fromStdString(account_.AccountEmail()));
            statusButton_->setMenu(accountMenu_);
            break;
    }
}

void SignInUi::OnStatusButtonClicked() {
    switch (account_.State()) {
        case sign_in::kSignedIn:
            // Not exec(): the click's handler returns while the menu is open.
            accountMenu_->popup(statusButton_->mapToGlobal(QPoint(0, statusButton_->height())));
            break;
        case sign_in::kSigningIn:
            actions_.signOut();
            break;
        default:
            actions_.startSignIn();
            break;
    }
}

void SignInUi::OnFileMenuAboutToShow() {
    switch (account_.State()) {
        case sign_in::kSignedIn:
            signInAction_->setText(Text("Sign Out"));
            break;
        case sign_in::kSignedOut:
            signInAction_->setText(Text("Sign In..."));
            break;
        default:
            signInAction_->setText(Text("Disconnect"));
            break;
    }
}

void SignInUi::OnSignInActionTriggered() {
    if (account_.State() == sign_in::kSignedOut) {
        actions_.startSignIn();
    } else {
        actions_.signOut();
    }
}

}  // namespace vopa
