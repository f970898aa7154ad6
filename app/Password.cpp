#include "app/Password.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qv {

TfrmPassword::TfrmPassword(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("frmPassword");
    setModal(true);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    edtpassword = new QLineEdit(this);
    edtpassword->setObjectName("edtpassword");
    edtpassword->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(edtpassword);
    layout->addLayout(buttons);
    resize(420, 111);
    setFixedSize(sizeHint().expandedTo(QSize(420, 111)));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    FormCreate();
}

void TfrmPassword::FormCreate()
{
    setWindowTitle(QString::fromUtf8(kCaption));
    Label1->setText(QString::fromUtf8(kPrompt));
    Button1->setText("OK");
    Button2->setText("Cancelar");
}

void TfrmPassword::Execute()
{
    IsCancel = true;
    IsOk = false;
    UiServices().ExecDialog(*this);
}

void TfrmPassword::Button1Click()
{
    FPwd = edtpassword->text();
    IsCancel = false;
    IsOk = true;
    edtpassword->setFocus();
    accept();
}

void TfrmPassword::Button2Click()
{
    IsCancel = true;
    IsOk = false;
    QDialog::reject();
}

void TfrmPassword::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Enter is OK: a Cancel focused at the last showing would otherwise stay the default button.
    Button1->setDefault(true);
    edtpassword->setFocus(Qt::OtherFocusReason);
}

void TfrmPassword::reject()
{
    // Esc and the title bar's close end here: both are Cancel.
    Button2Click();
}

bool TAppUiServices::Password(const QString&, const QString&, QString& Password)
{
    if (!FPasswordForm)
        return false;
    FPasswordForm->Execute();
    FPasswordForm->edtpassword->clear();
    if (FPasswordForm->IsCancel)
        return false;
    Password = FPasswordForm->FPwd;
    return true;
}

} // namespace qv
