// Every dialog, message, file chooser, shell call and beep of the GUI goes through one replaceable
// service, so that tests answer them without blocking or touching the desktop.
#pragma once

#include <QString>

#include <memory>

class QDialog;

namespace qv {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons offered by a message, as a set of flags.
enum TMsgDlgButton : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64 };
using TMsgDlgButtons = unsigned;

// The button that closed a dialog; mrNone when it was closed otherwise.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// What the print dialog asks and answers.
struct TPrintRequest {
    int MinPage = 1;
    int MaxPage = 1;
    int FromPage = 1;
    int ToPage = 1;
    bool AllPages = true;
    int Copies = 1;
    bool Collate = false;
    QString PrinterName;
};

class TUiServices {
public:
    virtual ~TUiServices() = default;
    // The chosen file, empty when the user cancelled.
    virtual QString OpenFileName(const QString& Caption, const QString& Filter, const QString& Folder) = 0;
    virtual QString SaveFileName(const QString& Caption, const QString& Filter, const QString& FileName) = 0;
    virtual TModalResult Message(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
    // False when the user cancelled (or closed the prompt); Password is then left as it was.
    virtual bool Password(const QString& Caption, const QString& Prompt, QString& Password) = 0;
    // False when the user cancelled; otherwise Request holds the answer.
    virtual bool PrintAnswer(TPrintRequest& Request) = 0;
    virtual bool OpenUrl(const QString& Url) = 0;
    virtual bool OpenFile(const QString& FileName) = 0;
    virtual void Beep() = 0;
    // Shows Dialog modally; answers its result (QDialog::Accepted or QDialog::Rejected).
    virtual int ExecDialog(QDialog& Dialog) = 0;
};

// The services in use: the desktop's unless replaced.
TUiServices& UiServices();
// Installs Services (nullptr: the desktop's again) and hands back the one it replaces.
std::unique_ptr<TUiServices> SetUiServices(std::unique_ptr<TUiServices> Services);

// The desktop's services through Qt's dialogs, the desktop's opener (xdg-open) for web and mail
// addresses and QDesktopServices for the rest; needs a QApplication.
class TQtUiServices : public TUiServices {
public:
    QString OpenFileName(const QString& Caption, const QString& Filter, const QString& Folder) override;
    QString SaveFileName(const QString& Caption, const QString& Filter, const QString& FileName) override;
    TModalResult Message(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    bool Password(const QString& Caption, const QString& Prompt, QString& Password) override;
    bool PrintAnswer(TPrintRequest& Request) override;
    bool OpenUrl(const QString& Url) override;
    bool OpenFile(const QString& FileName) override;
    void Beep() override;
    int ExecDialog(QDialog& Dialog) override;
};

} // namespace qv
