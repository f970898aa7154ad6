#include "platform/qt/UiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QUrl>

namespace qv {

namespace {

std::unique_ptr<TUiServices>& Installed()
{
    static std::unique_ptr<TUiServices> services;
    return services;
}

// The active window; before the program's window is active (a message at start-up), its main
// window, so that no dialog stands apart from the program.
QWidget* DialogParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}

// The width a message box takes at least so that the window's frame shows Title whole: the title
// in a bold face (as window managers draw it), and room for the frame's icon and three buttons,
// eight lines' height on common frames.
int MessageTitleRoom(const QString& Title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(Title) + 8 * metrics.height();
}

} // namespace

TUiServices& UiServices()
{
    std::unique_ptr<TUiServices>& services = Installed();
    if (!services)
        services = std::make_unique<TQtUiServices>();
    return *services;
}

std::unique_ptr<TUiServices> SetUiServices(std::unique_ptr<TUiServices> Services)
{
    std::unique_ptr<TUiServices> old = std::move(Installed());
    Installed() = std::move(Services);
    return old;
}

QString TQtUiServices::OpenFileName(const QString& Caption, const QString& Filter, const QString& Folder)
{
    return QFileDialog::getOpenFileName(DialogParent(), Caption, Folder, Filter);
}

QString TQtUiServices::SaveFileName(const QString& Caption, const QString& Filter, const QString& FileName)
{
    return QFileDialog::getSaveFileName(DialogParent(), Caption, FileName, Filter);
}

TModalResult TQtUiServices::Message(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    static const struct {
        TMsgDlgButton Ours;
        QMessageBox::StandardButton Qt;
        TModalResult Result;
    } kButtons[] = {
        {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
    };
    QMessageBox::StandardButtons buttons;
    for (const auto& b : kButtons)
        if (Buttons & b.Ours)
            buttons |= b.Qt;
    if (!buttons)
        buttons = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (Type) {
    case mtWarning: icon = QMessageBox::Warning; break;
    case mtError: icon = QMessageBox::Critical; break;
    case mtInformation: icon = QMessageBox::Information; break;
    case mtConfirmation: icon = QMessageBox::Question; break;
    case mtCustom: break;
    }
    QMessageBox box(icon, QApplication::applicationDisplayName(), Text, buttons, DialogParent());
    // A short text makes a box too narrow for its title: the frame would cut the program's name.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(MessageTitleRoom(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    const int answer = box.exec();
    for (const auto& b : kButtons)
        if (answer == b.Qt)
            return b.Result;
    return mrNone;
}

bool TQtUiServices::Password(const QString& Caption, const QString& Prompt, QString& Password)
{
    bool ok = false;
    const QString text = QInputDialog::getText(DialogParent(), Caption, Prompt, QLineEdit::Password, QString(), &ok);
    if (ok)
        Password = text;
    return ok;
}

bool TQtUiServices::PrintAnswer(TPrintRequest& Request)
{
    QPrinter printer;
    if (!Request.PrinterName.isEmpty())
        printer.setPrinterName(Request.PrinterName);
    printer.setCopyCount(Request.Copies);
    printer.setCollateCopies(Request.Collate);
    printer.setFromTo(Request.FromPage, Request.ToPage);
    QPrintDialog dialog(&printer, DialogParent());
    dialog.setMinMax(Request.MinPage, Request.MaxPage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Request.AllPages = printer.printRange() != QPrinter::PageRange;
    if (!Request.AllPages) {
        Request.FromPage = printer.fromPage();
        Request.ToPage = printer.toPage();
    }
    Request.Copies = printer.copyCount();
    Request.Collate = printer.collateCopies();
    Request.PrinterName = printer.printerName();
    return true;
}

bool TQtUiServices::OpenUrl(const QString& Url)
{
    // Web and mail addresses go to the desktop's opener, which picks the user's browser or mailer.
    const QString scheme = QUrl(Url).scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) &&
        QProcess::startDetached(QStringLiteral("xdg-open"), {Url}))
        return true;
    return QDesktopServices::openUrl(QUrl(Url));
}

bool TQtUiServices::OpenFile(const QString& FileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
}

void TQtUiServices::Beep()
{
    QApplication::beep();
}

int TQtUiServices::ExecDialog(QDialog& Dialog)
{
    return Dialog.exec();
}

} // namespace qv
