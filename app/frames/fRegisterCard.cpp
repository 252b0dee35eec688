/*
 * Runs a register card from its fields to its result. Enter is caught by an event filter and moves
 * along FOrder to the Save button, so AddButtonRow has to run before the fields are used. Choices
 * carry the row id as item data, which is how SelectId finds them. A derived btnOKClick hands its
 * write to FinishSave, which sets SavedId and Saved and closes the card, or leaves it open on
 * failure.
 */
#include "app/frames/fRegisterCard.h"

#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRights.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>

bool MayChangeRegister(const char* right, const char* section)
{
    if (!frmUserLogin || !RightDenied(frmUserLogin->UserValue(QLatin1String(right))))
        return true;
    ShowInMessageWindow(
        TranslatedText(QStringLiteral("You have no rights to change this register"), QLatin1String(section)));
    return false;
}

// Only the pointer to section is kept, so the text must outlive the card, as a string literal
// does.
TRegisterCard::TRegisterCard(QWidget* owner, const QString& name, const char* section)
    : TForm(owner, name), FSection(section)
{
}

TRegisterCard::~TRegisterCard() = default;

QString TRegisterCard::T(const QString& text) const
{
    return TranslatedText(text, QLatin1String(FSection));
}

QHBoxLayout* TRegisterCard::AddButtonRow(std::function<void()> help)
{
    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    // help is copied here because the F1 key below takes the original by move.
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), help);
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    // While Cancel is disabled, Esc must not close the card either.
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] {
        if (btnCancel->isEnabled())
            btnCancelClick();
    });
    AddHelpKey(this, std::move(help));
    return buttons;
}

// Fields in ownKeys stay in the order, so Enter can arrive at them, but they get no filter and
// must handle Enter themselves.
void TRegisterCard::SetFieldOrder(const QList<QWidget*>& order, const QList<QWidget*>& ownKeys)
{
    FOrder = order;
    for (QWidget* field : FOrder)
        if (!ownKeys.contains(field))
            field->installEventFilter(this);
}

// Null means that from is not in the order. With A, B, C and B disabled, A leads to C and C to
// Save. isHidden is true only for a field hidden itself, so the search also works before the card
// is shown.
QWidget* TRegisterCard::NextField(QWidget* from) const
{
    const qsizetype at = FOrder.indexOf(from);
    if (at < 0)
        return nullptr;
    for (qsizetype next = at + 1; next < FOrder.size(); ++next)
        if (!FOrder[next]->isHidden() && FOrder[next]->isEnabled())
            return FOrder[next];
    return btnOK;
}

void TRegisterCard::MoveOnFrom(QWidget* from)
{
    if (QWidget* next = NextField(from))
        next->setFocus();
}

bool TRegisterCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            FOrder.contains(static_cast<QWidget*>(watched))) {
            MoveOnFrom(static_cast<QWidget*>(watched));
            // Swallows the key, so Enter reaches neither the field nor a default button.
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

// The empty item is always index 0, which SelectId relies on, and stays the only one without a
// database. A row (7, "AB", "Name") reads "AB  Name" and carries 7.
void TRegisterCard::FillChoice(QComboBox* b, const QString& sql, const QVariantList& values,
                               const QVariant& empty)
{
    b->clear();
    b->addItem(QString(), empty);
    if (!Data || !Data->database)
        return;
    for (const QVariantList& r : Data->database->ExecuteRows(sql, values))
        b->addItem(r.size() > 2 ? r[1].toString() + QStringLiteral("  ") + r[2].toString() : r[1].toString(),
                   r[0].toInt());
}

void TRegisterCard::FillAccounts(QComboBox* b, const QVariant& empty)
{
    FillChoice(
        b,
        QStringLiteral("SELECT ID, CODE, NAME FROM ACCOUNTS WHERE ID <> 1 AND ISPARENT = 0 AND ID <> ? "
                       "ORDER BY CODE"),
        {Data ? Data->CurrentProfitAccountId : 0}, empty);
}

void TRegisterCard::FillCurrencies(QComboBox* b, const QVariant& empty)
{
    FillChoice(b, QStringLiteral("SELECT ID, CODE, NAME FROM CURRENCIES ORDER BY CODE"), {}, empty);
}

void TRegisterCard::SelectId(QComboBox* b, const QVariant& id)
{
    if (id.isNull()) {
        b->setCurrentIndex(0);
        return;
    }
    int index = b->findData(id.toInt());
    if (index < 0) {
        // An id the list lacks, say 42, is appended with "42" as its text, so saving the card
        // unchanged does not lose the stored value.
        b->addItem(QString::number(id.toInt()), id.toInt());
        index = b->count() - 1;
    }
    b->setCurrentIndex(index);
}

void TRegisterCard::FinishSave(const std::function<int()>& save, std::initializer_list<const char*> expected)
{
    try {
        SavedId = save();
    } catch (const Exception& e) {
        // What was typed stays for another try.
        bool known = false;
        // Compared before translation, so expected must hold the untranslated messages.
        for (const char* text : expected)
            known = known || e.Message() == QLatin1String(text);
        if (!known)
            LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    Saved = true;
    CloseDialog(*this, mrOk);
}

// SavedId is not reset, so a caller has to look at Saved first.
void TRegisterCard::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}
