#include "tDataFixture.h"

#include "platform/ui/uCellText.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uModalHub.h"

#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uTypedNumber.h"
#include "tests/support/tTextRoom.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

TEST(CellText, NumbersTakeEitherDecimalSeparator)
{
    const struct {
        const char* Text;
        bool Ok;
        double Value;
    } cases[] = {{"12,5", true, 12.5},
                 {"12.5", true, 12.5},
                 {"1 234,50", true, 1234.5},
                 {"1,234.50", true, 1234.5},
                 {"1.234,50", true, 1234.5},
                 {"-0,01", true, -0.01},
                 {"", false, 0},
                 {"abc", false, 0},
                 {"1,2,3", false, 0},
                 {"12a", false, 0}};
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(TryReadTypedNumber(QString::fromUtf8(c.Text), v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
        }
    }
}

TEST(CellText, DatesFollowTheShortDateFormat)
{
    TDateTime d = 0;
    ASSERT_TRUE(ParseDateText(QStringLiteral("31.03.2026"), d)); // Estonian dd.mm.yyyy
    EXPECT_EQ(d, EncodeDate(2026, 3, 31));
    ASSERT_TRUE(ParseDateText(QStringLiteral("1.4.26"), d));
    EXPECT_EQ(d, EncodeDate(2026, 4, 1));
    ASSERT_TRUE(ParseDateText(QString(), d));
    EXPECT_EQ(d, EmptyDate);
    EXPECT_FALSE(ParseDateText(QStringLiteral("31.02.2026"), d));
    EXPECT_FALSE(ParseDateText(QStringLiteral("today"), d));
}

using ControlsTest = TDataUiTest;

TEST_F(ControlsTest, EditorsWriteTheirFieldInEditState)
{
    TDBEdit memo(nullptr, QStringLiteral("edtMemo"));
    memo.SetDataSource(LinesSource.get());
    memo.SetDataField(QStringLiteral("MEMO"));
    EXPECT_EQ(memo.text(), QStringLiteral("Opening"));
    EXPECT_EQ(memo.maxLength(), 30);
    memo.setText(QStringLiteral("Changed"));
    emit memo.textEdited(memo.text());
    EXPECT_EQ(Lines->State(), dsEdit);
    Lines->Post();
    EXPECT_EQ(Stored(QStringLiteral("select MEMO from memory.UITEST_LINES where ID = 1")).toString(),
              QStringLiteral("Changed"));

    TDBNumberEdit debit(nullptr, QStringLiteral("edtDebit"));
    debit.DisplayFormat = QStringLiteral("# ##0.00");
    debit.SetDataSource(LinesSource.get());
    debit.SetDataField(QStringLiteral("DEBIT"));
    EXPECT_EQ(debit.text(), QStringLiteral("100,00"));
    EXPECT_TRUE(debit.SetTypedText(QStringLiteral("1234.5")));
    EXPECT_DOUBLE_EQ(Lines->FieldByName(QStringLiteral("DEBIT"))->AsFloat(), 1234.5);
    EXPECT_EQ(debit.text(), QStringLiteral("1 234,50"));
    // Text that is no number is refused naming the field; the value stays.
    debit.setAccessibleName(QStringLiteral("Debit"));
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk);
    TModalHub::QueueAnswer(mrOk);
    EXPECT_FALSE(debit.SetTypedText(QStringLiteral("x1")));
    EXPECT_FALSE(debit.SetTypedText(QStringLiteral("1,2,3")));
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList({QStringLiteral("Debit: \"x1\" is not a number"),
                                                    QStringLiteral("Debit: \"1,2,3\" is not a number")}));
    EXPECT_DOUBLE_EQ(Lines->FieldByName(QStringLiteral("DEBIT"))->AsFloat(), 1234.5);
    EXPECT_EQ(debit.text(), QStringLiteral("1 234,50"));
    Lines->Cancel();
    EXPECT_EQ(debit.text(), QStringLiteral("100,00")); // follows the cancelled row

    TDBCheckBox inUse(nullptr, QStringLiteral("chkInUse"), QStringLiteral("In use"));
    inUse.SetDataSource(LinesSource.get());
    inUse.SetDataField(QStringLiteral("INUSE"));
    EXPECT_FALSE(inUse.isChecked());
    inUse.click();
    EXPECT_TRUE(Lines->FieldByName(QStringLiteral("INUSE"))->AsBoolean());
    Lines->Cancel();
    EXPECT_FALSE(inUse.isChecked());

    TDBRadioGroup kind(nullptr, QStringLiteral("rgKind"), QStringLiteral("Kind"));
    kind.SetItems({QStringLiteral("Cash"), QStringLiteral("Bank")});
    kind.SetValues({QStringLiteral("X1"), QStringLiteral("X2")});
    kind.SetDataSource(LinesSource.get());
    kind.SetDataField(QStringLiteral("MEMO"));
    EXPECT_EQ(kind.ItemIndex(), -1); // "Changed" is none of the values
    kind.SetItemIndex(1);
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("X2"));
    Lines->Cancel();
}

