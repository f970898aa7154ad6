#include "app/qvAboutBoxDlg.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "platform/qt/UiServices.h"

#ifndef QV_WEBSITE_URL
#define QV_WEBSITE_URL ""
#endif

namespace qv {

namespace {

constexpr const char* kNotice =
    "Halvenor shows, searches, prints and saves PDF files. It is provided as is, without warranty "
    "of any kind; use it at your own risk.";

} // namespace

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("AboutBox");
    setFixedSize(409, 265);
    setModal(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    QFont verdana("Verdana");
    setFont(verdana);

    ProgramIconLabel = new QLabel(this);
    ProgramIconLabel->setObjectName("ProgramIcon");
    ProgramIconLabel->setGeometry(16, 16, 64, 64);
    ProgramIconLabel->setPixmap(ProgramIcon().pixmap(64, 64));
    ProductName = new QLabel(this);
    ProductName->setObjectName("ProductName");
    QFont big = verdana;
    big.setPixelSize(21);
    ProductName->setFont(big);
    ProductName->setGeometry(96, 20, 290, 30);
    Version = new QLabel(this);
    Version->setObjectName("Version");
    Version->setGeometry(96, 56, 290, 18);
    LinkLabel = new QLabel(this);
    LinkLabel->setObjectName("LinkLabel");
    LinkLabel->setGeometry(96, 80, 290, 18);
    QFont underlined = verdana;
    underlined.setUnderline(true);
    LinkLabel->setFont(underlined);
    QPalette blue = LinkLabel->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LinkLabel->setPalette(blue);
    LinkLabel->setCursor(Qt::PointingHandCursor);
    LinkLabel->installEventFilter(this);
    DomainLabel = new QLabel(this);
    DomainLabel->setObjectName("DomainLabel");
    DomainLabel->setGeometry(96, 102, 290, 18);
    Notice = new QPlainTextEdit(this);
    Notice->setObjectName("Notice");
    Notice->setReadOnly(true);
    Notice->setFrameShape(QFrame::NoFrame);
    Notice->setGeometry(16, 130, 377, 80);
    Notice->setPlainText(QString::fromUtf8(kNotice));
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    OKButton->setGeometry(166, 225, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        setResult(QDialog::Accepted);
        hide();
    });
    FormCreate();
}

void TAboutBox::FormCreate()
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(ProgramIcon());
    ProductName->setText(QString::fromUtf8(kProductName));
    Version->setText(QString::fromUtf8(kVersion));
    SetWebsite(BuildWebsite());
    if (QScreen* s = screen()) {
        const QRect a = s->availableGeometry();
        move(a.center() - rect().center());
    }
}

QString TAboutBox::BuildWebsite()
{
    return QString::fromUtf8(QV_WEBSITE_URL);
}

void TAboutBox::SetWebsite(const QString& Url)
{
    FWebsite = Url;
    LinkLabel->setText(Url);
    DomainLabel->setText(QUrl(Url).host());
    LinkLabel->setEnabled(!Url.isEmpty());
    DomainLabel->setEnabled(!Url.isEmpty());
}

void TAboutBox::LinkClick()
{
    if (!FWebsite.isEmpty())
        UiServices().OpenUrl(FWebsite);
}

bool TAboutBox::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == LinkLabel && Event->type() == QEvent::MouseButtonRelease && LinkLabel->isEnabled() &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        LinkClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

QIcon TAboutBox::ProgramIcon()
{
    // A sheet with a folded corner and a magnifier over three lines of text.
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pix(size, size);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        QPainterPath sheet;
        sheet.moveTo(10, 4);
        sheet.lineTo(42, 4);
        sheet.lineTo(54, 16);
        sheet.lineTo(54, 60);
        sheet.lineTo(10, 60);
        sheet.closeSubpath();
        p.setPen(QPen(QColor(40, 70, 120), 2));
        p.setBrush(Qt::white);
        p.drawPath(sheet);
        p.drawLine(QPointF(42, 4), QPointF(42, 16));
        p.drawLine(QPointF(42, 16), QPointF(54, 16));
        p.setPen(QPen(QColor(160, 170, 185), 3));
        for (int y : {24, 32, 40})
            p.drawLine(QPointF(17, y), QPointF(40, y));
        p.setPen(QPen(QColor(200, 40, 40), 4));
        p.setBrush(QColor(255, 255, 255, 160));
        p.drawEllipse(QPointF(38, 40), 10, 10);
        p.drawLine(QPointF(45, 47), QPointF(56, 58));
        p.end();
        icon.addPixmap(pix);
    }
    return icon;
}

} // namespace qv
