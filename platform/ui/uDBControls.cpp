/*
 * Binds Qt editors to one field of a data source's current record. Each control owns an FLink:
 * signals of the source reach it, Reload calls OnDataChange, and the control's Load shows the
 * field. The other way, typing calls BeginTyping, which puts the dataset into edit state;
 * finishing the edit, or the dataset's UpdatingRecord signal, then has the text read and stored
 * through Write. Check boxes and radio buttons store at once when clicked. FUpdating holds back a
 * link's reloads during its own changes, and FTyping marks text not yet stored.
 */
#include "platform/ui/uDBControls.h"
#include "platform/ui/uWholeText.h"
#include "platform/ui/uCellText.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTypedNumber.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

// ---------------------------------------------------------------- link

TFieldDataLink::TFieldDataLink(QObject* owner) : QObject(owner) {}

void TFieldDataLink::SetDataSource(TDataSource* source)
{
    // Without this a replaced source would go on reloading the control, and a source set twice
    // would call it twice for each signal.
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = source;
    if (source) {
        connect(source, &TDataSource::DataChange, this, [this](TField* field) {
            // The link's own change sends this signal too; reloading then would replace the text
            // being typed with the field's old value.
            if (FUpdating)
                return;
            TrackDataSet();
            // A null field counts as a change of the whole record. A change to another field
            // leaves this control and its typed text alone.
            if (!field || field == Field())
                Reload();
        });
        connect(source, &TDataSource::StateChange, this, [this] {
            // OnStateChange is told even of a change this link makes itself; only the reload is
            // held back.
            TrackDataSet();
            if (OnStateChange)
                OnStateChange();
            if (!FUpdating)
                Reload();
        });
    }
    TrackDataSet();
    Reload();
}

void TFieldDataLink::TrackDataSet()
{
    // The source can be given another dataset later, so each signal compares again. The early
    // return keeps UpdatingRecord connected once for the same dataset.
    TDataSet* current = DataSet();
    if (FDataSet == current)
        return;
    if (FDataSet)
        disconnect(FDataSet, &TDataSet::UpdatingRecord, this, nullptr);
    FDataSet = current;
    if (current)
        connect(current, &TDataSet::UpdatingRecord, this, [this] {
            // Text still being typed gets into the record this way when the dataset is updated
            // before the editor is left. With nothing typed the field is not touched.
            if (FTyping && !FUpdating && OnUpdateData)
                OnUpdateData();
        });
}

