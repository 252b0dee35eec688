/*
 * Checks how typed fields convert, store and show values, using a table with one column for each
 * field type under test. The fixture creates that table, opens it and appends a record, so a test
 * can assign to fields straight away. Tests write through one accessor and read through another,
 * which pins both the stored form and the conversion out of it. Only the conversion test posts the
 * record and then looks at the row through SQL; the others work on the pending record.
 */
#include "tDbFixture.h"

#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"

#include <cmath>

class FieldTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the code below would go on to use Db.
        if (IsSkipped())
            return;
        TTableDef def;
        def.Name = QStringLiteral("TYPES");
        def.Fields = {Fd("ID", ftAutoInc), Fd("S", ftString, 5), Fd("M", ftMemo),  Fd("I", ftInteger),
                      Fd("L", ftLargeint), Fd("B", ftBoolean),   Fd("F", ftFloat), Fd("C", ftCurrency),
                      Fd("D", ftDate),     Fd("DT", ftDateTime), Fd("T", ftTime),  Fd("BL", ftBlob)};
        CreateTableFromDef(Db, def);
        Tbl.Open();
        // The setters need a record in an edit state; this one stays pending unless the test posts
        // it.
        Tbl.Append();
    }
    TField* F(const char* name) { return Tbl.FieldByName(QString::fromLatin1(name)); }
    TTable Tbl{&Db, QStringLiteral("TYPES")};
};

TEST_P(FieldTest, TypesComeFromTheDeclaredColumns)
{
    const std::pair<const char*, TFieldType> expected[] = {
        {"ID", ftAutoInc}, {"S", ftString},    {"M", ftMemo},  {"I", ftInteger},
        {"L", ftLargeint}, {"B", ftBoolean},   {"F", ftFloat}, {"C", ftCurrency},
        {"D", ftDate},     {"DT", ftDateTime}, {"T", ftTime},  {"BL", ftBlob}};
    for (const auto& [name, type] : expected)
        EXPECT_EQ(F(name)->DataType(), type) << name;
    EXPECT_EQ(F("S")->Size(), 5);
}

// Dates assigned to date fields are stored in the same text the date routines write.
TEST_P(FieldTest, DatesAreStoredInTheIsoText)
{
    // The list covers day zero, both ends of the four-digit years, the last millisecond of a leap
    // day, and raw day numbers with a fraction, one of them negative.
    const TDateTime values[] = {0,
                                EncodeDate(2014, 1, 31),
                                EncodeDate(9999, 12, 31) + 0.5,
                                EncodeDate(1, 1, 1),
                                EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999),
                                -700000.25,
                                3000000.75};
    for (const TDateTime v : values) {
        // The same value goes to both fields, so the date field has to drop the time of day that
        // the datetime field keeps.
        F("D")->SetAsDateTime(v);
        F("DT")->SetAsDateTime(v);
        EXPECT_EQ(F("D")->AsString(), DateToIsoText(v)) << v;
        EXPECT_EQ(F("DT")->AsString(), DateTimeToIsoText(v)) << v;
    }
}

