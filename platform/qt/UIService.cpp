#include "platform/qt/UIService.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QUrl>

namespace qv {

int TqvUIService::ExecDialog(QDialog& Dialog)
{
    return Dialog.exec();
}

void TqvUIService::ShowInformation(QWidget* Parent, const QString& Text)
{
    QMessageBox::information(Parent, QString(), Text, QMessageBox::Ok);
}

bool TqvUIService::OpenFile(const QString& FileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
}

namespace {

TqvUIService& DesktopService()
{
    static TqvUIService desktop;
    return desktop;
}

TqvUIService* gUIService = nullptr;

} // namespace

TqvUIService& UIService()
{
    return gUIService ? *gUIService : DesktopService();
}

void SetUIService(TqvUIService* Service)
{
    gUIService = Service;
}

} // namespace qv