void TFieldDataLink::Reload()
{
    // Cleared before the control loads: from here the field's value counts, and the text and memo
    // editors store nothing until the user types again.
    FTyping = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::SetFieldName(const QString& name)
{
    FFieldName = name;
    Reload();
}

TDataSet* TFieldDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

TField* TFieldDataLink::Field() const
{
    TDataSet* ds = DataSet();
    // Looked up afresh at each call, so no pointer to a field is kept when the dataset closes or
    // changes. Null for a closed dataset, no name or an unknown field.
    return ds && ds->Active() && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

bool TFieldDataLink::CanModify() const
{
    TDataSet* ds = DataSet();
    TField* f = Field();
    return ds && f && !f->ReadOnly() && ds->CanModify() && (!FDataSource || FDataSource->Enabled());
}

bool TFieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    TDataSet* ds = DataSet();
    // A dataset already in edit or insert state is left as it is. The state is read again
    // afterwards, so the result tells whether the record really can be changed.
    if (ds->State() == dsBrowse)
        ds->Edit();
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

// Runs a change of the dataset with the reload of this editor held back; an error of the dataset or
// the field (validation) is shown and counts as not done.
bool TFieldDataLink::Guarded(const std::function<bool()>& change)
{
    // FUpdating stays set while the message is open, so signals arriving meanwhile do not reload
    // the control. EAbort shows no message but also ends in false.
    FUpdating = true;
    bool ok = false;
    try {
        ok = change();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        TModalHub::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
    FUpdating = false;
    return ok;
}

bool TFieldDataLink::Write(const std::function<void(TField*)>& fn)
{
    if (!CanModify())
        return false;
    // Edit runs inside the guard as well, because the change of state sends signals that would
    // reload the control before fn has stored its value. The field is looked up after Edit has
    // succeeded.
    const bool ok = Guarded([&] {
        if (!Edit())
            return false;
        fn(Field());
        return true;
    });
    // Typing is over whether or not the value was stored. After a failure the control goes back to
    // the field's value; after a success it keeps what it shows.
    FTyping = false;
    if (!ok)
        Reload();
    return ok;
}

bool TFieldDataLink::BeginTyping()
{
    // Only the first change of the text does the work; later ones return here until a write or a
    // reload ends the typing.
    if (FTyping)
        return true;
    if (!CanModify())
        return false;
    // Entering edit state re-reads the row for the other editors, not for this one's typed text.
    FTyping = Guarded([this] { return Edit(); });
    // When edit state is refused, the reload takes back the characters just typed.
    if (!FTyping)
        Reload();
    return FTyping;
}

// ---------------------------------------------------------------- edit

TDBEdit::TDBEdit(QWidget* parent, const QString& name) : QLineEdit(parent), FLink(this)
{
    if (!name.isEmpty())
        setObjectName(name);
    FLink.OnDataChange = [this] { Load(); };
    FLink.OnUpdateData = [this] { Commit(); };
    // textEdited is sent for the user's changes only, not for setText, so Load needs no flag to
    // tell itself from typing.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (FLink.DataSource())
            FLink.BeginTyping();
    });
    connect(this, &QLineEdit::editingFinished, this, [this] { Commit(); });
}

void TDBEdit::SetNumberCaption(const QString& caption, std::function<void(const QString&)> say,
                               std::function<QString(const QString&)> translate)
{
    // A caption that is not empty turns the editor into a number editor: Commit then parses the
    // text and stores a float instead of the string.
    FNumberCaption = caption;
    FSay = std::move(say);
    FTranslate = std::move(translate);
}

QString TDBEdit::NumberRefusal() const
{
    if (FNumberCaption.isEmpty())
        return {};
    const QString typed = text();
    const TTypedNumber reading = ReadTypedNumber(typed);
    if (reading.Kind == TTypedNumberKind::Empty)
        return {};
    if (!reading.IsNumber())
        return TypedNumberRefusal(reading, typed, FNumberCaption, FTranslate);
    // FNumberCheck sees only a text that has been read as a number; an empty result from it means
    // the value is accepted.
    return FNumberCheck ? FNumberCheck(reading.Value) : QString();
}

void TDBEdit::Commit()
{
    // editingFinished also comes when an untouched editor is left; storing then would put the
    // record into edit state for nothing.
    if (!FLink.Typing())
        return;
    const QString typed = text();
    if (FNumberCaption.isEmpty()) {
        FLink.Write([&typed](TField* f) { f->SetAsString(typed); });
        return;
    }
    const TTypedNumber reading = ReadTypedNumber(typed);
    if (const QString refusal = NumberRefusal(); !refusal.isEmpty()) {
        // Still typing: the text stays, and a post of the row meanwhile keeps the field's value.
        if (typed != FRefusedText) {
            // Remembered before the message opens, so a Commit that runs while it is open, or
            // again on the same text, does not repeat it. The field's text is kept too, for Load
            // to see whether the field has changed since.
            FRefusedText = typed;
            FRefusedFieldText = FLink.Field() ? FLink.Field()->Text() : QString();
            if (FSay)
                FSay(refusal);
            else
                TModalHub::ShowMessage(refusal);
        }
        return;
    }
    FRefusedText.clear();
    // Blank text clears the field; it is not stored as 0.
    FLink.Write([&reading](TField* f) {
        if (reading.IsNumber())
            f->SetAsFloat(reading.Value);
        else
            f->Clear();
    });
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event); // the typed text is taken or refused here
    const Qt::FocusReason reason = event->reason();
    // Another window or the editor's own pop-up taking the focus is no leaving of the field.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // Focus returns only while the refused text stands unchanged. A hidden, disabled or read-only
    // editor lets it go, since the user could not mend the text there.
    if (!FRefusedText.isEmpty() && text() == FRefusedText && isEnabled() && isVisible() && !isReadOnly())
        TakeFocusBack(this);
}