TEST_P(FieldTest, ConversionsBetweenKinds)
{
    F("S")->SetAsString(QStringLiteral("12"));
    EXPECT_EQ(F("S")->AsInteger(), 12);
    F("S")->SetAsString(QStringLiteral("abcdefgh"));
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("abcde")); // cut to the size, in characters
    EXPECT_THROW(F("S")->AsInteger(), EConvertError);
    // Six letters of two UTF-8 bytes each: five letters survive, which is ten bytes, so a cut
    // counted in bytes would fail here.
    F("S")->SetAsString(QStringLiteral("õäöüšž"));
    EXPECT_EQ(F("S")->AsString(), QStringLiteral("õäöüš"));

    EXPECT_THROW(F("I")->SetAsString(QStringLiteral("abc")), EConvertError);
    // Blanks around a number are accepted, and the text read back is the plain number.
    F("I")->SetAsString(QStringLiteral(" 42 "));
    EXPECT_EQ(F("I")->AsInteger(), 42);
    EXPECT_EQ(F("I")->AsString(), QStringLiteral("42"));
    EXPECT_EQ(F("I")->AsFloat(), 42.0);
    // An empty text makes a number field null instead of raising as "abc" does, and a null reads
    // as 0.
    F("I")->SetAsString(QString());
    EXPECT_TRUE(F("I")->IsNull());
    EXPECT_EQ(F("I")->AsInteger(), 0);
    F("I")->SetAsFloat(2.5); // halves go to the even neighbour
    EXPECT_EQ(F("I")->AsInteger(), 2);

    // Nine billion does not fit in 32 bits, so a detour through int would change it.
    F("L")->SetAsLargeInt(9000000000LL);
    EXPECT_EQ(F("L")->AsLargeInt(), 9000000000LL);

    F("B")->SetAsBoolean(true);
    // The variant holds the number 1 while the text form is a word; the word is read back without
    // regard to case.
    EXPECT_EQ(F("B")->AsVariant().toLongLong(), 1);
    EXPECT_EQ(F("B")->AsString(), QStringLiteral("True"));
    F("B")->SetAsString(QStringLiteral("false"));
    EXPECT_FALSE(F("B")->AsBoolean());
    EXPECT_THROW(F("B")->SetAsString(QStringLiteral("maybe")), EConvertError);

    F("F")->SetAsString(QStringLiteral("1.5"));
    EXPECT_EQ(F("F")->AsFloat(), 1.5);
    // The locale's separator is accepted as well as the point used in "1.5".
    F("F")->SetAsString(QString(QStringLiteral("2")) + FormatSettings().DecimalSeparator +
                        QStringLiteral("25"));
    EXPECT_EQ(F("F")->AsFloat(), 2.25);
    EXPECT_THROW(F("F")->SetAsString(QStringLiteral("x1")), EConvertError);
    F("C")->SetAsCurrency(10.1);
    EXPECT_EQ(F("C")->AsCurrency(), 10.1);

    // The half day is noon; the date field stores only the day, so the value read back is the
    // whole number.
    F("D")->SetAsDateTime(EncodeDate(2014, 3, 31) + 0.5);
    EXPECT_EQ(F("D")->AsVariant().toString(), QStringLiteral("2014-03-31"));
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2014, 3, 31));
    F("DT")->SetAsDateTime(EncodeDate(2014, 3, 31) + EncodeTime(13, 45, 10, 250));
    EXPECT_EQ(F("DT")->AsVariant().toString(), QStringLiteral("2014-03-31 13:45:10.250"));
    F("T")->SetAsDateTime(EncodeTime(8, 5, 0, 0));
    EXPECT_EQ(F("T")->AsVariant().toString(), QStringLiteral("08:05:00.000"));
    // The time passes through text with milliseconds, so it is compared within 1e-9 of a day,
    // about 0.09 ms.
    EXPECT_NEAR(F("T")->AsDateTime(), EncodeTime(8, 5, 0, 0), 1e-9);
    F("D")->SetAsString(QStringLiteral("2014-02-28"));
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2014, 2, 28));
    EXPECT_THROW(F("D")->SetAsString(QStringLiteral("31.02.2014x")), EConvertError);
    F("D")->Clear();
    EXPECT_EQ(F("D")->AsDateTime(), 0);

    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    F("BL")->SetAsBytes(QByteArray("\x00\x01\x02", 3));
    Tbl.FieldByName(QStringLiteral("M"))->SetAsString(QStringLiteral("long text without a size"));
    Tbl.Post();
    EXPECT_EQ(F("BL")->AsBytes(), QByteArray("\x00\x01\x02", 3));
    // D was cleared above. A null QString equals an empty one, so this holds for a null as well as
    // for an empty text.
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT D FROM TYPES")).toString(), QStringLiteral(""));
    // The file engine's storage classes; the server's columns are typed by their declaration.
    if (!IsServer()) {
        // The three type names are joined without a separator: real, real and integer.
        EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT typeof(C) || typeof(F) || typeof(B) FROM TYPES"))
                      .toString(),
                  QStringLiteral("realrealinteger"));
    }
}

TEST_P(FieldTest, DisplayTextUsesFormatsAndOnGetText)
{
    F("F")->SetAsFloat(1234.5);
    F("F")->SetDisplayFormat(QStringLiteral("0.00"));
    EXPECT_EQ(F("F")->DisplayText(),
              QStringLiteral("1234") + FormatSettings().DecimalSeparator + QStringLiteral("50"));
    F("D")->SetAsDateTime(EncodeDate(2014, 1, 2));
    F("D")->SetDisplayFormat(QStringLiteral("yyyy"));
    EXPECT_EQ(F("D")->DisplayText(), QStringLiteral("2014"));
    // The handler receives the field's own text and may replace it. DisplayText calls it with
    // display true and Text with false, so only the shown form changes.
    F("S")->OnGetText = [](TField*, QString& text, bool display) {
        text = display ? QStringLiteral("shown") : text;
    };
    F("S")->SetAsString(QStringLiteral("raw"));
    EXPECT_EQ(F("S")->DisplayText(), QStringLiteral("shown"));
    EXPECT_EQ(F("S")->Text(), QStringLiteral("raw"));
    EXPECT_EQ(F("I")->DisplayText(), QString());
    EXPECT_EQ(F("S")->DisplayLabel(), QStringLiteral("S"));
}

ZOLBEK_ON_BOTH_ENGINES(FieldTest);
