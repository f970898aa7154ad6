// The settings dialog offscreen, driven with QTest through a UI service that never blocks: what it
// shows, how its controls depend on each other, and what OK applies to the next save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

#include "components/qvPDFDoc.h"
#include "components/qvSettingsDlg.h"
#include "support/RecordingUiServices.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

// Shows the dialog without a modal loop, lets the test act on it, answers its result.
struct ScriptedUI : qvtest::TRecordingUiServices {
    // Called while the dialog is visible. Left empty, nothing acts on the dialog and ExecDialog
    // answers Rejected.
    std::function<void(QDialog&)> Script;
    std::vector<QString> Opened;

    // Stands in for a modal exec: the script runs to its end inside this call, so SaveToFile gets
    // its answer without an event loop waiting for a user.
    int ExecDialog(QDialog& Dialog) override
    {
        // A script that never closes the dialog counts as a cancel. It also lets a test read
        // Rejected after an OK that was refused.
        Dialog.setResult(QDialog::Rejected);
        Dialog.show();
        if (Script)
            Script(Dialog);
        const int result = Dialog.result();
        // Accepting or rejecting has hidden the dialog already; this covers a script that left it
        // open.
        Dialog.hide();
        return result;
    }
    bool OpenFile(const QString& FileName) override
    {
        // Only records the path and reports success, so no outside program starts during the
        // tests.
        Opened.push_back(FileName);
        return true;
    }
};

// The application lives for the whole suite, the scripted UI service for one test: SetUp installs
// it and TearDown puts the earlier one back.
class SettingsDialog : public ::testing::Test {
protected:
    // An application of its own, gone again after the suite (other suites expect none).
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv for its whole life, so they are static;
        // plain locals would be gone once this function returns.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        App() = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete App();
        App() = nullptr;
    }
    // Holds the pointer in a function-local static and returns it by reference, so that set-up and
    // tear-down can assign through the call.
    static QApplication*& App()
    {
        static QApplication* app = nullptr;
        return app;
    }
    // Moving the unique_ptr leaves the object where it is, so UI still refers to the installed
    // service afterwards.
    void SetUp() override { Previous = SetUiServices(std::move(Owned)); }
    // The service handed back here is the test's own and is destroyed at once; UI must not be used
    // after this.
    void TearDown() override { SetUiServices(std::move(Previous)); }

    // Searches the whole widget tree by object name and by class, so a widget of the right name
    // but another type counts as missing.
    template <class T>
    static T* Find(QDialog& D, const char* Name)
    {
        T* w = D.findChild<T*>(Name);
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    static void Click(QDialog& D, const char* Name) { QTest::mouseClick(Find<QWidget>(D, Name), Qt::LeftButton); }
    // Replaces the old text. Real key events pass through the dialog's key handling, which setText
    // would skip.
    static void Type(QDialog& D, const char* Name, const QString& Text)
    {
        QLineEdit* edit = Find<QLineEdit>(D, Name);
        edit->clear();
        QTest::keyClicks(edit, Text);
    }
    static void Choose(QDialog& D, const char* Name, const QString& Item)
    {
        QComboBox* combo = Find<QComboBox>(D, Name);
        const int index = combo->findText(Item);
        ASSERT_GE(index, 0) << Item.toStdString();
        combo->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by
        // hand to reach handlers connected to it.
        emit combo->activated(index);
    }

    // Must be declared before UI: members are initialised in declaration order, and UI binds to
    // the object made here.
    std::unique_ptr<ScriptedUI> Owned = std::make_unique<ScriptedUI>();
    ScriptedUI& UI = *Owned; // installed from SetUp to TearDown
    std::unique_ptr<TUiServices> Previous;
};

// Returns qpdf's report with its error output mixed in, so a password that fails shows up in the
// text. The default is the owner password of the encrypted corpus file.
std::string ShowEncryption(const std::string& File, const std::string& Password = "owner")
{
    std::string out;
    qvtest::RunCommand("qpdf --show-encryption --password='" + Password + "' '" + File + "' 2>&1", &out);
    return out;
}