// Typing puts the row into edit at once, but the field takes the text as a whole: when the editor
// is left, or when the dataset asks before it posts. A cancel drops what was typed.
TEST_F(ControlsTest, TypedTextReachesTheFieldWhenTheEditorIsLeftOrTheRowPosts)
{
    const auto type = [](QLineEdit& edit, const QString& text) {
        edit.clear();
        for (qsizetype i = 1; i <= text.size(); ++i) {
            edit.setText(text.left(i));
            emit edit.textEdited(edit.text());
        }
    };
    QStringList seen;
    Lines->FieldByName(QStringLiteral("MEMO"))->OnChange = [&seen](TField* f) { seen << f->AsString(); };
    TDBEdit memo(nullptr, QStringLiteral("edtMemo"));
    memo.SetDataSource(LinesSource.get());
    memo.SetDataField(QStringLiteral("MEMO"));
    TDBNumberEdit debit(nullptr, QStringLiteral("edtDebit"));
    debit.SetDataSource(LinesSource.get());
    debit.SetDataField(QStringLiteral("DEBIT"));

    type(memo, QStringLiteral("Rent"));
    EXPECT_EQ(Lines->State(), dsEdit);
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("Opening"));
    emit memo.editingFinished(); // left
    EXPECT_EQ(seen, QStringList{QStringLiteral("Rent")});

    type(memo, QStringLiteral("Rent May"));
    type(debit, QStringLiteral("12,5"));
    EXPECT_DOUBLE_EQ(Lines->FieldByName(QStringLiteral("DEBIT"))->AsFloat(), 100);
    Lines->Post();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Rent"), QStringLiteral("Rent May")}));
    EXPECT_EQ(Stored(QStringLiteral("select MEMO || ' ' || DEBIT from memory.UITEST_LINES where ID = 1"))
                  .toString(),
              QStringLiteral("Rent May 12.5"));

    type(memo, QStringLiteral("Lost"));
    Lines->Cancel();
    EXPECT_EQ(memo.text(), QStringLiteral("Rent May"));
    Lines->Edit();
    Lines->Post();
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("Rent May"));

    TDBMemo notes(nullptr, QStringLiteral("memNotes"));
    notes.SetDataSource(LinesSource.get());
    notes.SetDataField(QStringLiteral("MEMO"));
    notes.setPlainText(QStringLiteral("Two\nlines"));
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("Rent May"));
    Lines->CheckBrowseMode();
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("Two\nlines"));
    Lines->FieldByName(QStringLiteral("MEMO"))->OnChange = nullptr;
}

