#pragma once

#include <QDialog>

#include <memory>

#include "base/logging/log_component.h"
#include "base/signals/signal_connections.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preferences.h"
#include "ui/settings/server_settings_form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Ui {
class ServerSettingsWindow;
}

namespace vopa {

// "Edit Server": the stored settings of one computer or of several at once.
// The fields mirror a ServerSettingsForm, which loads them from the records
// and writes back only what the user set.
class ServerSettingsWindow : public QDialog {
    Q_OBJECT

public:
    ServerSettingsWindow(InputProfileHelper& store, Preferences& preferences, QWidget* parent);
    ~ServerSettingsWindow() override;

    // The computers to edit, in selection order, and their RDP ones.
    void SetContacts(ServerContacts contacts) { form_.SetContacts(std::move(contacts)); }
    const ServerContacts& contacts() const { return form_.contacts(); }
    const ServerContacts& rdpContacts() const { return form_.rdpContacts(); }
    // Fills every page from the computers; the first page is current.
    void LoadFromContacts();

Q_SIGNALS:
    // The user asked to edit the input profiles; this window closed unsaved.
    void EditPorfileButtonClicked();

private Q_SLOTS:
    void on_button_accepted();
    void on_editProfilesButton_clicked();
    void on_virtualDisplaysCombobox_currentIndexChanged(int index);

private:
    void ShowPages(const ServerSettingsFields& fields);
    void ShowFields(const ServerSettingsFields& fields);
    void ShowInputProfilePage(const ServerSettingsFields& fields);
    // The fields as the user left them.
    ServerSettingsFields ReadFields() const;
    void ReloadInputProfilePage();
    static void ShowText(QLineEdit* edit, const TextField& field, const QString& placeholder,
                         const QString& multiplePlaceholder);
    static void ShowCheck(QCheckBox* box, CheckState state);
    static CheckState ReadCheck(const QCheckBox* box);
    static void ShowRadio(QButtonGroup* group, const RadioField& field);
    static RadioField ReadRadio(const QButtonGroup* group);
    template <typename Value>
    static void ShowChoice(QComboBox* box, const ChoiceField<Value>& field, bool translated);

    std::unique_ptr<Ui::ServerSettingsWindow> ui_;
    InputProfileHelper& store_;
    ServerSettingsForm form_;
    // The last load, whose lists the widgets show.
    ServerSettingsFields loaded_;
    SignalConnections connections_;
};

}  // namespace vopa