TEST_F(SettingsDialog, ShowsTheDocumentAndCancelStopsTheSave)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    // Changed in memory only, so finding it in the dialog shows that the fields come from the
    // loaded document and not from the file.
    doc.GetDocInfo()->SetTitle(u"Shown title");
    doc.SetShowSetupDialog(true);
    // The expectations sit inside the script; without this flag a dialog that never opened would
    // let the test pass.
    bool shown = false;
    UI.Script = [&](QDialog& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), "Document Settings and Preferences");
        EXPECT_EQ(Find<QTabWidget>(d, "pcSettings")->currentWidget()->objectName(), "tsDocInfo");
        EXPECT_EQ(Find<QLineEdit>(d, "edtTitle")->text(), "Shown title");
        EXPECT_EQ(Find<QLineEdit>(d, "edtNoPages")->text(), "4");
        EXPECT_EQ(Find<QComboBox>(d, "cbCompType")->currentText(), "Flate");
        EXPECT_EQ(Find<QComboBox>(d, "cbCompLevel")->currentText(), "Fastest");
        // Encryption is off for this document, so the password and permission controls start
        // disabled.
        EXPECT_FALSE(Find<QLineEdit>(d, "edtOwnerPassword")->isEnabled());
        EXPECT_FALSE(Find<QListWidget>(d, "chklstUserPermissions")->isEnabled());
        EXPECT_FALSE(Find<QLineEdit>(d, "edtHost")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(d, "chkEnableEncryption")->isChecked());

        // Runlength has no levels; Flate comes back at the maximum.
        Choose(d, "cbCompType", "Runlength");
        EXPECT_FALSE(Find<QComboBox>(d, "cbCompLevel")->isEnabled());
        EXPECT_EQ(Find<QComboBox>(d, "cbCompLevel")->currentText(), "None");
        Choose(d, "cbCompType", "Flate");
        EXPECT_TRUE(Find<QComboBox>(d, "cbCompLevel")->isEnabled());
        EXPECT_EQ(Find<QComboBox>(d, "cbCompLevel")->currentText(), "Maximum");
        // A transition effect holds the layout at a single page.
        Choose(d, "cbPageTransitionEffect", "Dissolve");
        Choose(d, "cbPageLayout", "Two Column Left");
        EXPECT_EQ(Find<QComboBox>(d, "cbPageLayout")->currentText(), "Single Page");
        // Keys of the page-range edit pick "Pages:"; others are refused.
        QTest::keyClicks(Find<QLineEdit>(d, "edtPresentationPages"), "1-3,x5");
        // The x is refused and the rest goes through: "1-3,x5" becomes "1-3,5".
        EXPECT_EQ(Find<QLineEdit>(d, "edtPresentationPages")->text(), "1-3,5");
        EXPECT_TRUE(Find<QRadioButton>(d, "rbPages")->isChecked());
        QTest::keyClicks(Find<QLineEdit>(d, "edtDur"), "a2");
        // The field already held "1": the letter is refused and the 2 is appended, giving "12".
        EXPECT_EQ(Find<QLineEdit>(d, "edtDur")->text(), "12");
        Click(d, "btnCancel");
    };
    const std::string out = qvtest::MakeTempDir() + "/never.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_TRUE(shown);
    // The shell's test -e ends with a nonzero status when the file is missing: cancelling wrote
    // nothing.
    EXPECT_NE(qvtest::RunCommand("test -e '" + out + "'"), 0);
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.GetPageCount(), 4);
}

TEST_F(SettingsDialog, OkAppliesEncryptionInformationAndMail)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-minimal-document.pdf")));
    doc.SetShowSetupDialog(true);
    // Counts openings of the dialog, not clicks on OK. It must end at 1, because the refused OK
    // keeps the same dialog open.
    int rounds = 0;
    UI.Script = [&](QDialog& d) {
        ++rounds;
        Type(d, "edtTitle", "New title");
        Click(d, "chkEnableEncryption");
        EXPECT_TRUE(Find<QLineEdit>(d, "edtOwnerPassword")->isEnabled());
        Type(d, "edtOwnerPassword", "boss");
        Type(d, "edtConfirmOwnerPassword", "bos");
        Type(d, "edtUserPassword", "reader");
        Type(d, "edtConfirmUserPassword", "reader");
        Find<QRadioButton>(d, "rbLevel1")->setChecked(true);
        QListWidget* perms = Find<QListWidget>(d, "chklstUserPermissions");
        // Grants Copy alone, which the qpdf report below has to mirror: extraction allowed,
        // printing not.
        for (int i = 0; i < perms->count(); ++i)
            perms->item(i)->setCheckState(perms->item(i)->text() == "Copy" ? Qt::Checked : Qt::Unchecked);
        Click(d, "chkEmailAfterSave");
        Type(d, "edtTo", "a@example.org, b@example.org");
        // The owner confirmation differs: a message, and the dialog stays.
        Click(d, "btnOK");
        // Comparing the whole list also proves that no other message came before this one.
        EXPECT_EQ(UI.Messages, std::vector<QString>{TqvPDFSettingsDlg::kPasswordsDiffer});
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        Type(d, "edtConfirmOwnerPassword", "boss");
        Click(d, "btnOK");
        EXPECT_EQ(d.result(), QDialog::Accepted);
    };
    const std::string out = qvtest::MakeTempDir() + "/encrypted.pdf";
    doc.SaveToFile(out, false, true);
    EXPECT_EQ(rounds, 1);
    // The comma-separated text of edtTo has been split into its two addresses.
    EXPECT_EQ(doc.GetEMailInfo().GetRecipientList().size(), 2u);
    EXPECT_TRUE(doc.GetEMailAfterSave());
    const std::string shown = ShowEncryption(out, "boss");
    EXPECT_NE(shown.find("R = 3"), std::string::npos) << shown;
    // With this older kind of encryption the owner password is enough to recover the user
    // password, which is why qpdf can print it.
    EXPECT_NE(shown.find("User password = reader"), std::string::npos) << shown;
    EXPECT_NE(shown.find("print low resolution: not allowed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
    // Reloaded (with the new password) and titled.
    ASSERT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.GetDocInfo()->GetTitle(), u"New title");
    // Open after save is checked by default: the shell service was asked.
    EXPECT_EQ(UI.Opened, std::vector<QString>{QString::fromStdString(out)});
}

