// The main window's operations on the open company as a whole: the check that no other window is
// open, the company change, the refresh of the database, the reset of the window layouts, the work
// after each login, the keep-alive timer, the update notice after the window settings were read, and
// the VAT declaration entries.

#include "app/fMain.h"
#include "app/fMainCommands.h"

#include "app/fDialog.h"
#include "app/fLogin.h"
#include "app/fSplash.h"
#include "app/fUserLogin.h"
#include "app/uCompanyCommands.h"
#include "app/uData.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uRights.h"
#include "platform/db/uDatabase.h"
#include "platform/report/fReportDesigner.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace {

constexpr unsigned AfterLoginMessage = 1122;
// The long-lived document editors and lists, by module letter, whose lists the company change
// unfilters (the VAT declaration window keeps its own).
const char* const CompanyListLetters = "MOBCPVL";
// Windows without an editor letter that block while shown: the archive windows, and a report's
// preview (its report window stands hidden while the preview is open).
const char* const CompanyArchiveWindows[] = {"frmArchive", "frmArchiveOpen", "ppPrintPreview"};

// The main window's Close stays greyed while the company chooser has the ribbon: it follows the
// ribbon's state, which the chooser gives back when it closes.
class TCompanyCloseFollower : public QObject {
public:
    TCompanyCloseFollower(TfrmMain* main) : QObject(main), FMain(main) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && watched == FMain->dxRibbon1)
            FMain->SetCloseBoxAllowed(FMain->dxRibbon1->isEnabled());
        return false;
    }

private:
    TfrmMain* FMain;
};

QString CompanyRight(const char* field)
{
    return frmUserLogin ? frmUserLogin->UserValue(QLatin1String(field)) : QString();
}

void CompanyNormalCursor()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void CompanyClearListReloadFlags()
{
    for (const char letter : {'M', 'O'})
        if (TDocumentEditor* editor = DocumentEditor(letter))
            editor->ClearListReloadFlag();
}

// Closing the splash and raising the window are courtesies: their failures only go to the log.
void CompanyCloseSplash()
{
    try {
        if (frmSplash)
            frmSplash->SplashMessage(0);
    } catch (const Exception& e) {
        qWarning().noquote() << "Closing the splash window failed:" << e.Message();
    }
}

} // namespace

void TfrmMain::ConnectCompanyCommands()
{
    if (!updateinprogress) {
        updateinprogress = new QLabel(QLatin1String(UpdateLabelNeutral), this);
        updateinprogress->setObjectName(QStringLiteral("updateinprogress"));
        updateinprogress->hide();
    }
    dxRibbon1->installEventFilter(new TCompanyCloseFollower(this));
    TimerToPreventTimeOut->OnTimer = [this](TTimer*) { TimerToPreventTimeOutTimer(); };
    StartHooks.BuildDeclarationCommands = [this] { BuildDeclarationEntries(); };
    auto previousPost = StartHooks.PostMainMessage;
    StartHooks.PostMainMessage = [this, previousPost](unsigned message) {
        if (message == AfterLoginMessage)
            QTimer::singleShot(0, this, [this] { WMAfterLogin(); });
        else if (previousPost)
            previousPost(message);
    };
}

bool TfrmMain::CheckAllWindowsClosed()
{
    if (!Data || Data->lblAreAllFormsCreated != QLatin1String("True"))
        return true;
    bool closed = true;
    for (QObject* child : children()) {
        auto* form = qobject_cast<TForm*>(child);
        // The report designer is kept for the run; a window that freed itself is gone.
        if (!form || form == static_cast<QObject*>(FRepDesigner) || !FindOwnedForm(form->Name()) ||
            form->Name().toLower() == QLatin1String("frmmain"))
            continue;
        // A closed window is hidden: a document editor stays made after it closes, and a window that
        // frees itself stays among the children until the event loop frees it, also when the window
        // manager closed it. Either way it is no open window; a minimized one is.
        if (!form->isVisible())
            continue;
        closed = false;
    }
    for (const char* letter = CompanyListLetters; *letter && closed; ++letter)
        if (TDocumentEditor* editor = DocumentEditor(*letter))
            closed = !editor->AnyVisible();
    if (closed)
        if (TDocumentEditor* declaration = DocumentEditor('D'))
            closed = !declaration->AnyVisible();
    for (QWidget* window : QApplication::topLevelWidgets())
        for (const char* name : CompanyArchiveWindows)
            if (closed && window->isVisible() && window->objectName() == QLatin1String(name))
                closed = false;
    if (!closed) {
        // The window in the way is named and brought forward: it may lie hidden behind this one or be
        // minimized.
        TForm* open = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TForm*>(window);
            if (form && form != this && form != static_cast<QObject*>(FRepDesigner) && form->isVisible() &&
                form->Name().compare(QLatin1String("frmMsg"), Qt::CaseInsensitive) != 0) {
                open = form;
                break;
            }
        }
        QString text =
            TranslateMain(QStringLiteral("Before you can continue, please close all open windows"));
        if (open) {
            text += QLatin1Char('\n') + TranslateMain(QStringLiteral("Open window:")) + QLatin1Char(' ') +
                    (open->windowTitle().isEmpty() ? open->Name() : open->windowTitle());
            if (open->isMinimized())
                open->showNormal();
            open->raise();
            open->activateWindow();
        }
        ShowInMessageWindow(text);
    }
    return closed;
}