void TDBEdit::Load()
{
    TField* f = FLink.Field();
    if (f && f->DataType() == ftString && f->Size() > 0)
        setMaxLength(f->Size());
    const QString text = f ? f->Text() : QString();
    // Refused text stays for the user to mend while its row is still being edited and the field
    // still holds what it held (the row re-read for another editor or a line); else it goes.
    const TDataSet* ds = FLink.DataSet();
    const bool editing =
        ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
    if (FRefusedText.isEmpty() || this->text() != FRefusedText || text != FRefusedFieldText || !editing) {
        FRefusedText.clear();
        // Setting equal text would still move the cursor and drop the undo history.
        if (text != this->text())
            setText(text);
    }
    // Without a data source the read-only state is left as the owner of the editor set it.
    if (FLink.DataSource())
        setReadOnly(!f || !FLink.CanModify());
}

// ---------------------------------------------------------------- memo

TDBMemo::TDBMemo(QWidget* parent, const QString& name) : QPlainTextEdit(parent), FLink(this)
{
    if (!name.isEmpty())
        setObjectName(name);
    FLink.OnDataChange = [this] { Load(); };
    FLink.OnUpdateData = [this] { Commit(); };
    // Unlike textEdited, textChanged also fires for setPlainText, so FLoading must keep Load from
    // counting as typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!FLoading && FLink.DataSource())
            FLink.BeginTyping();
    });
}

void TDBMemo::Commit()
{
    if (!FLink.Typing())
        return;
    QString text = toPlainText();
    // toPlainText parts lines with '\n' alone. With LineBreak "\r\n", "a\nb" is stored as
    // "a\r\nb", and Load turns it back.
    if (LineBreak != QLatin1String("\n"))
        text.replace(QLatin1Char('\n'), LineBreak);
    FLink.Write([&text](TField* f) { f->SetAsString(text); });
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    // QPlainTextEdit has no editingFinished signal, so leaving the memo is what stores its text.
    QPlainTextEdit::focusOutEvent(event);
    Commit();
}

void TDBMemo::Load()
{
    TField* f = FLink.Field();
    QString text = f ? f->AsString() : QString();
    // Brought to the editor's own line ends before comparing; otherwise text with "\r\n" would
    // look changed at each load and be set again, losing the cursor's place.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text != toPlainText()) {
        FLoading = true;
        setPlainText(text);
        FLoading = false;
    }
    if (FLink.DataSource())
        setReadOnly(!f || !FLink.CanModify());
}

