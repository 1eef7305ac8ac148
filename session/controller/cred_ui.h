#pragma once

#include <QDialog>

#include <memory>

#include "session/controller/credentials_prompt.h"

class QAbstractButton;
class Ui_creds;

namespace vopa {

// The credentials dialog of a session: a thin binding of CredentialsPrompt
// to its form. Hidden, not destroyed, when it closes; shown again for the
// next prompt.
class CredUI : public QDialog {
    Q_OBJECT

public:
    explicit CredUI(Preferences& preferences);
    ~CredUI() override;

    void SetTitle(const QString& text);
    void Load(std::shared_ptr<ServerContact> record);
    void SetScreenShareOffered(bool offered);
    // The password when a user name is there, else the user name.
    void FocusFirstField();
    CredentialsPrompt& prompt() { return prompt_; }

public Q_SLOTS:
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_screenShareButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CredentialsPrompt prompt_;
    std::unique_ptr<Ui_creds> ui_;
};

}  // namespace vopa
