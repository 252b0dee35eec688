#include "app/fInventorySettings.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uSmallSettings.h"
#include "platform/rtl/uExceptions.h"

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
    const TInventoryNumberSeries series = ReadInventoryNumberSeries(*Data->database);
    edtStockIn->setText(series.StockIn);
    edtStockOut->setText(series.StockOut);
    edtProduction->setText(series.Production);
}

void TfrmInventorySettings::btnSaveClick()
{
    SavePlacement();
    // A text that is not a whole number up to 100000000 stays as typed and is refused here: stored
    // as 0 it would restart the numbering.
    for (const QLineEdit* edit : {edtStockIn, edtStockOut, edtProduction})
        if (!IsNumberSeriesText(edit->text())) {
            ShowInMessageWindow(
                Data->TranslateText(QLatin1String(NumberSeriesRefusedText), QStringLiteral("Data")));
            return;
        }
    try {
        SaveInventoryNumberSeries(*Data->database,
                                  {edtStockIn->text(), edtStockOut->text(), edtProduction->text()});
    } catch (const Exception& e) {
        // Nothing was stored; the window stays open with what was typed.
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return;
    }
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TfrmInventorySettings::btnCancelClick()
{
    Close();
}

void TfrmInventorySettings::btnHelpClick()
{
    if (frmMain)
        frmMain->ShowHelpTopic(QStringLiteral("201303121149"));
}
