// The password dialog of the viewer application.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "platform/qt/UiServices.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TfrmPassword : public QDialog {
public:
    static constexpr const char* kCaption = "Introduzca la contraseña";
    static constexpr const char* kPrompt =
        "Este documento está protegido por una contraseña. Por favor introduzca la contraseña.";

    explicit TfrmPassword(QWidget* Parent = nullptr);

    // Runs the dialog modally through the UI services. Only OK leaves IsCancel false: a close by
    // the title bar or Esc cancels, and the password of an earlier use is never handed out again.
    void Execute();

    // OK: takes the edit's text.
    void Button1Click();
    // Cancel (and Esc).
    void Button2Click();

    QLineEdit* edtpassword = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QString FPwd;
    bool IsCancel = false;
    bool IsOk = false;

protected:
    void reject() override;
    // Every showing starts in the password edit, whatever had the focus when it was last closed.
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate();
};

// The desktop's UI services with the application's own password dialog.
class TAppUiServices : public TQtUiServices {
public:
    explicit TAppUiServices(TfrmPassword* PasswordForm) : FPasswordForm(PasswordForm) {}
    bool Password(const QString& Caption, const QString& Prompt, QString& Password) override;

private:
    TfrmPassword* FPasswordForm;
};

} // namespace qv
