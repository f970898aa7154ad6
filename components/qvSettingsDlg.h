// The settings dialog shown before a save: document information, encryption, view, e-mail and
// compression. OK applies the save options, the e-mail settings, the document information and,
// when the confirmations match, new encryption; Cancel stops the save.
#pragma once

#include <QStringList>

#include "components/qvCstPDFDoc.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qv {

// The compression chosen at the last OK: filter 0 Flate, 1 Runlength; level None 0, Fastest 3,
// Normal 1, Maximum 2. Nothing else reads them.
int SettingsCompressionFilter();
int SettingsCompressionLevel();

class TqvPDFSettingsDlg : public TqvBaseDlg {
public:
    static constexpr const char* kOnlyOwner = "Only the owner can change the encryption settings";
    static constexpr const char* kPasswordsDiffer = "The passwords and their confirmations do not match";

    explicit TqvPDFSettingsDlg(QWidget* Parent = nullptr);

    // Empties the edits and the view lists (nothing calls it on its own).
    void ClearAll();
    // Enables or disables every control inside Container, at any depth (not Container itself).
    static void SetGroupEnabled(QWidget* Container, bool Enabled);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void btnOKClick();
    void chkEnableEncryptionClick();
    void chkEmailAfterSaveClick();
    void chkCompressDocClick();
    void cbCompTypeChange();
    void cbPageLayoutChange();
    void cbPageTransitionEffectChange();
    void rbAllPagesClick();
    void rbPagesClick();
    void edtPresentationPagesEdited();

    QTabWidget* pcSettings;
    QWidget* tsDocInfo;
    QWidget* tsSecurity;
    QWidget* tsView;
    QWidget* tsEmailDoc;
    QWidget* tsCompress;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    // General
    QCheckBox* chkOpenAfterSave;
    QGroupBox* gbDocInfo;
    QLineEdit* edtCreator;
    QLineEdit* edtProducer;
    QLineEdit* edtVersion;
    QLineEdit* edtNoPages;
    QLineEdit* edtTitle;
    QLineEdit* edtDocSubject;
    QLineEdit* edtAuthor;
    QLineEdit* edtKeywords;
    // Security
    QCheckBox* chkEnableEncryption;
    QGroupBox* gbEncryption;
    QLineEdit* edtOwnerPassword;
    QLineEdit* edtConfirmOwnerPassword;
    QLineEdit* edtUserPassword;
    QLineEdit* edtConfirmUserPassword;
    QGroupBox* rgEncryptionLevel;
    QButtonGroup* FLevelButtons;
    QGroupBox* gbUserPermissions;
    QListWidget* chklstUserPermissions;
    // View
    QComboBox* cbPageLayout;
    QComboBox* cbPageMode;
    QGroupBox* gbPresentationMode;
    QComboBox* cbPageTransitionEffect;
    QLineEdit* edtDur;
    QGroupBox* gbPresentationPageRange;
    QRadioButton* rbAllPages;
    QRadioButton* rbPages;
    QLineEdit* edtPresentationPages;
    QGroupBox* gbViewerPreferences;
    QListWidget* chklstViewerPreferences;
    // Email
    QCheckBox* chkEmailAfterSave;
    QGroupBox* gbConnection;
    QLineEdit* edtHost;
    QLineEdit* edtUserID;
    QLineEdit* edtPassword;
    QGroupBox* gbAddresses;
    QLineEdit* edtTo;
    QLineEdit* edtCC;
    QLineEdit* edtBCC;
    QLineEdit* edtFrom;
    QGroupBox* gbMessage;
    QLineEdit* edtSubject;
    QPlainTextEdit* memoBody;
    // Compress
    QCheckBox* chkCompressDoc;
    QGroupBox* gbCompType;
    QComboBox* cbCompType;
    QComboBox* cbCompLevel;

    // The information as shown, so OK writes only what was edited.
    QStringList FShownInfo;
};

} // namespace qv
