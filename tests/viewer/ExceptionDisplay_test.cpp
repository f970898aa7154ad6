#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <stdexcept>

#include "core/PDModelException.h"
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

} // namespace
