// The application object: one place where an exception escaping an event handler is shown to the
// user and the program goes on (without it Qt would abort).
#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace qv {

class TqvApplication : public QApplication {
public:
    TqvApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Shows Text as an error through the UI services (the default exception display).
    static void ShowException(const std::string& Text);
    // Runs Handler, showing an exception it raises; false when it raised. Handlers that Qt calls
    // from a signal or an event filter run through this: Qt leaves an exception that unwinds
    // through its frames undefined (cleanups there may be skipped), even when notify() catches it.
    static bool RunShowingExceptions(const std::function<void()>& Handler);
};

} // namespace qv
