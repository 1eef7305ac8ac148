#pragma once

#include <QDialog>

#include <memory>

#include "ui/shell/name_follows_host.h"

class Ui_AddNewComputerDialog;

namespace vopa {

class ServerContactList;

// Adds a direct Corran computer by host (with an optional port) and name.
class AddNewComputerDialog : public QDialog {
    Q_OBJECT

public:
    AddNewComputerDialog(QWidget* parent, ServerContactList& computers);
    ~AddNewComputerDialog() override;

public Q_SLOTS:
    void on_AddNewComputerDialog_accepted();
    void on_label_help_linkActivated(const QString& link);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateAddButton();

    std::unique_ptr<Ui_AddNewComputerDialog> ui_;
    ServerContactList& computers_;
    NameFollowsHost nameFollowsHost_;
};

}  // namespace vopa
