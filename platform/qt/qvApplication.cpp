/*
 * Turns an exception thrown while an event or a handler runs into an error message and lets the
 * program go on, with one display helper behind both guarded entry points that swallows its own
 * failures.
 */
#include "platform/qt/qvApplication.h"

#include <exception>

#include "platform/qt/UiServices.h"

namespace qv {

TqvApplication::TqvApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TqvApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
    // Reached only after an exception was shown: the event then counts as not handled.
    return false;
}

bool TqvApplication::RunShowingExceptions(const std::function<void()>& Handler)
{
    try {
        Handler();
        return true;
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
    return false;
}

void TqvApplication::ShowException(const std::string& Text)
{
    // A failure while showing it must not escape into Qt either.
    try {
        UiServices().Message(QString::fromStdString(Text), mtError, mbOK);
    } catch (...) {
    }
}

} // namespace qv