TEST_F(SettingsDialog, OnlyTheOwnerChangesEncryption)
{
    QV_REQUIRE_CORPUS();
    const std::string in = qvtest::CorpusFile("encrypted/rc4-128.pdf");
    TqvPDFDocument doc;
    // The user password opens the file but gives no owner rights, which is the state this test
    // needs.
    ASSERT_TRUE(doc.LoadFromFile(in, "user"));
    ASSERT_FALSE(doc.GetIsOwner());
    doc.SetShowSetupDialog(true);
    UI.Script = [&](QDialog& d) {
        // The file is encrypted, so the box starts checked and this click would clear it. The
        // dialog answers with a message and the box stays checked.
        Click(d, "chkEnableEncryption");
        EXPECT_EQ(UI.Messages, std::vector<QString>{TqvPDFSettingsDlg::kOnlyOwner});
        EXPECT_TRUE(Find<QCheckBox>(d, "chkEnableEncryption")->isChecked());
        EXPECT_FALSE(Find<QLineEdit>(d, "edtOwnerPassword")->isEnabled());
        // This box is checked by default; cleared, it must leave the list of opened files empty.
        Find<QCheckBox>(d, "chkOpenAfterSave")->setChecked(false);
        Click(d, "btnOK");
    };
    const std::string out = qvtest::MakeTempDir() + "/kept.pdf";
    doc.SaveToFile(out, false, false);
    // Equal reports mean that passwords, permissions and revision all came through the save
    // unchanged, although only the user password was given.
    EXPECT_EQ(ShowEncryption(out), ShowEncryption(in));
    EXPECT_TRUE(UI.Opened.empty());
}

TEST_F(SettingsDialog, SaveChangesNeverAsks)
{
    QV_REQUIRE_CORPUS();
    const std::string path = qvtest::MakeTempDir() + "/doc.pdf";
    // Works on a copy, since SaveChanges writes back to the document's own file and the corpus
    // must stay as it is.
    qvtest::WriteFileBytes(path, qvtest::ReadFileBytes(qvtest::CorpusFile("files/sample-minimal-document.pdf")));
    TqvPDFDocument doc;
    doc.SetFileName(path);  // loads, as LoadFromFile does
    ASSERT_TRUE(doc.GetIsLoaded());
    doc.SetShowSetupDialog(true);
    bool shown = false;
    UI.Script = [&](QDialog&) { shown = true; };
    doc.SaveChanges(true);
    EXPECT_FALSE(shown);
    // Skipping the dialog must not switch the setting off for later saves.
    EXPECT_TRUE(doc.GetShowSetupDialog());
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.GetFileName(), path);
    doc.SetFileName("");  // only clears the name
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_TRUE(doc.GetFileName().empty());
}

TEST_F(SettingsDialog, ACustomDialogHasTheDocumentWhileShown)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-minimal-document.pdf")));
    TqvBaseDlg custom;
    doc.SetSetupDialog(&custom);
    doc.SetShowSetupDialog(true);
    UI.Script = [&](QDialog& d) {
        // Compares addresses: the very object given to the document is shown, not a dialog built
        // in its place.
        EXPECT_EQ(&d, &custom);
        EXPECT_EQ(custom.GetPDFDoc(), &doc);
        // Without this the scripted service would answer Rejected and the save would be cancelled.
        d.accept();
    };
    TMemoryStream out;
    doc.SaveToStream(out, false);
    EXPECT_GT(out.GetSize(), 0);
    // The link to the document lasts only while the dialog is in use, so a dialog kept longer
    // holds no stale pointer.
    EXPECT_EQ(custom.GetPDFDoc(), nullptr);
}

} // namespace
