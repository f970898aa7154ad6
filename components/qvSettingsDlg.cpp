#include "components/qvSettingsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/base/AnsiCodePage.h"
#include "platform/qt/UiServices.h"

namespace qv {

namespace {

int gCompressionFilter = 0;
int gCompressionLevel = 3;

const QStringList& PageLayouts()
{
    static const QStringList items{"None", "Single Page", "One Column", "Two Column Left", "Two Column Right",
                                   "Two Page Left", "Two Page Right"};
    return items;
}

const QStringList& PageModes()
{
    static const QStringList items{"None", "Use Outlines", "Use Thumbs", "Full Screen", "Use Attachments",
                                   "Use Optional Content"};
    return items;
}

const QStringList& TransitionEffects()
{
    static const QStringList items{"None", "Split Horizontal Inward", "Split Horizontal Outward",
                                   "Split Vertical Inward", "Split Vertical Outward", "Blinds Horizontal",
                                   "Blinds Vertical", "Box Inward", "Box Outward", "Wipe Left To Right",
                                   "Wipe Bottom To Top", "Wipe Right To Left", "Wipe Top To Bottom", "Dissolve",
                                   "Glitter Left To Right", "Glitter Top To Bottom",
                                   "Glitter Top-Left To Bottom-Right"};
    return items;
}

const QStringList& CompressionLevels()
{
    static const QStringList items{"None", "Fastest", "Normal", "Maximum"};
    return items;
}

const QStringList& ViewerPreferenceItems()
{
    static const QStringList items{"Hide Toolbars", "Hide Menu Bar", "Hide Window UI", "Fit Window",
                                   "Center Window", "Display Document Title"};
    return items;
}

// In the order of the permission set's elements.
const QStringList& UserPermissionItems()
{
    static const QStringList items{"Print", "Modify", "Copy", "Annotation", "Form Fill", "Accessebility",
                                   "Document Assembly", "High Resolution Printing"};
    return items;
}

constexpr qvCrypt::TqvUserPermissionsType kPermissionOfItem[] = {
    qvCrypt::AllowPrint, qvCrypt::AllowModify, qvCrypt::AllowCopy, qvCrypt::AllowAnnotation,
    qvCrypt::AllowFormFill, qvCrypt::AllowAccessibility, qvCrypt::AllowDocAssembly, qvCrypt::AllowHighResPrint};

// The third strength is offered too, so an AES document can be saved as AES.
const QStringList& EncryptionLevels()
{
    static const QStringList items{"40 Bit", "128 Bit", "AES 128 Bit"};
    return items;
}

const QStringList& CompressionTypes()
{
    static const QStringList items{"Flate", "Runlength"};
    return items;
}

QString ToQ(const WideString& Text)
{
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}

WideString FromQ(const QString& Text)
{
    return WideString(reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<size_t>(Text.size()));
}

// Passwords travel as UTF-8 bytes, as typed.
AnsiString Bytes8(const QString& Text)
{
    return Text.toUtf8().toStdString();
}

QLineEdit* NewEdit(QWidget* Parent, const char* Name, bool ReadOnly = false, bool Password = false)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    edit->setReadOnly(ReadOnly);
    if (Password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QComboBox* NewList(QWidget* Parent, const char* Name)
{
    auto* combo = new QComboBox(Parent);
    combo->setObjectName(Name);
    return combo;
}

QGroupBox* NewGroup(QWidget* Parent, const char* Name)
{
    auto* group = new QGroupBox(Parent);
    group->setObjectName(Name);
    return group;
}

QStringList CommaText(const QString& Text)
{
    QStringList items;
    for (const QString& part : Text.split(',', Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

TqvStrings ToStrings(const QStringList& Items)
{
    TqvStrings out;
    for (const QString& item : Items)
        out.push_back(FromQ(item));
    return out;
}

} // namespace

int SettingsCompressionFilter()
{
    return gCompressionFilter;
}

int SettingsCompressionLevel()
{
    return gCompressionLevel;
}

TqvPDFSettingsDlg::TqvPDFSettingsDlg(QWidget* Parent) : TqvBaseDlg(Parent)
{
    setObjectName("PDFSettingsDlg");
    resize(364, 449);
    QFont font("Verdana");
    setFont(font);
    auto* root = new QVBoxLayout(this);
    pcSettings = new QTabWidget(this);
    pcSettings->setObjectName("pcSettings");
    root->addWidget(pcSettings);

    // General
    tsDocInfo = new QWidget;
    tsDocInfo->setObjectName("tsDocInfo");
    auto* general = new QVBoxLayout(tsDocInfo);
    chkOpenAfterSave = new QCheckBox(tsDocInfo);
    chkOpenAfterSave->setObjectName("chkOpenAfterSave");
    chkOpenAfterSave->setChecked(true);
    general->addWidget(chkOpenAfterSave);
    gbDocInfo = NewGroup(tsDocInfo, "gbDocInfo");
    auto* info = new QFormLayout(gbDocInfo);
    edtCreator = NewEdit(gbDocInfo, "edtCreator", true);
    edtProducer = NewEdit(gbDocInfo, "edtProducer", true);
    edtVersion = NewEdit(gbDocInfo, "edtVersion", true);
    edtNoPages = NewEdit(gbDocInfo, "edtNoPages", true);
    edtTitle = NewEdit(gbDocInfo, "edtTitle");
    edtDocSubject = NewEdit(gbDocInfo, "edtDocSubject");
    edtAuthor = NewEdit(gbDocInfo, "edtAuthor");
    edtKeywords = NewEdit(gbDocInfo, "edtKeywords");
    info->addRow("Creator:", edtCreator);
    info->addRow("Producer: ", edtProducer);
    info->addRow("PDF Version:", edtVersion);
    info->addRow("No. of Pages:", edtNoPages);
    info->addRow("Title:", edtTitle);
    info->addRow("Subject:", edtDocSubject);
    info->addRow("Author:", edtAuthor);
    info->addRow("Keywords:", edtKeywords);
    general->addWidget(gbDocInfo);
    pcSettings->addTab(tsDocInfo, QString());

    // Security
    tsSecurity = new QWidget;
    tsSecurity->setObjectName("tsSecurity");
    auto* security = new QVBoxLayout(tsSecurity);
    chkEnableEncryption = new QCheckBox(tsSecurity);
    chkEnableEncryption->setObjectName("chkEnableEncryption");
    security->addWidget(chkEnableEncryption);
    gbEncryption = NewGroup(tsSecurity, "gbEncryption");
    auto* encryption = new QVBoxLayout(gbEncryption);
    auto* passwords = new QFormLayout;
    edtOwnerPassword = NewEdit(gbEncryption, "edtOwnerPassword", false, true);
    edtConfirmOwnerPassword = NewEdit(gbEncryption, "edtConfirmOwnerPassword", false, true);
    edtUserPassword = NewEdit(gbEncryption, "edtUserPassword", false, true);
    edtConfirmUserPassword = NewEdit(gbEncryption, "edtConfirmUserPassword", false, true);
    passwords->addRow("Owner Password:", edtOwnerPassword);
    passwords->addRow("Confirm Owner Password:", edtConfirmOwnerPassword);
    passwords->addRow("User Password:", edtUserPassword);
    passwords->addRow("Confirm User Password:", edtConfirmUserPassword);
    encryption->addLayout(passwords);
    rgEncryptionLevel = NewGroup(gbEncryption, "rgEncryptionLevel");
    rgEncryptionLevel->setTitle(" Encryption Level ");
    auto* levels = new QGridLayout(rgEncryptionLevel);
    FLevelButtons = new QButtonGroup(this);
    for (int i = 0; i < EncryptionLevels().size(); ++i) {
        auto* button = new QRadioButton(EncryptionLevels()[i], rgEncryptionLevel);
        button->setObjectName(QString("rbLevel%1").arg(i));
        FLevelButtons->addButton(button, i);
        levels->addWidget(button, i / 2, i % 2);
    }
    rgEncryptionLevel->setEnabled(false);
    encryption->addWidget(rgEncryptionLevel);
    gbUserPermissions = NewGroup(gbEncryption, "gbUserPermissions");
    auto* perms = new QVBoxLayout(gbUserPermissions);
    chklstUserPermissions = new QListWidget(gbUserPermissions);
    chklstUserPermissions->setObjectName("chklstUserPermissions");
    chklstUserPermissions->setEnabled(false);
    perms->addWidget(chklstUserPermissions);
    encryption->addWidget(gbUserPermissions);
    security->addWidget(gbEncryption);
    pcSettings->addTab(tsSecurity, QString());

    // View
    tsView = new QWidget;
    tsView->setObjectName("tsView");
    auto* view = new QVBoxLayout(tsView);
    auto* modes = new QFormLayout;
    cbPageLayout = NewList(tsView, "cbPageLayout");
    cbPageMode = NewList(tsView, "cbPageMode");
    modes->addRow("Page Layout", cbPageLayout);
    modes->addRow("Page Mode", cbPageMode);
    view->addLayout(modes);
    gbPresentationMode = NewGroup(tsView, "gbPresentationMode");
    auto* presentation = new QFormLayout(gbPresentationMode);
    cbPageTransitionEffect = NewList(gbPresentationMode, "cbPageTransitionEffect");
    presentation->addRow("Page Transition Effect:", cbPageTransitionEffect);
    auto* duration = new QHBoxLayout;
    edtDur = NewEdit(gbPresentationMode, "edtDur");
    edtDur->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtDur));
    duration->addWidget(edtDur);
    duration->addWidget(new QLabel("Secs", gbPresentationMode));
    presentation->addRow("Page Transition Duration:", duration);
    gbPresentationPageRange = NewGroup(gbPresentationMode, "gbPresentationPageRange");
    auto* range = new QGridLayout(gbPresentationPageRange);
    rbAllPages = new QRadioButton(gbPresentationPageRange);
    rbAllPages->setObjectName("rbAllPages");
    rbAllPages->setChecked(true);
    rbPages = new QRadioButton(gbPresentationPageRange);
    rbPages->setObjectName("rbPages");
    edtPresentationPages = NewEdit(gbPresentationPageRange, "edtPresentationPages");
    edtPresentationPages->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9,\\-]*"), edtPresentationPages));
    auto* hint = new QLabel("Enter page numbers and/or page ranges separated by commas. For example, 1,3,5-12",
                            gbPresentationPageRange);
    hint->setWordWrap(true);
    range->addWidget(rbAllPages, 0, 0);
    range->addWidget(rbPages, 1, 0);
    range->addWidget(edtPresentationPages, 1, 1);
    range->addWidget(hint, 2, 0, 1, 2);
    presentation->addRow(gbPresentationPageRange);
    view->addWidget(gbPresentationMode);
    gbViewerPreferences = NewGroup(tsView, "gbViewerPreferences");
    auto* prefs = new QVBoxLayout(gbViewerPreferences);
    chklstViewerPreferences = new QListWidget(gbViewerPreferences);
    chklstViewerPreferences->setObjectName("chklstViewerPreferences");
    prefs->addWidget(chklstViewerPreferences);
    view->addWidget(gbViewerPreferences);
    pcSettings->addTab(tsView, QString());

    // Email
    tsEmailDoc = new QWidget;
    tsEmailDoc->setObjectName("tsEmailDoc");
    auto* email = new QVBoxLayout(tsEmailDoc);
    chkEmailAfterSave = new QCheckBox(tsEmailDoc);
    chkEmailAfterSave->setObjectName("chkEmailAfterSave");
    email->addWidget(chkEmailAfterSave);
    gbConnection = NewGroup(tsEmailDoc, "gbConnection");
    auto* connection = new QFormLayout(gbConnection);
    edtHost = NewEdit(gbConnection, "edtHost");
    edtUserID = NewEdit(gbConnection, "edtUserID");
    edtPassword = NewEdit(gbConnection, "edtPassword", false, true);
    connection->addRow("Host:", edtHost);
    connection->addRow("UserID:", edtUserID);
    connection->addRow("Password:", edtPassword);
    email->addWidget(gbConnection);
    gbAddresses = NewGroup(tsEmailDoc, "gbAddresses");
    auto* addresses = new QFormLayout(gbAddresses);
    edtTo = NewEdit(gbAddresses, "edtTo");
    edtCC = NewEdit(gbAddresses, "edtCC");
    edtBCC = NewEdit(gbAddresses, "edtBCC");
    edtFrom = NewEdit(gbAddresses, "edtFrom");
    addresses->addRow("To:", edtTo);
    addresses->addRow("CC:", edtCC);
    addresses->addRow("BCC:", edtBCC);
    addresses->addRow("From:", edtFrom);
    email->addWidget(gbAddresses);
    gbMessage = NewGroup(tsEmailDoc, "gbMessage");
    auto* message = new QFormLayout(gbMessage);
    edtSubject = NewEdit(gbMessage, "edtSubject");
    memoBody = new QPlainTextEdit(gbMessage);
    memoBody->setObjectName("memoBody");
    message->addRow("Subject:", edtSubject);
    message->addRow("Message:", memoBody);
    email->addWidget(gbMessage);
    pcSettings->addTab(tsEmailDoc, QString());

    // Compress
    tsCompress = new QWidget;
    tsCompress->setObjectName("tsCompress");
    auto* compress = new QVBoxLayout(tsCompress);
    chkCompressDoc = new QCheckBox(tsCompress);
    chkCompressDoc->setObjectName("chkCompressDoc");
    chkCompressDoc->setChecked(true);
    compress->addWidget(chkCompressDoc);
    gbCompType = NewGroup(tsCompress, "gbCompType");
    auto* compType = new QFormLayout(gbCompType);
    cbCompType = NewList(gbCompType, "cbCompType");
    cbCompLevel = NewList(gbCompType, "cbCompLevel");
    compType->addRow("Compression Type", cbCompType);
    compType->addRow("Compression Level", cbCompLevel);
    compress->addWidget(gbCompType);
    compress->addStretch();
    pcSettings->addTab(tsCompress, QString());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(chkEnableEncryption, &QCheckBox::clicked, this, [this] { chkEnableEncryptionClick(); });
    connect(chkEmailAfterSave, &QCheckBox::clicked, this, [this] { chkEmailAfterSaveClick(); });
    connect(chkCompressDoc, &QCheckBox::clicked, this, [this] { chkCompressDocClick(); });
    connect(cbCompType, &QComboBox::activated, this, [this] { cbCompTypeChange(); });
    connect(cbPageLayout, &QComboBox::activated, this, [this] { cbPageLayoutChange(); });
    connect(cbPageTransitionEffect, &QComboBox::activated, this, [this] { cbPageTransitionEffectChange(); });
    connect(rbAllPages, &QRadioButton::clicked, this, [this] { rbAllPagesClick(); });
    connect(rbPages, &QRadioButton::clicked, this, [this] { rbPagesClick(); });
    connect(edtPresentationPages, &QLineEdit::textEdited, this, [this] { edtPresentationPagesEdited(); });

    FormCreate();
}

void TqvPDFSettingsDlg::SetGroupEnabled(QWidget* Container, bool Enabled)
{
    for (QWidget* child : Container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->children().isEmpty())
            SetGroupEnabled(child, Enabled);
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child)) {
            QPalette palette = child->palette();
            palette.setColor(QPalette::Base, Enabled ? QColor(Qt::white) : QColor(0xF4, 0xF7, 0xFC));
            child->setPalette(palette);
        }
        child->setEnabled(Enabled);
    }
}

