/*
 * Edits the next numbers of three kinds of inventory documents and stores them in the company
 * database. FormShow reads the stored series into FLoaded and the fields, so Data and its database
 * must exist by then. Save checks the typed texts and passes them on together with FLoaded, which
 * lets the store step report series that changed meanwhile. FSaveFailed and FSaved carry the
 * outcome to FormCloseQuery, which asks before closing if a save failed and the fields still
 * differ from FLoaded.
 */
#include "app/fInventorySettings.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uSmallSettings.h"
#include "platform/rtl/uExceptions.h"
#include "app/uMainRoutines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmInventorySettings::TfrmInventorySettings(QWidget* owner)
    : TForm(owner, QStringLiteral("frmInventorySettings"))
{
    SetCaption(QStringLiteral("Inventory Settings"));
    SetTag(this, 1);
    auto* form = new QFormLayout(this);
    const auto field = [this, form](const char* name, const char* caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        auto* label = new QLabel(QLatin1String(caption), this);
        // "edtStockIn" loses its first three letters and gives "lblStockIn". btnSaveClick finds
        // the labels by these names, so renaming a field breaks its caption in the conflict
        // message.
        label->setObjectName(QStringLiteral("lbl") + QLatin1String(name).mid(3));
        SetTag(label, 1);
        form->addRow(label, edit);
        return edit;
    };
    edtStockIn = field("edtStockIn", "Next Inventory In Tr. No.:");
    edtStockOut = field("edtStockOut", "Next Inventory Out Tr. No.:");
    edtProduction = field("edtProduction", "Next Inventory Production Tr. No.:");
    // Enter moves on to the next series.
    connect(edtStockIn, &QLineEdit::returnPressed, edtStockOut, [this] { edtStockOut->setFocus(); });
    connect(edtStockOut, &QLineEdit::returnPressed, edtProduction, [this] { edtProduction->setFocus(); });

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        SetTag(b, 1);
        buttons->addWidget(b);
        return b;
    };
    btnSave = button("btnSave", "Save");
    btnCancel = button("btnCancel", "Cancel");
    btnHelp = button("btnHelp", "Help");
    form->addRow(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    AddHelpKey(this, [this] { btnHelpClick(); });
    if (Data)
        Data->TranslateForm(this, QStringLiteral("Settings"));
    if (frmMain)
        SetPlacementFile(frmMain->PrivateFolder + QStringLiteral("zolbek.ini"));
}

TfrmInventorySettings::~TfrmInventorySettings() = default;

void TfrmInventorySettings::FormShow()
{
    // These values are the base for both the conflict check and the question at closing. The flags
    // are reset with them, as an earlier showing may have left them set.
    FLoaded = ReadInventoryNumberSeries(*Data->database);
    FSaveFailed = false;
    FSaved = false;
    edtStockIn->setText(FLoaded.StockIn);
    edtStockOut->setText(FLoaded.StockOut);
    edtProduction->setText(FLoaded.Production);
}

TInventoryNumberSeries TfrmInventorySettings::Typed() const
{
    // The fields are returned as typed, and FormCloseQuery compares them as text: "007" counts as
    // a change from "7".
    return {edtStockIn->text(), edtStockOut->text(), edtProduction->text()};
}

void TfrmInventorySettings::btnSaveClick()
{
    // Comes before the checks, so the window's place is kept even when the numbers are refused.
    SavePlacement();
    // A text that is not a whole number up to 100000000 stays as typed and is refused here: stored
    // as 0 it would restart the numbering.
    for (const QLineEdit* edit : {edtStockIn, edtStockOut, edtProduction})
        if (!IsNumberSeriesText(edit->text())) {
            ShowInMessageWindow(
                Data->TranslateText(QLatin1String(NumberSeriesRefusedText), QStringLiteral("Data")));
            return;
        }
    const QString section = QStringLiteral("Settings");
    try {
        const TParamsSaveResult result = SaveInventoryNumberSeries(*Data->database, FLoaded, Typed());
        if (!result.Saved()) {
            // Documents took numbers meanwhile: the typed series would repeat or skip them.
            const QStringList& keys = InventoryNumberSeriesKeys();
            // The position of a key in InventoryNumberSeriesKeys picks the label, so both must
            // have the same order and length. An unknown key or a missing label falls back to the
            // key itself.
            const QLabel* labels[] = {findChild<QLabel*>(QStringLiteral("lblStockIn")),
                                      findChild<QLabel*>(QStringLiteral("lblStockOut")),
                                      findChild<QLabel*>(QStringLiteral("lblProduction"))};
            QStringList names;
            for (const QString& key : result.Conflicts) {
                const int i = int(keys.indexOf(key));
                // The field's caption in quotes, without its colon, as the message goes on after it.
                const QString caption = i >= 0 && labels[i] ? labels[i]->text() : key;
                names << QLatin1Char('"') +
                             (caption.endsWith(QLatin1Char(':')) ? caption.chopped(1) : caption) +
                             QLatin1Char('"');
            }
            FSaveFailed = true;
            // The names go in after translation, so a translated text has to keep its place
            // marker.
            ShowInMessageWindow(Data->TranslateText(QLatin1String(ParamsConflictText), section)
                                    .arg(names.join(QStringLiteral(", "))));
            return;
        }
    } catch (const Exception& e) {
        // Nothing was stored; the window stays open with what was typed.
        FSaveFailed = true;
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return;
    }
    // Set before the window closes, since FormCloseQuery lets it go without a question once this
    // is true.
    FSaved = true;
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TfrmInventorySettings::FormCloseQuery(bool& canClose)
{
    // Closing never traps the user; after a failed save it asks before dropping what was typed.
    if (FSaved || !FSaveFailed)
        return;
    // Fields typed back to what was loaded hold nothing to lose, so closing goes on without
    // asking.
    const TInventoryNumberSeries typed = Typed();
    if (typed.StockIn == FLoaded.StockIn && typed.StockOut == FLoaded.StockOut &&
        typed.Production == FLoaded.Production)
        return;
    canClose = AskDropUnsavedChanges(QStringLiteral("Settings"));
}

void TfrmInventorySettings::btnCancelClick()
{
    // Goes through FormCloseQuery like any other closing, so Cancel also asks after a failed save.
    Close();
}

void TfrmInventorySettings::btnHelpClick()
{
    ::ShowHelpTopic(QStringLiteral("201303121149"));
}
