// The application object: one place where an exception escaping an event handler is shown to the
// user and the program goes on (without it Qt would abort).
#pragma once

#include <QApplication>

#include <string>

namespace qv {

class TqvApplication : public QApplication {
public:
    TqvApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Shows Text as an error through the UI services (the default exception display).
    static void ShowException(const std::string& Text);
};

} // namespace qv
