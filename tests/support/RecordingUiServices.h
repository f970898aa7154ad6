// UI services for tests: every call is recorded as one line, and answers come from queues filled
// by the test (an empty queue answers as a user who cancels).
#pragma once

#include <QDialog>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/UiServices.h"

namespace qvtest {

// Calls are logged before an answer is looked up, so cancelled requests leave a line too. Nothing
// is shown, and the caller goes straight on.
class TRecordingUiServices : public qv::TUiServices {
public:
    std::vector<std::string> Calls;
    // Open and save requests share this queue, so names must be queued in the order both kinds are
    // asked.
    std::deque<QString> FileNames;
    std::deque<QString> Passwords; // each one an OK with that text
    std::deque<qv::TModalResult> MessageAnswers;
    std::deque<qv::TPrintRequest> PrintAnswers;
    std::vector<QString> Messages;

    QString OpenFileName(const QString& Caption, const QString&, const QString&) override
    {
        Calls.push_back("open:" + Caption.toStdString());
        return Take(FileNames, QString());
    }
    QString SaveFileName(const QString& Caption, const QString&, const QString&) override
    {
        Calls.push_back("save:" + Caption.toStdString());
        return Take(FileNames, QString());
    }
    qv::TModalResult Message(const QString& Text, qv::TMsgDlgType, qv::TMsgDlgButtons) override
    {
        Calls.push_back("message:" + Text.toStdString());
        Messages.push_back(Text);
        // With nothing queued a message is answered mrOk, not as cancelled.
        return Take(MessageAnswers, qv::mrOk);
    }
    bool Password(const QString&, const QString& Prompt, QString& Password) override
    {
        Calls.push_back("password:" + Prompt.toStdString());
        // Checked apart from Take, whose default would pass for an OK with an empty text; Password
        // stays untouched.
        if (Passwords.empty())
            return false;
        Password = Take(Passwords, QString());
        return true;
    }
    bool PrintAnswer(qv::TPrintRequest& Request) override
    {
        Calls.push_back("print");
        if (PrintAnswers.empty())
            return false;
        // Replaces the caller's request as a whole. The second argument is only Take's default,
        // not used here as the queue has an entry.
        Request = Take(PrintAnswers, Request);
        return true;
    }
    bool OpenUrl(const QString& Url) override
    {
        Calls.push_back("url:" + Url.toStdString());
        return true;
    }
    bool OpenFile(const QString& FileName) override
    {
        Calls.push_back("file:" + FileName.toStdString());
        return true;
    }
    void Beep() override { Calls.push_back("beep"); }
    int ExecDialog(QDialog& Dialog) override
    {
        Calls.push_back("dialog:" + Dialog.objectName().toStdString());
        return 0; // QDialog::Rejected
    }

private:
    // T is deduced from both arguments, so the default must have the queue's exact element type.
    template <typename T>
    static T Take(std::deque<T>& Queue, T Default)
    {
        if (Queue.empty())
            return Default;
        T v = std::move(Queue.front());
        Queue.pop_front();
        return v;
    }
};

// Installs a recording fake for one scope and puts the previous services back.
class TScopedRecordingUi {
public:
    TScopedRecordingUi()
    {
        auto fake = std::make_unique<TRecordingUiServices>();
        // Taken before the move empties fake. Ownership goes to SetUiServices, so this pointer is
        // only good while the fake stays installed.
        FFake = fake.get();
        FPrevious = qv::SetUiServices(std::move(fake));
    }
    // Nested scopes must end in reverse order, or an outer one would put its services back while
    // an inner one is still in use.
    ~TScopedRecordingUi() { qv::SetUiServices(std::move(FPrevious)); }
    TScopedRecordingUi(const TScopedRecordingUi&) = delete;
    TScopedRecordingUi& operator=(const TScopedRecordingUi&) = delete;
    TRecordingUiServices* operator->() const { return FFake; }
    TRecordingUiServices& operator*() const { return *FFake; }

private:
    TRecordingUiServices* FFake;
    std::unique_ptr<qv::TUiServices> FPrevious;
};

} // namespace qvtest