QStringList TDBMemo::Lines() const
{
    const QString text = toPlainText();
    // Splitting an empty text would give one empty line, not an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TDBMemo::SetLines(const QStringList& lines)
{
    // FLoading is not set here, so on a bound memo new lines count as typing and are stored by the
    // next Commit.
    setPlainText(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- check box

TDBCheckBox::TDBCheckBox(QWidget* parent, const QString& name, const QString& caption)
    : QCheckBox(caption, parent), FLink(this)
{
    if (!name.isEmpty())
        setObjectName(name);
    FLink.OnDataChange = [this] { Load(); };
    connect(this, &QCheckBox::toggled, this, [this](bool on) { Clicked(on); });
}

void TDBCheckBox::Load()
{
    TField* f = FLink.Field();
    bool on = false;
    if (f && !f->IsNull()) {
        if (f->DataType() == ftBoolean)
            on = f->AsBoolean();
        else {
            // ValueChecked may list several values: with "Y;1" both "y" and "1" check the box. A
            // null field or a value outside the list leaves it unchecked.
            const QString value = f->AsString();
            for (const QString& v : ValueChecked.split(QLatin1Char(';')))
                if (value.compare(v, Qt::CaseInsensitive) == 0)
                    on = true;
        }
    }
    // setChecked sends toggled when the state changes; the flag keeps Clicked from writing the
    // loaded value back.
    FLoading = true;
    setChecked(on);
    FLoading = false;
    if (FLink.DataSource())
        setEnabled(f && FLink.CanModify());
}

void TDBCheckBox::Clicked(bool on)
{
    if (FLoading)
        return;
    if (FLink.DataSource()) {
        // Reading accepts the whole list, but writing uses its first entry: "Y;1" stores "Y".
        const QString checked = ValueChecked.section(QLatin1Char(';'), 0, 0);
        const QString unchecked = ValueUnchecked.section(QLatin1Char(';'), 0, 0);
        FLink.Write([&](TField* f) {
            if (f->DataType() == ftBoolean)
                f->SetAsBoolean(on);
            else
                f->SetAsString(on ? checked : unchecked);
        });
    }
    // Called after the write, and also for a box without a data source, but not for a change made
    // by Load.
    if (OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------- radio group

TDBRadioGroup::TDBRadioGroup(QWidget* parent, const QString& name, const QString& caption)
    : QGroupBox(caption, parent), FLink(this), FGroup(new QButtonGroup(this)), FLayout(new QVBoxLayout(this))
{
    if (!name.isEmpty())
        setObjectName(name);
    FLink.OnDataChange = [this] { Load(); };
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // The button that goes off is reported too; acting on it would store the old choice before
        // the new one.
        if (on)
            Chosen(id);
    });
}

void TDBRadioGroup::SetItems(const QStringList& items)
{
    const bool sameCount = items.size() == FItems.size();
    FItems = items;
    // With an equal count only the captions change, so the buttons and the current choice stay.
    // Another count makes new buttons.
    if (sameCount) {
        for (int i = 0; i < items.size(); ++i)
            if (QAbstractButton* b = FGroup->button(i))
                b->setText(items[i]);
        return;
    }
    Rebuild();
}

void TDBRadioGroup::SetValues(const QStringList& values)
{
    FValues = values;
    Load();
}

void TDBRadioGroup::Rebuild()
{
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    for (QAbstractButton* b : FGroup->buttons()) {
        FGroup->removeButton(b);
        delete b;
    }
    for (int i = 0; i < FItems.size(); ++i) {
        auto* b = new QRadioButton(FItems[i], this);
        // The id is the item's position, which ItemIndex returns and which also finds the stored
        // value in FValues.
        FGroup->addButton(b, i);
        FLayout->addWidget(b);
    }
    Load();
}

int TDBRadioGroup::ItemIndex() const
{
    return FGroup->checkedId();
}

void TDBRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* b = FGroup->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = FGroup->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for the moment. This is how index -1 shows no choice.
        FGroup->setExclusive(false);
        checked->setChecked(false);
        FGroup->setExclusive(true);
    }
}

void TDBRadioGroup::Load()
{
    TField* f = FLink.Field();
    if (!FLink.DataSource())
        return;
    int index = -1;
    if (f && !f->IsNull()) {
        const QString value = f->AsString();
        // Without FValues the captions themselves are the stored values. A value found in neither
        // list gives -1, so no button is checked.
        const QStringList& keys = FValues.isEmpty() ? FItems : FValues;
        index = keys.indexOf(value);
    }
    FLoading = true;
    SetItemIndex(index);
    FLoading = false;
    setEnabled(f && FLink.CanModify());
}

void TDBRadioGroup::Chosen(int index)
{
    // Load checks a button through SetItemIndex, which arrives here as well; only a choice made
    // outside Load is stored and reported.
    if (FLoading)
        return;
    if (FLink.DataSource()) {
        const QStringList& keys = FValues.isEmpty() ? FItems : FValues;
        const QString value = keys.value(index);
        FLink.Write([&value](TField* f) { f->SetAsString(value); });
    }
    if (OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------- date edit

void BuildDropDownRow(QWidget* owner, QLineEdit*& edit, QToolButton*& button)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit = new QLineEdit(owner);
    button = new QToolButton(owner);
    button->setArrowType(Qt::DownArrow);
    // Without focus of its own the button leaves it in the text box, so clicking the arrow does
    // not finish the edit.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    // Focus given to the compound editor goes on to its text box.
    owner->setFocusProxy(edit);
}

namespace {

// The width a date editor needs to show the longest date of the short format whole in its font:
// every digit the font's widest, with the editor's inner margins and the frame its style draws.
int DateEditWholeWidth(const QLineEdit& edit)
{
    const QFontMetrics metrics(edit.font());
    // Digits may differ in width in a proportional font, so the widest one stands for all of them
    // when measuring.
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    // Day and month both have two digits here, which matters for a format that writes no leading
    // zeros.
    QString longest = DateToStr(EncodeDate(2028, 12, 28));
    for (QChar& c : longest)
        if (c.isDigit())
            c = widest;
    return LineEditWholeWidth(edit, longest);
}

// Keeps a date editor's text box wide enough for a whole date: a layout short of room squeezes an
// editor to its minimum, which for a line editor is a character or two, and a date then shows as its
// last digits. Fitted again when the font or style changes and when shown (the date format is the
// company's, which may have changed since the editor was made).
class TDateEditFitter : public QObject {
public:
    // The text box is the parent, so the fitter lives exactly as long as the editor it watches.
    explicit TDateEditFitter(QLineEdit* edit) : QObject(edit), FEdit(edit) { Fit(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == FEdit &&
            (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Show))
            Fit();
        // The event is only observed and goes on to the editor.
        return false;
    }

private:
    void Fit() { FEdit->setMinimumWidth(DateEditWholeWidth(*FEdit)); }
    QLineEdit* FEdit;
};

} // namespace

TDBDateEdit::TDBDateEdit(QWidget* parent, const QString& name) : QWidget(parent), FLink(this)
{
    if (!name.isEmpty())
        setObjectName(name);
    BuildDropDownRow(this, FEdit, FButton);
    FEdit->installEventFilter(new TDateEditFitter(FEdit));
    FLink.OnDataChange = [this] { Load(); };
    FLink.OnUpdateData = [this] { Commit(); };
    connect(FEdit, &QLineEdit::textEdited, this, [this] {
        if (FLink.DataSource())
            FLink.BeginTyping();
    });
    connect(FEdit, &QLineEdit::editingFinished, this, [this] { Commit(); });
    connect(FButton, &QToolButton::clicked, this, [this] { DropDown(); });
}

TDBDateEdit::~TDBDateEdit()
{
    // The text box outlives this part of the window while the base class deletes its children: a
    // focus it loses then must not reach this (already gone) editor.
    FEdit->disconnect(this);
    FButton->disconnect(this);
}

QString TDBDateEdit::Text() const
{
    return FEdit->text();
}

void TDBDateEdit::SetDate(TDateTime date)
{
    // The time of day is cut off before comparing. Entering the same day again therefore writes
    // nothing, and a field holding 14:30 on that day keeps its time.
    const TDateTime day = date == EmptyDate ? EmptyDate : DateOf(date);
    const bool changed = day != FDate;
    FDate = day;
    FEdit->setText(day == EmptyDate ? QString() : DateToStr(day));
    // FDate already holds the new day at this point. If the write fails, the link's reload sets
    // FDate and the text back from the field.
    if (FLink.DataSource() && changed) {
        FLink.Write([day](TField* f) {
            if (day == EmptyDate)
                f->Clear();
            else
                f->SetAsDateTime(day);
        });
    }
    if (changed && OnChange)
        OnChange(this);
}

void TDBDateEdit::SetText(const QString& text)
{
    FEdit->setText(text);
    Commit();
}

void TDBDateEdit::Commit()
{
    // Typing ends before parsing, whatever the outcome. There is no test for typed text as in
    // TDBEdit; SetDate finds an unchanged day and stores nothing.
    FLink.EndTyping();
    TDateTime typed = EmptyDate;
    if (ParseDateText(FEdit->text(), typed)) {
        SetDate(typed);
        return;
    }
    if (OnInvalidText) {
        // The handler may set a date itself. If FDate has moved, that date stands; otherwise the
        // text returns to the last good one.
        const TDateTime before = FDate;
        OnInvalidText(this, FEdit->text());
        if (FDate != before)
            return;
    }
    FEdit->setText(FDate == EmptyDate ? QString() : DateToStr(FDate));
}

void TDBDateEdit::Load()
{
    TField* f = FLink.Field();
    // An editor without a data source keeps its own date and read-only state.
    if (!FLink.DataSource())
        return;
    FDate = f && !f->IsNull() ? DateOf(f->AsDateTime()) : EmptyDate;
    FEdit->setText(FDate == EmptyDate ? QString() : DateToStr(FDate));
    SetReadOnly(!f || !FLink.CanModify());
}

bool TDBDateEdit::ReadOnly() const
{
    return FEdit->isReadOnly();
}

void TDBDateEdit::SetReadOnly(bool readOnly)
{
    FEdit->setReadOnly(readOnly);
    // The calendar could change the date too, so its button follows the read-only state.
    FButton->setEnabled(!readOnly);
}

void TDBDateEdit::DropDown()
{
    QMenu menu(this);
    auto* calendar = new QCalendarWidget(&menu);
    // The calendar opens on the last accepted date, not on text still being typed.
    if (FDate != EmptyDate) {
        int y, m, d;
        DecodeDate(FDate, y, m, d);
        calendar->setSelectedDate(QDate(y, m, d));
    }
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    // exec below blocks until the menu closes, so the menu on the stack outlives each use of its
    // reference here. The day is stored before the menu closes.
    connect(calendar, &QCalendarWidget::clicked, &menu, [this, &menu](const QDate& date) {
        SetDate(EncodeDate(date.year(), date.month(), date.day()));
        menu.close();
    });
    menu.exec(mapToGlobal(QPoint(0, height())));
}

// ---------------------------------------------------------------- number edit

TDBNumberEdit::TDBNumberEdit(QWidget* parent, const QString& name) : QLineEdit(parent), FLink(this)
{
    if (!name.isEmpty())
        setObjectName(name);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FLink.OnDataChange = [this] { Load(); };
    FLink.OnUpdateData = [this] { SetTypedText(text()); };
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (FLink.DataSource())
            FLink.BeginTyping();
    });
    connect(this, &QLineEdit::editingFinished, this, [this] { SetTypedText(text()); });
}

