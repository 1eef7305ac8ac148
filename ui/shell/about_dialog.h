#pragma once

#include <QDialog>

#include <memory>

class Ui_aboutdialog;

namespace vopa {

// The product's icon, name, version and owner notice.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

public Q_SLOTS:
    void on_okayButton_clicked();

private:
    std::unique_ptr<Ui_aboutdialog> ui_;
};

}  // namespace vopa
