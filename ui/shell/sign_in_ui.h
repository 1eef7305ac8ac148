#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace vopa {

class AccountSignIn;

// The sign-in state as the main window shows it: the tool bar's status
// button with its account menu, and the File menu's sign-in entry. Clicks
// start the browser sign-in or sign out as the state asks.
class SignInUi : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> startSignIn;
        std::function<void()> signOut;
        std::function<void()> openDashboard;
    };

    // `signInAction` is the File menu's entry; `parent` owns the button.
    SignInUi(const AccountSignIn& account, QAction* signInAction, Actions actions, QWidget* parent);

    QToolButton* statusButton() const { return statusButton_; }
    QMenu* accountMenu() const { return accountMenu_; }

    // The button's text, and its menu only while signed in.
    void Update();
    // Signed in: the account menu under the button; signing in: sign out;
    // signed out: the browser sign-in.
    void OnStatusButtonClicked();
    // The File entry's text follows the state as the menu opens.
    void OnFileMenuAboutToShow();
    // Signs out unless signed out, then it starts the browser sign-in.
    void OnSignInActionTriggered();

private:
    const AccountSignIn& account_;
    QAction* const signInAction_;
    const Actions actions_;
    QToolButton* statusButton_;
    QMenu* accountMenu_;
};

}  // namespace vopa
