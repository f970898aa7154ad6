// The viewer application: the main form, then the password dialog, then the message loop; the
// first argument is opened once the main form is shown.
#include <QStringList>

#include <memory>

#include "app/Main.h"
#include "app/Password.h"
#include "platform/qt/UiServices.h"
#include "platform/qt/qvApplication.h"

int main(int argc, char** argv)
{
    qv::TqvApplication app(argc, argv);
    qv::TfrmPDFViewerDemo form;
    qv::TfrmPassword password(&form);
    qv::SetUiServices(std::make_unique<qv::TAppUiServices>(&password));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        form.SetCommandLineFile(args.at(1));
    form.show();
    const int rc = app.exec();
    qv::SetUiServices(nullptr);
    return rc;
}
