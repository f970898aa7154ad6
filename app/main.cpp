// The viewer application: the main form, the password dialog and the About box, then the message loop; the
// first argument is opened once the main form is shown.
#include <QStringList>

#include <memory>

#include "app/Main.h"
#include "app/Password.h"
#include "app/qvAboutBoxDlg.h"
#include "platform/qt/UiServices.h"
#include "platform/qt/qvApplication.h"
#include "viewer/qvWidgetManager.h"

int main(int argc, char** argv)
{
    qv::TqvApplication app(argc, argv);
    qv::TqvApplication::setApplicationName(QString());
    qv::registerViewerWidgets();
    qv::TfrmPDFViewerDemo form;
    qv::TfrmPassword password(&form);
    auto* about = new qv::TAboutBox(&form);
    form.SetAboutBox(about);
    qv::SetUiServices(std::make_unique<qv::TAppUiServices>(&password));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        form.SetCommandLineFile(args.at(1));
    form.show();
    const int rc = app.exec();
    qv::SetUiServices(nullptr);
    return rc;
}