void TfrmMain::menChangeClick()
{
    if (!CheckAllWindowsClosed() || !ConfirmStopMailing(4))
        return;
    if (Data && Data->lblAreAllFormsCreated == QLatin1String("True"))
        for (const char* letter = CompanyListLetters; *letter; ++letter)
            if (TDocumentEditor* editor = DocumentEditor(*letter)) {
                try {
                    editor->ClearListFilter();
                } catch (const Exception& e) {
                    // The lists are read again for the next company anyway.
                    qWarning().noquote() << "Clearing a list filter failed:" << e.Message();
                }
            }
    if (!frmLogin)
        return;
    frmLogin->Hide();
    const bool loginShowing = frmUserLogin && frmUserLogin->Visible();
    dxRibbon1->setEnabled(false);
    SetCloseBoxAllowed(false);
    if (loginShowing) {
        // The user leaves the login for another company: closing it must not end the program.
        frmUserLogin->Hide();
        frmUserLogin->CloseProgram = false;
        frmUserLogin->Close();
    }
    frmLogin->OpenedForChange = true;
    frmLogin->Show();
    // Shown again rather than made anew, it would leave the keys with the main window.
    frmLogin->activateWindow();
    // From the login there is no company to go back to.
    frmLogin->btnNewCancel->setEnabled(!loginShowing);
}

void TfrmMain::Vrskenda1Click()
{
    ProcessMessages();
    if (!CheckAllWindowsClosed() || !Data)
        return;
    QVariant userId;
    if (frmUserLogin && frmUserLogin->tblUsers->Active() && !frmUserLogin->tblUsers->IsEmpty())
        userId = frmUserLogin->tblUsers->FieldByName(QStringLiteral("ID"))->AsInteger();
    {
        THourglass hourglass;
        Data->SetSessionActive(false);
        try {
            Data->OpenDatabase();
            NoDatabase = false;
        } catch (const Exception& e) {
            HandleOpenFailure(e);
            return;
        }
        CompanyClearListReloadFlags();
        // Opening the database may have opened the users again on their first row: the logged-in
        // user stays the one chosen at the login.
        if (frmUserLogin && userId.isValid()) {
            frmUserLogin->OpenUsers();
            frmUserLogin->tblUsers->Locate(QStringLiteral("ID"), userId);
        }
    }
}

void TfrmMain::Akendealgseadistusetaastamine1Click()
{
    if (!CheckAllWindowsClosed() || !ConfirmStopMailing(5))
        return;
    const int answer = ShowDialog(
        TranslateMain(QStringLiteral("Restoring Default Visual Settings")) + QStringLiteral("..."),
        TranslateMain(QStringLiteral(
            "To restore visual settings the program will be closed automatically. Do you want to proceed?")),
        0, {TranslateMain(QStringLiteral("Yes")), TranslateMain(QStringLiteral("No"))});
    if (answer != TfrmDialog::ButtonResult(0))
        return;
    ResetVisualSettingsOnExit = true;
    Close();
}

void TfrmMain::AfterMaintenanceWindow(TForm& window)
{
    QGuiApplication::restoreOverrideCursor();
    const auto* result = window.findChild<QLabel*>(QStringLiteral("indi"));
    if (!result || result->text() != QLatin1String("jaa"))
        return;
    TModalHub::ShowMessage(TranslateMain(QStringLiteral("Restoring completed. Please restart the program")));
    if (Data)
        Data->SetSessionActive(false);
    Close();
}

