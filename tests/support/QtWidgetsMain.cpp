// Entry point of the test programs that build widgets: one offscreen application for the whole run,
// the user's folders (XDG and TEMP) moved into a fresh folder so no test touches the real ones, and
// the screen resolution pinned at 96 so pixel expectations hold on any machine.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "components/qvPDFUtils.h"
#include "platform/qt/qvApplication.h"
#include "viewer/qvWidgetManager.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/qvwidgets-XXXXXX");
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a folder for the test run\n");
        return 1;
    }
    const char* kFolders[][2] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
                                 {"XDG_DATA_HOME", "data"},     {"XDG_STATE_HOME", "state"},
                                 {"XDG_RUNTIME_DIR", "runtime"}, {"TEMP", "temp"}};
    for (const auto& f : kFolders) {
        const QString path = home.path() + "/" + f[1];
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(f[0], QFile::encodeName(path));
    }
    ::testing::InitGoogleTest(&argc, argv);
    qv::TqvApplication app(argc, argv);
    qv::SetUnitFactors(96.0);
    qv::registerViewerWidgets();
    return RUN_ALL_TESTS();
}