// A number field's plain editor as it is left: a number in either separator is taken, blank text
// empties the field; text that is no number, or may mean two, is told once naming the field and
// stays to be mended while the field keeps its value, also through a post of the row.
TEST_F(ControlsTest, ANumberFieldsEditorRefusesTextThatIsNoNumberAndKeepsIt)
{
    TDBEdit debit(nullptr, QStringLiteral("edtDebit"));
    debit.SetDataSource(LinesSource.get());
    debit.SetDataField(QStringLiteral("DEBIT"));
    QStringList said;
    debit.SetNumberCaption(QStringLiteral("Debit:"), [&said](const QString& text) { said << text; });
    const auto leave = [&debit](const QString& text) {
        debit.setText(text);
        emit debit.textEdited(text);
        emit debit.editingFinished();
    };
    TField* field = Lines->FieldByName(QStringLiteral("DEBIT"));
    const struct {
        const char* Typed;
        QVariant Value; // null: empty
        const char* Said;
    } rows[] = {
        {"12,5", 12.5, nullptr},
        {"1 234.5", 1234.5, nullptr},
        {"", QVariant(), nullptr},
        {"-0,01", -0.01, nullptr},
        {"abc", -0.01, "Debit: \"abc\" is not a number"},
        {"1,2,3,4", -0.01, "Debit: \"1,2,3,4\" is not a number"},
        {"99999999999999,99", 99999999999999.99, nullptr},
    };
    for (const auto& r : rows) {
        said.clear();
        leave(QString::fromUtf8(r.Typed));
        EXPECT_EQ(said, r.Said ? QStringList{QString::fromUtf8(r.Said)} : QStringList()) << r.Typed;
        EXPECT_EQ(field->IsNull() ? QVariant() : QVariant(field->AsFloat()), r.Value) << r.Typed;
        if (r.Said) {
            EXPECT_EQ(debit.text(), QString::fromUtf8(r.Typed));
            EXPECT_EQ(debit.NumberRefusal(), QString::fromUtf8(r.Said));
        } else {
            EXPECT_EQ(debit.NumberRefusal(), QString());
        }
    }
    // The row re-read while it is edited (as a chosen line does) keeps the refused text; once
    // the row is posted the field's value shows again.
    leave(QStringLiteral("9q"));
    Lines->DisableControls();
    Lines->FieldByName(QStringLiteral("CREDIT"))->SetAsFloat(3);
    Lines->EnableControls();
    EXPECT_EQ(debit.text(), QStringLiteral("9q"));
    EXPECT_EQ(debit.NumberRefusal(), QStringLiteral("Debit: \"9q\" is not a number"));
    Lines->Post();
    EXPECT_EQ(debit.text(), field->Text());
    EXPECT_EQ(debit.NumberRefusal(), QString());
    // A post meanwhile keeps the field's value without telling the same text again.
    leave(QStringLiteral("x7"));
    said.clear();
    Lines->Post();
    EXPECT_TRUE(said.isEmpty());
    EXPECT_DOUBLE_EQ(Stored(QStringLiteral("select DEBIT from memory.UITEST_LINES where ID = 1")).toDouble(),
                     99999999999999.99);
}

// A number field holding only some numbers refuses the others as it refuses text that is no number:
// told once, the text kept to be mended, the field keeping its value.
TEST_F(ControlsTest, ANumberFieldsEditorRefusesANumberItsCheckRefuses)
{
    TDBEdit debit(nullptr, QStringLiteral("edtDebit"));
    debit.SetDataSource(LinesSource.get());
    debit.SetDataField(QStringLiteral("DEBIT"));
    QStringList said;
    debit.SetNumberCaption(QStringLiteral("Debit:"), [&said](const QString& text) { said << text; });
    debit.SetNumberCheck(
        [](double value) { return value > 100 ? QStringLiteral("Debit: at most 100") : QString(); });
    const auto leave = [&debit](const QString& text) {
        debit.setText(text);
        emit debit.textEdited(text);
        emit debit.editingFinished();
    };
    TField* field = Lines->FieldByName(QStringLiteral("DEBIT"));
    leave(QStringLiteral("100"));
    EXPECT_TRUE(said.isEmpty());
    EXPECT_DOUBLE_EQ(field->AsFloat(), 100);
    leave(QStringLiteral("100,01"));
    EXPECT_EQ(said, QStringList{QStringLiteral("Debit: at most 100")});
    EXPECT_EQ(debit.NumberRefusal(), QStringLiteral("Debit: at most 100"));
    EXPECT_EQ(debit.text(), QStringLiteral("100,01"));
    EXPECT_DOUBLE_EQ(field->AsFloat(), 100);
    said.clear();
    leave(QStringLiteral("zz"));
    EXPECT_EQ(said, QStringList{QStringLiteral("Debit: \"zz\" is not a number")});
}