void TfrmMain::WMAfterLogin()
{
    CompanyNormalCursor();
    CompanyClearListReloadFlags();
    if (!Data || NoDatabase || !CompanySettingsIncomplete(*Data->database))
        return;
    // A user who may not change the settings is not asked to fill them.
    if (RightDenied(CompanyRight("SETTINGS")))
        return;
    const TWindowFactory factory = WindowFactory(QStringLiteral("frmParams"));
    if (!factory) {
        qWarning().noquote()
            << "The company settings are incomplete, and the settings window is not available";
        return;
    }
    std::unique_ptr<TForm> settings(factory(*this, 3));
    if (settings)
        settings->ShowModal();
}

void TfrmMain::TimerToPreventTimeOutTimer()
{
    if (!Data || !Data->tblTaxes->Active())
        return;
    try {
        Data->tblTaxes->Refresh();
    } catch (const Exception& e) {
        // The next command that reads the database reports a lost connection.
        LogProblem(e);
    }
}

void TfrmMain::FormStorage1RestorePlacement()
{
    const QString file = PlacementFile();
    const QString key = QStringLiteral("updateinprogress");
    if (!file.isEmpty() && QFileInfo::exists(file))
        updateinprogress->setText(TIniFile(file).ReadString(Name(), key, QLatin1String(UpdateLabelNeutral)));
    const TUpdateNotice notice = DecideUpdateNotice(updateinprogress->text(), ver_label->text());
    if (notice != TUpdateNotice::None) {
        if (!QFileInfo::exists(ProgramFolder + QStringLiteral("development.txt")))
            CompanyCloseSplash();
        const QString updateMarker = PrivateFolder + QStringLiteral("dontDoDatabaseUpdate.txt");
        bool tell = true;
        if (notice == TUpdateNotice::Failed) {
            tell = !QFileInfo::exists(updateMarker);
        } else if (QFileInfo::exists(updateMarker) && !QFile::remove(updateMarker)) {
            qWarning().noquote() << "Could not delete" << updateMarker;
        }
        if (tell) {
            BringToFront();
            TModalHub::ShowMessage(TranslateMain(notice == TUpdateNotice::Completed
                                                     ? QStringLiteral("Update completed")
                                                     : QStringLiteral("Update failed. Please try again or "
                                                                      "re-install the program")));
        }
        // Told once: the next start finds the neutral text.
        updateinprogress->setText(QLatin1String(UpdateLabelNeutral));
        if (!file.isEmpty()) {
            try {
                TIniFile(file).WriteString(Name(), key, updateinprogress->text());
                SavePlacement();
            } catch (const Exception& e) {
                LogProblem(e);
            }
        }
    }
    raise();
    Timer1->SetEnabled(true);
}

void TfrmMain::BuildDeclarationEntries()
{
    DeclarationCount = 0;
    DeclarationNamesList.clear();
    DeclarationIdsList.clear();
    ClearDeclarationNames();
    const QString folder = Localization ? Localization->FormsFolder : QString();
    QList<TDeclarationDefinition> definitions;
    const QString file = QDir(folder).filePath(QLatin1String(DeclarationDefinitionsFileName));
    if (!folder.isEmpty() && QFileInfo(file).isFile()) {
        try {
            TDatabase database;
            AttachDeclarationDefinitions(database, file);
            definitions = DistinctDeclarations(database);
        } catch (const Exception& e) {
            // Without definitions "&Taxes" opens the country's declaration as designed.
            LogProblem(e);
        }
    }
    for (const TDeclarationDefinition& definition : std::as_const(definitions)) {
        if (!IsNewDeclarationName(definition.Name))
            continue;
        AddDeclarationName(definition.Name);
        DeclarationNamesList << definition.Name;
        DeclarationIdsList << definition.Id;
        ++DeclarationCount;
    }
    if (frmUserLogin)
        frmUserLogin->DeclarationDefinitionCount = DeclarationCount;
    TRibbonCommand* taxes = Command(QStringLiteral("menDeclaration"));
    if (!taxes)
        return;
    taxes->SetVisible(true);
    if (DeclarationCount == 1) {
        SetTag(taxes, DeclarationIdsList.first().toInt());
        taxes->OnClick = [this](TRibbonCommand* sender) { TaxButtonOnClick(sender); };
    } else {
        SetTag(taxes, 1);
        taxes->OnClick = [this](TRibbonCommand* sender) {
            RunCommand(QStringLiteral("menKibedeklaratsioon1Click"), sender);
        };
    }
}