void TDBNumberEdit::SetValue(double value)
{
    // FEmpty is needed because an empty editor also holds FValue 0: going from empty to 0 is a
    // change and must be stored.
    const bool changed = FEmpty || value != FValue;
    FValue = value;
    FEmpty = false;
    if (FLink.DataSource() && changed)
        FLink.Write([value](TField* f) {
            if (f->DataType() == ftFloat || f->DataType() == ftCurrency)
                f->SetAsFloat(value);
            else
                f->SetAsLargeInt(qint64(value));
        });
    // Comes after the write, because a failed write reloads FValue from the field and the text
    // must show that value.
    ShowValue();
    if (changed && OnChange)
        OnChange(this);
}

void TDBNumberEdit::Clear()
{
    const bool changed = !FEmpty;
    FEmpty = true;
    FValue = 0;
    if (FLink.DataSource() && changed)
        FLink.Write([](TField* f) { f->Clear(); });
    ShowValue();
    if (changed && OnChange)
        OnChange(this);
}

bool TDBNumberEdit::SetTypedText(const QString& text)
{
    FLink.EndTyping();
    // Blank text means null, not 0, and is therefore handled before the number is read.
    if (text.trimmed().isEmpty()) {
        Clear();
        return true;
    }
    const TTypedNumber reading = ReadTypedNumber(text);
    if (!reading.IsNumber()) {
        // The kept value shows again before the message takes the focus, so leaving the editor
        // for the message finds a number.
        ShowValue();
        TField* f = FLink.Field();
        // The message names the field by the accessible name, else the field's display label, else
        // the object name.
        const QString caption = !accessibleName().isEmpty() ? accessibleName()
                                : f                         ? f->DisplayLabel()
                                                            : objectName();
        TModalHub::ShowMessage(TypedNumberRefusal(reading, text, caption));
        return false;
    }
    SetValue(reading.Value);
    return true;
}

