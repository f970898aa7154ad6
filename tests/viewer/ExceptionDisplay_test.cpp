#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "core/PDModelException.h"
#include "platform/qt/UiServices.h"
#include "platform/qt/qvApplication.h"
#include "support/RecordingUiServices.h"

namespace {

class TThrowing : public QObject {
public:
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::User)
            throw qv::EDolvrin("Invalid PDF Document");
        if (Event->type() == QEvent::User + 1)
            throw 42;
        return QObject::event(Event);
    }
};

TEST(ExceptionDisplay, HandlerExceptionsAreShownAndTheLoopRunsOn)
{
    ASSERT_TRUE(dynamic_cast<qv::TqvApplication*>(QApplication::instance()));
    qvtest::TScopedRecordingUi ui;
    TThrowing target;
    QEvent first(QEvent::User);
    EXPECT_FALSE(QApplication::sendEvent(&target, &first));
    QApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
    QApplication::processEvents();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ui->Calls, (std::vector<std::string>{"message:Invalid PDF Document", "message:Unknown exception"}));
}

TEST(ExceptionDisplay, FakeAnswersFromItsQueuesAndCancelsWhenEmpty)
{
    qvtest::TScopedRecordingUi ui;
    ui->Passwords.push_back("secret");
    QString password = "old";
    EXPECT_TRUE(qv::UiServices().Password("Password", "Enter", password));
    EXPECT_EQ(password, "secret");
    EXPECT_FALSE(qv::UiServices().Password("Password", "Enter", password));
    EXPECT_EQ(password, "secret");
    EXPECT_TRUE(qv::UiServices().OpenFileName("Open", "*.pdf", "").isEmpty());
    qv::TPrintRequest request;
    EXPECT_FALSE(qv::UiServices().PrintAnswer(request));
    qv::UiServices().Beep();
    EXPECT_EQ(ui->Calls.back(), "beep");
}

// The real box of a short message is wide enough for its frame to show the program's name whole,
// whatever the name's length; a long message keeps the width its text takes.
TEST(ExceptionDisplay, AMessageBoxHasRoomForItsTitle)
{
    const QString oldName = QApplication::applicationDisplayName();
    const struct {
        const char* Title;
        const char* Text;
    } cases[] = {{"Halvenor", "File Not Found"},
                 {"A much longer name of a program", "No"},
                 {"Halvenor", "A message far longer than any title: the box takes the width of its text."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        QApplication::setApplicationDisplayName(QString::fromUtf8(c.Title));
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        QString title, text;
        int width = 0, textWidth = 0;
        // Read once the box is up (shown by its own loop), then closed; a box that never comes up
        // as the active one is closed after a while so that the test fails instead of waiting.
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                if (waited.elapsed() > 20000)
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* any = qobject_cast<QMessageBox*>(w); any && any->isVisible()) {
                            ADD_FAILURE() << "the box never became the active window";
                            poll.stop();
                            any->reject();
                        }
                return;
            }
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            width = box->width();
            textWidth = QFontMetrics(box->font()).horizontalAdvance(box->text());
            box->accept();
        });
        poll.start(10);
        qv::TQtUiServices services;
        services.Message(QString::fromUtf8(c.Text), qv::mtError, qv::mbOK);
        EXPECT_EQ(title.toStdString(), c.Title);
        EXPECT_EQ(text.toStdString(), c.Text);
        // The title in bold and, beside it, room for an icon and three buttons of the frame.
        EXPECT_GE(width, metrics.horizontalAdvance(title) + 4 * 2 * metrics.height()) << width;
        EXPECT_GE(width, std::min(textWidth, 400)) << width;
    }
    QApplication::setApplicationDisplayName(oldName);
}

} // namespace
