// The viewer application's About box: name, version, the product web site and a short notice.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class TAboutBox : public QDialog {
public:
    static constexpr const char* kProductName = "Halvenor";
    static constexpr const char* kCaption = "Acerca de";
    static constexpr const char* kVersion = "Versión 4.0";

    explicit TAboutBox(QWidget* Parent = nullptr);

    // The web address the build was given (empty when none).
    static QString BuildWebsite();
    // The product web site; while empty the link is disabled.
    void SetWebsite(const QString& Url);
    const QString& Website() const { return FWebsite; }
    // The program's icon, drawn here so that no image file is needed.
    static QIcon ProgramIcon();

    QLabel* ProgramIconLabel = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* LinkLabel = nullptr;
    QLabel* DomainLabel = nullptr;
    QPlainTextEdit* Notice = nullptr;
    QPushButton* OKButton = nullptr;

    // A click on the link: the shell opens the web site.
    void LinkClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    QString FWebsite;
};

} // namespace qv