void TDBNumberEdit::Load()
{
    if (!FLink.DataSource())
        return;
    TField* f = FLink.Field();
    // A missing field counts as empty, so the editor shows blank and not 0.
    FEmpty = !f || f->IsNull();
    FValue = FEmpty ? 0 : f->AsFloat();
    // A format set on the control wins over the field's. Once taken from a field it stays, even if
    // the link later names another one.
    if (f && DisplayFormat.isEmpty() && !f->DisplayFormat().isEmpty())
        DisplayFormat = f->DisplayFormat();
    ShowValue();
    setReadOnly(!f || !FLink.CanModify());
}

void TDBNumberEdit::ShowValue()
{
    if (FEmpty) {
        setText(QString());
        return;
    }
    // While being edited the plain number shows; otherwise the display format.
    if (hasFocus() || DisplayFormat.isEmpty())
        setText(FloatToStr(FValue));
    else
        setText(FormatFloat(DisplayFormat, FValue));
}

void TDBNumberEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Swaps the formatted text for the plain number, since a display format may add characters
    // that would not read back as a number.
    ShowValue();
}

void TDBNumberEdit::focusOutEvent(QFocusEvent* event)
{
    // The base call comes first: when the user moves to another field it sends editingFinished,
    // which reads the typed text before ShowValue replaces it.
    QLineEdit::focusOutEvent(event);
    ShowValue();
}