void TqvPDFSettingsDlg::FormCreate()
{
    setWindowTitle("Document Settings and Preferences");
    btnOK->setText("OK");
    btnCancel->setText("Cancel");
    pcSettings->setTabText(0, "General");
    pcSettings->setTabText(1, "Security");
    pcSettings->setTabText(2, "View");
    pcSettings->setTabText(3, "Email");
    pcSettings->setTabText(4, "Compress");
    chkOpenAfterSave->setText("Open After Save");
    gbDocInfo->setTitle("Document Information");
    gbUserPermissions->setTitle("User Permissions");
    chkEnableEncryption->setText("Encrypt Document ");
    gbPresentationMode->setTitle("Presentation Mode");
    gbPresentationPageRange->setTitle("Presentation Page range");
    rbAllPages->setText("All Pages");
    rbPages->setText("Pages:");
    gbViewerPreferences->setTitle("Viewer Preferences");
    chkEmailAfterSave->setText("Email After Save");
    chkCompressDoc->setText("Compress Document");

    cbPageLayout->addItems(PageLayouts());
    cbPageMode->addItems(PageModes());
    cbPageTransitionEffect->addItems(TransitionEffects());
    cbCompLevel->addItems(CompressionLevels());
    for (int i = 0; i < ViewerPreferenceItems().size(); ++i) {
        auto* item = new QListWidgetItem(ViewerPreferenceItems()[i], chklstViewerPreferences);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, i);
    }
    for (const QString& text : UserPermissionItems()) {
        auto* item = new QListWidgetItem(text, chklstUserPermissions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FLevelButtons->button(0)->setChecked(true);
    cbCompType->addItems(CompressionTypes());
    cbPageLayout->setCurrentIndex(0);
    cbPageMode->setCurrentIndex(0);
    cbPageTransitionEffect->setCurrentIndex(0);

    SetGroupEnabled(gbEncryption, false);
    SetGroupEnabled(gbConnection, false);
    SetGroupEnabled(gbAddresses, false);
    SetGroupEnabled(gbMessage, false);
    SetGroupEnabled(gbCompType, false);
}

void TqvPDFSettingsDlg::ClearAll()
{
    for (QLineEdit* edit : {edtTitle, edtKeywords, edtVersion, edtNoPages, edtOwnerPassword, edtConfirmOwnerPassword,
                            edtUserPassword, edtConfirmUserPassword, edtPresentationPages, edtHost, edtUserID,
                            edtPassword, edtFrom, edtTo, edtCC, edtBCC, edtSubject})
        edit->clear();
    memoBody->clear();
    cbPageLayout->setCurrentIndex(-1);
    cbPageMode->setCurrentIndex(-1);
    cbPageTransitionEffect->setCurrentIndex(-1);
    edtDur->setText("1");
    rbAllPages->setAutoExclusive(false);
    rbAllPages->setChecked(false);
    rbAllPages->setAutoExclusive(true);
}

void TqvPDFSettingsDlg::showEvent(QShowEvent* Event)
{
    TqvBaseDlg::showEvent(Event);
    FormShow();
}

void TqvPDFSettingsDlg::FormShow()
{
    TqvCustomPDFDocument* doc = GetPDFDoc();
    pcSettings->setCurrentWidget(tsDocInfo);
    TqvPDFInfo* info = doc ? doc->GetDocInfo() : nullptr;
    if (info) {
        edtTitle->setText(ToQ(info->GetTitle()));
        edtDocSubject->setText(ToQ(info->GetSubject()));
        edtAuthor->setText(ToQ(info->GetAuthor()));
        edtCreator->setText(ToQ(info->GetCreator()));
        edtKeywords->setText(ToQ(info->GetKeywords()));
    }
    FShownInfo = {edtTitle->text(), edtDocSubject->text(), edtAuthor->text(), edtKeywords->text()};
    edtProducer->setText(QString::fromStdString(TqvPDFBaseComponent::kAbout));
    chkCompressDoc->setChecked(true);
    SetGroupEnabled(gbCompType, true);
    cbCompType->setCurrentIndex(0);
    cbCompLevel->setCurrentIndex(1);
    chkEmailAfterSave->setChecked(false);
    chkEnableEncryption->setChecked(false);
    edtNoPages->setText(QString::number(doc ? doc->GetPageCount() : 0));
    chkEmailAfterSave->setChecked(doc && doc->GetEMailAfterSave());
    chkEmailAfterSaveClick();
    edtDur->setText("1");
    if (doc) {
        TqvPDFViewerPreferences* prefs = doc->GetViewerPreferences();
        const bool values[] = {prefs->GetHideToolbar(), prefs->GetHideMenubar(), prefs->GetHideWindowUI(),
                               prefs->GetFitWindow(), prefs->GetCenterWindow(), prefs->GetDisplayDocTitle()};
        for (int i = 0; i < 6; ++i)
            chklstViewerPreferences->item(i)->setCheckState(values[i] ? Qt::Checked : Qt::Unchecked);
    }
}

void TqvPDFSettingsDlg::chkEnableEncryptionClick()
{
    TqvCustomPDFDocument* doc = GetPDFDoc();
    // A plain document has no owner password to ask for: whoever saves it may encrypt it.
    const bool allowed = doc && (doc->GetIsOwner() || !doc->GetIsEncrypted());
    if (allowed) {
        SetGroupEnabled(gbEncryption, chkEnableEncryption->isChecked());
    } else {
        UiServices().Message(kOnlyOwner, mtInformation, mbOK);
        chkEnableEncryption->setChecked(true);
    }
}

void TqvPDFSettingsDlg::chkEmailAfterSaveClick()
{
    const bool on = chkEmailAfterSave->isChecked();
    SetGroupEnabled(gbConnection, on);
    SetGroupEnabled(gbAddresses, on);
    SetGroupEnabled(gbMessage, on);
}

void TqvPDFSettingsDlg::chkCompressDocClick()
{
    SetGroupEnabled(gbCompType, chkCompressDoc->isChecked());
}

void TqvPDFSettingsDlg::cbCompTypeChange()
{
    if (cbCompType->currentText() == "Runlength") {
        cbCompLevel->setEnabled(false);
        cbCompLevel->setCurrentIndex(0);
    } else {
        cbCompLevel->setEnabled(true);
        cbCompLevel->setCurrentIndex(3);
    }
}

void TqvPDFSettingsDlg::cbPageLayoutChange()
{
    if (cbPageTransitionEffect->currentIndex() > 0)
        cbPageLayout->setCurrentIndex(1);
}

void TqvPDFSettingsDlg::cbPageTransitionEffectChange()
{
    cbPageLayoutChange();
}

void TqvPDFSettingsDlg::rbPagesClick()
{
    edtPresentationPages->setEnabled(true);
    QPalette palette = edtPresentationPages->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edtPresentationPages->setPalette(palette);
}

void TqvPDFSettingsDlg::rbAllPagesClick()
{
    if (rbAllPages->isChecked())
        edtPresentationPages->clear();
}

void TqvPDFSettingsDlg::edtPresentationPagesEdited()
{
    rbPages->setChecked(true);
}

void TqvPDFSettingsDlg::btnOKClick()
{
    TqvCustomPDFDocument* doc = GetPDFDoc();
    // Only settings the user may change are taken, and only when typed the same twice.
    const bool encrypt = chkEnableEncryption->isChecked() && gbEncryption->isEnabled() &&
                         edtOwnerPassword->isEnabled();
    if (encrypt && (edtOwnerPassword->text() != edtConfirmOwnerPassword->text() ||
                    edtUserPassword->text() != edtConfirmUserPassword->text())) {
        UiServices().Message(kPasswordsDiffer, mtInformation, mbOK);
        return;
    }
    if (doc) {
        doc->SetOpenAfterSave(chkOpenAfterSave->isChecked());
        if (chkEmailAfterSave->isChecked()) {
            doc->SetEMailAfterSave(true);
            TqvEMailInfo& mail = doc->GetEMailInfo();
            mail.SetHost(FromQ(edtHost->text()));
            mail.SetUserID(FromQ(edtUserID->text()));
            mail.SetPassword(FromQ(edtPassword->text()));
            mail.SetBody(ToStrings(memoBody->toPlainText().split('\n')));
            mail.SetFromAddress(FromQ(edtFrom->text()));
            mail.SetSubject(FromQ(edtSubject->text()));
            mail.SetRecipientList(ToStrings(CommaText(edtTo->text())));
            mail.SetCCList(ToStrings(CommaText(edtCC->text())));
            mail.SetBCCList(ToStrings(CommaText(edtBCC->text())));
        } else {
            doc->SetEMailAfterSave(false);
        }
        if (TqvPDFInfo* info = doc->GetDocInfo(); info && doc->GetIsLoaded()) {
            const QStringList now{edtTitle->text(), edtDocSubject->text(), edtAuthor->text(), edtKeywords->text()};
            if (now[0] != FShownInfo.value(0))
                info->SetTitle(FromQ(now[0]));
            if (now[1] != FShownInfo.value(1))
                info->SetSubject(FromQ(now[1]));
            if (now[2] != FShownInfo.value(2))
                info->SetAuthor(FromQ(now[2]));
            if (now[3] != FShownInfo.value(3))
                info->SetKeywords(FromQ(now[3]));
        }
        if (encrypt) {
            TqvPDFEncryptionSettings& settings = doc->GetEncryption();
            settings.SetEnabled(true);
            settings.SetOwnerPassword(Bytes8(edtOwnerPassword->text()));
            settings.SetUserPassword(Bytes8(edtUserPassword->text()));
            settings.SetLevel(static_cast<qvCrypt::TqvPDFEncryptionLevel>(std::max(0, FLevelButtons->checkedId())));
            qvCrypt::TqvUserPermissions permissions;
            for (int i = 0; i < chklstUserPermissions->count(); ++i)
                if (chklstUserPermissions->item(i)->checkState() == Qt::Checked)
                    permissions.Include(kPermissionOfItem[i]);
            settings.SetUserPermissions(permissions);
            doc->RequestNewEncryption();
        }
    }
    if (chkCompressDoc->isChecked()) {
        gCompressionFilter = cbCompType->currentIndex() == 1 ? 1 : 0;
        static constexpr int kLevelOfItem[] = {0, 3, 1, 2};
        const int item = cbCompLevel->currentIndex();
        gCompressionLevel = item >= 0 && item < 4 ? kLevelOfItem[item] : 0;
    }
    accept();
}

} // namespace qv
