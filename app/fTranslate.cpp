/*
 * Lets a translator edit the translations in the language table and search through them. The
 * constructor builds the grid over a data source on its own TTable. FormCreate then ties that
 * table to the data module's language database and blocks inserts and deletes, so edits pass from
 * the grid straight into the table. The search moves the table's current row, and FSearchFromTop
 * carries over from one search to the next to say whether it starts at the first row or goes on
 * below the current one. Closing writes a pending edit first and then frees the window.
 */
#include "app/fTranslate.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTranslate::TfrmTranslate(QWidget* owner) : TForm(owner, QStringLiteral("frmTranslate"))
{
    SetCaption(QStringLiteral("Translate"));
    resize(1000, 600);

    tblTranslate = new TTable(this);
    tblTranslate->SetName(QStringLiteral("tblTranslate"));
    srcTranslate = new TDataSource(tblTranslate, this);
    srcTranslate->SetName(QStringLiteral("srcTranslate"));

    auto* layout = new QVBoxLayout(this);
    auto* findBar = new QHBoxLayout;
    lblFind = new QLabel(QStringLiteral("Text to find:"), this);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setMaxLength(128);
    btnFind = new QPushButton(QStringLiteral("Find"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    // Disabled because the search box starts empty; edtFindChange enables it once there is text
    // other than spaces.
    btnFind->setEnabled(false);
    findBar->addWidget(lblFind);
    findBar->addWidget(edtFind, 1);
    findBar->addWidget(btnFind);
    layout->addLayout(findBar);

    grdTranslate = new TDBGrid(this, QStringLiteral("grdTranslate"));
    grdTranslate->SetDataSource(srcTranslate);
    grdTranslate->AddColumn(QStringLiteral("colID"), QStringLiteral("ID"), QStringLiteral("ID"))
        ->SetVisible(false);
    grdTranslate->AddColumn(QStringLiteral("colForm"), QStringLiteral("Form"), QStringLiteral("Form"), 123)
        ->SetReadOnly(true);
    grdTranslate
        ->AddColumn(QStringLiteral("colOriginal"), QStringLiteral("Original"), QStringLiteral("Original"),
                    414)
        ->SetReadOnly(true);
    grdTranslate->AddColumn(QStringLiteral("colTranslated"), QStringLiteral("Translated"),
                            QStringLiteral("Translated"), 392);
    grdTranslate
        ->AddColumn(QStringLiteral("colVersion"), QStringLiteral("Version"), QStringLiteral("Version"))
        ->SetVisible(false);
    grdTranslate->SetSortingAllowed(false);
    // The column argument is ignored, so the whole focused row is highlighted. This is what makes
    // the row stand out where a search stops.
    grdTranslate->OnCellStyle = [](TDBGrid* grid, int row, TGridColumn*, QColor& background, QColor& text,
                                   QFont&) {
        if (row == grid->FocusedRow()) {
            background = grid->palette().color(QPalette::Highlight);
            text = Qt::white;
        }
    };
    layout->addWidget(grdTranslate, 1);

    auto* buttons = new QHBoxLayout;
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(edtFind, &QLineEdit::textChanged, this, [this] { edtFindChange(); });
    // Enter searches under the same condition as the button, so it does nothing while the box is
    // blank.
    connect(edtFind, &QLineEdit::returnPressed, this, [this] {
        if (btnFind->isEnabled())
            btnFindClick();
    });
    connect(btnFind, &QPushButton::clicked, this, [this] { btnFindClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    // Comes last, because FormCreate works on tblTranslate, which has to exist by then.
    CreateForm();
}

TfrmTranslate::~TfrmTranslate() = default;

// The open window is looked up among the owner's forms by the name the constructor passes to
// TForm, so the two strings must stay equal. Without an owner there is nothing to look through,
// and each call makes a new window.
TfrmTranslate* TfrmTranslate::ShowTranslator(TForm* owner)
{
    auto* form =
        owner ? qobject_cast<TfrmTranslate*>(owner->FindOwnedForm(QStringLiteral("frmTranslate"))) : nullptr;
    if (form) {
        form->SetWindowState(TWindowState::wsNormal);
        form->BringToFront();
        return form;
    }
    form = new TfrmTranslate(owner);
    form->Show();
    return form;
}

void TfrmTranslate::FormCreate()
{
    if (!Data)
        throw EDatabaseError(QStringLiteral("The translator needs the data module"));
    // The language table is opened before LanguageDatabase is read from the data module just
    // below.
    if (!Data->LanguageTableOpen())
        Data->OpenLanguageTable();
    tblTranslate->SetDatabase(Data->LanguageDatabase);
    tblTranslate->SetTableName(QLatin1String(LanguageTableName));
    // The program adds the rows; the translator only changes their translations.
    tblTranslate->BeforeInsert = [](TDataSet*) { Abort(); };
    tblTranslate->BeforeDelete = [](TDataSet*) { Abort(); };
    tblTranslate->Open();
    FSearchFromTop = true;
}

void TfrmTranslate::FormCloseQuery(bool& canClose)
{
    // The translation being typed is kept, as when the row is left; one that cannot be written
    // keeps the window open.
    try {
        // A table that never opened has no edit to write, so the window may close.
        if (tblTranslate->Active())
            tblTranslate->CheckBrowseMode();
    } catch (const Exception& e) {
        TModalHub::ShowMessage(e.Message());
        canClose = false;
    }
}

void TfrmTranslate::FormClose(TCloseAction& action)
{
    // The window is freed rather than hidden, so the next ShowTranslator builds a new one whose
    // search starts at the top.
    action = TCloseAction::caFree;
}

void TfrmTranslate::edtFindChange()
{
    // Uses the same trimming as btnFindClick, so text of spaces alone leaves the button off.
    btnFind->setEnabled(!edtFind->text().trimmed().isEmpty());
}

void TfrmTranslate::btnCloseClick()
{
    Close();
}

void TfrmTranslate::btnFindClick()
{
    // Both sides are compared in upper case, and spaces around the search text are dropped: " cat
    // " finds "Category".
    const QString needle = edtFind->text().trimmed().toUpper();
    if (needle.isEmpty() || !tblTranslate->Active())
        return;
    bool found = false;
    {
        THourglass hourglass;
        // The grid is not repainted for every row walked.
        struct TQuiet {
            TTable* Table;
            TDBGrid* Grid;
            TQuiet(TTable* table, TDBGrid* grid) : Table(table), Grid(grid)
            {
                Table->DisableControls();
                Grid->BeginUpdate();
            }
            // Runs however the block is left, also by an exception, and undoes the two calls in
            // reverse order. The message for a failed search comes after the block, when the grid
            // is live again.
            ~TQuiet()
            {
                Grid->EndUpdate();
                Table->EnableControls();
            }
        } quiet(tblTranslate, grdTranslate);
        // Taken before the first move, so that a failed search can return to the row it started
        // from.
        const TBookmark start = tblTranslate->GetBookmark();
        // With matches in rows 2 and 7, the first search stops at 2 and the second starts at 3 and
        // stops at 7. The third starts at 8, finds nothing and returns to 7, and the fourth starts
        // at the top and stops at 2 again.
        if (FSearchFromTop)
            tblTranslate->First();
        else
            tblTranslate->Next();
        FSearchFromTop = false;
        // Fetched once before the loop; the field gives the value of whichever row the table
        // stands on.
        TField* translated = tblTranslate->FieldByName(QStringLiteral("Translated"));
        while (!tblTranslate->Eof()) {
            if (translated->AsString().toUpper().contains(needle)) {
                found = true;
                break;
            }
            tblTranslate->Next();
        }
        if (!found) {
            // The next search starts from the top again.
            FSearchFromTop = true;
            if (start.Valid && tblTranslate->BookmarkValid(start))
                tblTranslate->GotoBookmark(start);
        }
    }
    if (!found)
        TModalHub::ShowMessage(QStringLiteral("No matches found"));
}
