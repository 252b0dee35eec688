// The journal entry editor's payroll import: the import window reads the payroll program's export
// file with its scheme and writes one new transaction; the editor then opens that transaction and
// saves it once more with the file's date and the base currency, so it is numbered and converted
// like any edited transaction.

#include "ledger/fJournalEntry.h"

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uProblemLog.h"
#include "ledger/fImport.h"
#include "ledger/uImportFile.h"
#include "ledger/uJournalEntry.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uRibbon.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <memory>

namespace {

// The editor is disabled while the import runs and enabled again however the run ends.
class TJournalImportDisable {
public:
    explicit TJournalImportDisable(TfrmJournalEntry& editor) : FEditor(editor)
    {
        FEditor.setEnabled(false);
        FEditor.BringToFront();
    }
    ~TJournalImportDisable()
    {
        FEditor.setEnabled(true);
        FEditor.BringToFront();
    }
    TJournalImportDisable(const TJournalImportDisable&) = delete;
    TJournalImportDisable& operator=(const TJournalImportDisable&) = delete;

private:
    TfrmJournalEntry& FEditor;
};

int JournalImportYear(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return y;
}

// An "Import" item: offered now, the import into a new transaction or into the current one.
void RunJournalImportItem(TfrmJournalEntry& editor, QAction* item, bool intoCurrent)
{
    editor.ImportMenuRule();
    if (!item->isVisible() || !item->isEnabled())
        return;
    editor.CopyIntoCurrent = intoCurrent;
    editor.btnImportPropertiesButtonClick();
}

} // namespace

void TfrmJournalEntry::BuildImportMenus()
{
    const auto item = [this](QToolButton* button, const char* name, std::function<void()> handler) {
        auto* menu = new QMenu(button);
        QAction* action = menu->addAction(QStringLiteral("Import"));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [handler] { handler(); });
        connect(menu, &QMenu::aboutToShow, this, [this] { ImportMenuRule(); });
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        return action;
    };
    miImportMain = item(btnNew, "miImportMain", [this] { btnImportMainClick(); });
    miImport2 = item(btnSaveAndNew, "miImport2", [this] { btnImport2Click(); });
    ImportMenuRule();
}

void TfrmJournalEntry::ImportMenuRule()
{
    // The payroll program is an Estonian one.
    miImportMain->setVisible(Localization && Localization->CountryCode().toUpper() == QLatin1String("EE"));
    miImport2->setEnabled(NewTransaction && FInMemory && justadded == QLatin1String(JournalEntryText::Yes));
}

void TfrmJournalEntry::btnImportMainClick()
{
    RunJournalImportItem(*this, miImportMain, false);
}

void TfrmJournalEntry::btnImport2Click()
{
    RunJournalImportItem(*this, miImport2, true);
}

void TfrmJournalEntry::btnImportPropertiesButtonClick()
{
    // A failure outside the import window (the working copy, the lock) is told; the editor stays
    // usable and the books keep what was stored.
    try {
        if (!CopyIntoCurrent)
            btnNewClick();
        // New may have been refused (no right, an edit kept open): nothing to import into.
        if (!FInMemory || justadded != QLatin1String(JournalEntryText::Yes))
            return;
        if (viimatikandekood == QLatin1String(JournalEntryText::NoRememberedCode)) {
            const int code = JournalSystemBatchCode(
                *Data->database, Data->TranslateText(QStringLiteral(" GL"), QStringLiteral("Data")),
                Data->TranslateText(QStringLiteral("GL"), QStringLiteral("Data")));
            lookupBatchCode->SetKeyValue(code);
            lookupBatchCodeName->SetKeyValue(code);
        }
        // The import window reads the header the editors show.
        cxEntries->PostEditor();
        StoreHeader();
        SetStayOnTop(false);
        TRibbonCommand* command = JournalImportCommand();
        if (command)
            SetTag(command, 0);
        TDateTime date = NoImportFileDate();
        bool imported = false;
        {
            TJournalImportDisable disabled(*this);
            auto import = std::make_unique<TfrmImport>();
            import->midaimportida = QStringLiteral("kanneFROMJOURNALS");
            try {
                import->PrepareImport();
                import->btnOpenFileClick(0);
                date = JournalImportYear(import->FileTransactionDate) != 1900
                           ? import->FileTransactionDate
                           : PayrollDateFromFileName(import->edtFile[0]->text());
                imported = import->PayrollImported || (command && Tag(command) == 1);
            } catch (const Exception& e) {
                // Reading the file failed; the import window writes nothing before it has read it all.
                LogProblem(e);
                Say(e.Message());
            }
        }
        // Nothing imported: the empty new transaction goes.
        if (!imported) {
            btnCancelClick();
            return;
        }
        if (command)
            SetTag(command, 0);
        // The import left the journal on its transaction, which the editor now opens and saves.
        btnCancelClick();
        btnEditClick();
        if (!FInMemory)
            return; // Edit said why; the transaction stays as the import wrote it
        if (JournalImportYear(date) != 1900) {
            datKuupaev->SetDate(date);
            datKuupaevExit();
        }
        lookupCurrency->SetKeyValue(BaseCurrencyOf(datKuupaev->Date()));
        lookupCurrencyCloseUp();
        StoreHeader();
        btnSaveClick();
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
}