TEST_F(ControlsTest, TheDateEditShowsTheEmptyDateEmptyAndTakesTypedDates)
{
    TDBDateEdit date(nullptr, QStringLiteral("edtDate"));
    date.SetDataSource(LinesSource.get());
    date.SetDataField(QStringLiteral("DOCDATE"));
    EXPECT_EQ(date.Text(), QStringLiteral("31.03.2026"));
    date.SetText(QStringLiteral("15.04.2026"));
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime(), EncodeDate(2026, 4, 15));
    date.SetText(QString());
    EXPECT_TRUE(Lines->FieldByName(QStringLiteral("DOCDATE"))->IsNull());
    EXPECT_EQ(date.Date(), EmptyDate);
    Lines->Cancel();

    // Unbound: invalid text goes to the hook, which may put a date in; else the last date stays.
    TDBDateEdit header(nullptr, QStringLiteral("edtHeaderDate"));
    header.SetDate(EmptyDate);
    EXPECT_EQ(header.Text(), QString());
    header.SetDate(EncodeDate(2026, 1, 2));
    header.SetText(QStringLiteral("32.13.2026"));
    EXPECT_EQ(header.Date(), EncodeDate(2026, 1, 2));
    EXPECT_EQ(header.Text(), QStringLiteral("02.01.2026"));
    header.OnInvalidText = [](TDBDateEdit* e, const QString&) { e->SetDate(EncodeDate(2026, 6, 1)); };
    header.SetText(QStringLiteral("nonsense"));
    EXPECT_EQ(header.Date(), EncodeDate(2026, 6, 1));
}

// A date edit in a row short of room, beside a field that takes what is left, keeps room for the whole
// date: at the default font and at a larger one.
TEST_F(ControlsTest, ADateEditInARowShortOfRoomShowsTheWholeDate)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* date = new TDBDateEdit(&window, QStringLiteral("edtDate"));
    row->addWidget(date);
    row->addWidget(new QLineEdit(&window), 1);
    date->SetDate(EncodeDate(2026, 12, 28));
    window.show();
    for (const int points : {0, 18}) {
        QFont font = QApplication::font();
        if (points > 0)
            font.setPointSize(points);
        window.setFont(font);
        window.resize(1, window.height());
        row->activate();
        const QLineEdit& text = *date->Editor();
        EXPECT_GE(LineEditTextRoom(text), QFontMetrics(text.font()).horizontalAdvance(text.text()))
            << "point size " << QFontInfo(text.font()).pointSize();
    }
}

// Tab walks on from a date edit's text to the next field, never stopping at its drop-down button,
// and the dates typed on the way are kept.
TEST_F(ControlsTest, TabFromADateEditReachesTheNextFieldAndKeepsTheTypedDates)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* first = new TDBDateEdit(&window, QStringLiteral("datFirst"));
    first->SetDataSource(LinesSource.get());
    first->SetDataField(QStringLiteral("DOCDATE"));
    auto* second = new TDBDateEdit(&window, QStringLiteral("datSecond"));
    auto* after = new QLineEdit(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{first, second, after})
        row->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    const auto typeAndTab = [](TDBDateEdit* edit, const QString& text) {
        edit->Editor()->setFocus();
        edit->Editor()->selectAll();
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit->Editor(), &key);
        }
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(edit->Editor(), &tab);
    };
    typeAndTab(first, QStringLiteral("15.11.2026"));
    EXPECT_EQ(QApplication::focusWidget(), second->Editor());
    typeAndTab(second, QStringLiteral("14.11.2026"));
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime(), EncodeDate(2026, 11, 15));
    EXPECT_EQ(first->Text(), QStringLiteral("15.11.2026"));
    EXPECT_EQ(second->Date(), EncodeDate(2026, 11, 14));
    Lines->Cancel();
}
