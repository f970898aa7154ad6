// The one seam between the components and the desktop: modal dialogs, message boxes and shell
// calls go through the service in use, so tests install their own and nothing blocks or opens.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace qv {

class TqvUIService {
public:
    virtual ~TqvUIService() = default;
    // Shows Dialog modally; answers its result (QDialog::Accepted or QDialog::Rejected).
    virtual int ExecDialog(QDialog& Dialog);
    // An information message with one OK button.
    virtual void ShowInformation(QWidget* Parent, const QString& Text);
    // Opens a file with the desktop's program for it; false when that fails.
    virtual bool OpenFile(const QString& FileName);
};

// The service in use; Set with nullptr restores the desktop's.
TqvUIService& UIService();
void SetUIService(TqvUIService* Service);

} // namespace qv
