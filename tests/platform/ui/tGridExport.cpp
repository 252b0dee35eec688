// The grid's spreadsheet export read back as a spreadsheet program reads it: the .xlsx is a zip of XML
// parts, opened here with the project's own zip and XML layers.
#include "tUiFixture.h"

#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/xml/uXmlDocument.h"
#include "platform/zip/uZip.h"

#include <QMap>

namespace {

// One sheet's cells by reference ("B2"): the value as stored (shared strings resolved) and the number
// format of its style.
struct TSheetCell {
    // For a shared string this ends up as the text itself, not the index that the sheet stores.
    QString Value;
    // Holds custom formats only. It stays empty when the style uses a format id that the
    // workbook's numFmts part does not define.
    QString Format;
    bool Text = false; // a string, not a number
};

// Opens the workbook once and parses a part each time it is asked for. SheetNames and Cells return
// plain strings and values, so their results can be kept after a temporary TWorkbook is gone, as
// the tests do with TWorkbook(path).Cells().
class TWorkbook {
public:
    explicit TWorkbook(const QString& path) : FZip(path) {}

    // Extracts the named part, parses it and returns its root node. The document moves into FParts
    // before the root is taken, so it lives as long as the workbook and the nodes can be walked
    // after the call. Asking for the same part again parses it again.
    TXmlNode Part(const QString& name)
    {
        auto doc = std::make_unique<TXmlDocument>();
        doc->LoadFromBuffer(FZip.ExtractToMemory(name), name);
        FParts.push_back(std::move(doc));
        return FParts.back()->Root();
    }

    QStringList SheetNames()
    {
        QStringList names;
        for (const TXmlNode& sheet :
             Part(QStringLiteral("xl/workbook.xml")).Child("sheets").Children("sheet"))
            names << sheet.Attribute("name");
        return names;
    }

    // Joins three parts: the sheet gives each cell a raw value and a style index, the shared
    // strings turn a text cell's index into text, and the styles turn the style index into a
    // number format. Only sheet1.xml is read. A cell without an element in the sheet gets no entry
    // in the map, which lets tests tell an absent cell from an empty one.
    QMap<QString, TSheetCell> Cells()
    {
        QStringList strings;
        // The strings part is optional here: without it the list stays empty, and a text cell
        // would read as an empty string.
        if (FZip.IndexOf(QStringLiteral("xl/sharedStrings.xml")) >= 0)
            for (const TXmlNode& si : Part(QStringLiteral("xl/sharedStrings.xml")).Children("si"))
                strings << si.ChildText("t");
        QMap<int, QString> customFormats;
        const TXmlNode styles = Part(QStringLiteral("xl/styles.xml"));
        for (const TXmlNode& f : styles.Child("numFmts").Children("numFmt"))
            customFormats[f.Attribute("numFmtId").toInt()] = f.Attribute("formatCode");
        // The order matters: a cell's "s" attribute is a position in this list, while the numFmtId
        // inside the entry leads on to the format code.
        const QList<TXmlNode> xfs = styles.Child("cellXfs").Children("xf");
        QMap<QString, TSheetCell> cells;
        for (const TXmlNode& row :
             Part(QStringLiteral("xl/worksheets/sheet1.xml")).Child("sheetData").Children("row"))
            for (const TXmlNode& c : row.Children("c")) {
                TSheetCell cell;
                cell.Value = c.ChildText("v");
                cell.Text = c.Attribute("t") == QLatin1String("s");
                // For a text cell, "v" holds a position in the shared strings: with "v" at 2, the
                // value becomes the third string. An index out of range gives an empty string
                // instead of failing.
                if (cell.Text)
                    cell.Value = strings.value(cell.Value.toInt());
                // A cell without a style attribute takes style 0. The size check below leaves
                // Format empty when the index lies past the list.
                const int style = c.Attribute("s", "0").toInt();
                if (style < xfs.size())
                    cell.Format = customFormats.value(xfs[style].Attribute("numFmtId").toInt());
                cells[c.Attribute("r")] = cell;
            }
        return cells;
    }

private:
    TZipReader FZip;
    // Held by pointer so that growth of the vector moves the pointers and leaves the parsed
    // documents where they are.
    std::vector<std::unique_ptr<TXmlDocument>> FParts;
};

// Builds a grid over a two-record memory table. In the sheet, MEMO, STAMP, STARTS and DAY become
// columns A to D, and row 1 holds the headings, so record 0 is read from row 2 and record 1 from
// row 3. ID has no column until a test adds one.
class GridExportTest : public TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Table = std::make_unique<TMemTable>(QStringLiteral("UITEST_EXPORT"));
        Table->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
        Table->AddFieldDef(QStringLiteral("MEMO"), ftMemo);
        Table->AddFieldDef(QStringLiteral("STAMP"), ftDateTime);
        Table->AddFieldDef(QStringLiteral("STARTS"), ftTime);
        Table->AddFieldDef(QStringLiteral("DAY"), ftDate);
        Table->CreateTable(true);
        Table->Open();
        Table->Append();
        Table->FieldByName(QStringLiteral("MEMO"))->SetAsString(LongText);
        Table->FieldByName(QStringLiteral("STAMP"))->SetAsDateTime(Stamp);
        Table->FieldByName(QStringLiteral("STARTS"))->SetAsDateTime(Starts);
        Table->FieldByName(QStringLiteral("DAY"))->SetAsDateTime(Day);
        Table->Post();
        // The second record sets only the memo. Its date and time fields stay empty, which is what
        // the checks for missing B3 and C3 rely on.
        Table->Append();
        Table->FieldByName(QStringLiteral("MEMO"))->SetAsString(QStringLiteral("short"));
        Table->Post();
        Source = std::make_unique<TDataSource>(Table.get());
        Grid = std::make_unique<TDBGrid>(nullptr, QStringLiteral("cxExport"));
        Memo = Grid->AddColumn(QStringLiteral("colMemo"), QStringLiteral("MEMO"), QStringLiteral("Memo"), 90);
        StampColumn =
            Grid->AddColumn(QStringLiteral("colStamp"), QStringLiteral("STAMP"), QStringLiteral("Stamp"), 90);
        StartsColumn = Grid->AddColumn(QStringLiteral("colStarts"), QStringLiteral("STARTS"),
                                       QStringLiteral("Starts"), 90);
        Grid->AddColumn(QStringLiteral("colDay"), QStringLiteral("DAY"), QStringLiteral("Day"), 90);
        Grid->SetDataSource(Source.get());
    }
    void TearDown() override
    {
        // Taken down in reverse order of building: the grid was given the source's raw pointer and
        // the source the table's, so neither may outlive what it points to while still in use.
        Grid.reset();
        Source.reset();
        Table.reset();
        TUiTest::TearDown();
    }

    // Longer than the 32767 characters a spreadsheet cell can hold, so exporting it has to cut.
    const QString LongText = QStringLiteral("x").repeated(40000);
    // Whole days plus a fraction of a day: 14:05:30 is 50730 of 86400 seconds, about 0.58715.
    const TDateTime Stamp = EncodeDate(2026, 3, 31) + EncodeTime(14, 5, 30, 0);
    // A time alone has no day part: 8:15 is 0.34375.
    const TDateTime Starts = EncodeTime(8, 15, 0, 0);
    const TDateTime Day = EncodeDate(2026, 3, 31);
    std::unique_ptr<TMemTable> Table;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TDBGrid> Grid;
    TGridColumn *Memo, *StampColumn, *StartsColumn;
};

} // namespace

TEST_F(GridExportTest, DatesKeepTheirTimeAndTimesShowAndExport)
{
    // A time field shows its time in the grid (it used to be empty).
    EXPECT_EQ(Grid->DisplayText(0, StartsColumn), TimeToStr(Starts));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(Grid->DisplayText(0, StartsColumn).isEmpty());
    EXPECT_EQ(Grid->DisplayText(0, StampColumn), DateTimeToStr(Stamp));

    const QString path = TempPath(QStringLiteral("export.xlsx"));
    Grid->ExportToXlsx(path);
    const QMap<QString, TSheetCell> cells = TWorkbook(path).Cells();
    EXPECT_EQ(cells.value("B1").Value, "Stamp");
    // The spreadsheet counts days as TDateTime does (from 1900-03-01 on); the fraction is the time.
    EXPECT_NEAR(cells.value("B2").Value.toDouble(), Stamp, 1e-6);
    // Value and format are checked apart, because a right number with a date-only format would
    // still hide the time. The 1e-6 tolerance is under a tenth of a second, so losing a single
    // second would show.
    EXPECT_TRUE(cells.value("B2").Format.contains("hh:mm:ss")) << cells.value("B2").Format.toStdString();
    EXPECT_TRUE(cells.value("B2").Format.contains("yy")) << cells.value("B2").Format.toStdString();
    EXPECT_NEAR(cells.value("C2").Value.toDouble(), Starts, 1e-6);
    EXPECT_TRUE(cells.value("C2").Format.contains("hh:mm:ss")) << cells.value("C2").Format.toStdString();
    EXPECT_FALSE(cells.value("C2").Format.contains("yy")) << cells.value("C2").Format.toStdString();
    EXPECT_NEAR(cells.value("D2").Value.toDouble(), Day, 1e-9);
    EXPECT_FALSE(cells.value("D2").Format.contains("hh")) << cells.value("D2").Format.toStdString();
    // Empty values stay empty cells.
    EXPECT_FALSE(cells.contains("B3"));
    EXPECT_FALSE(cells.contains("C3"));
}

TEST_F(GridExportTest, TextBeyondTheCellLimitIsCutVisibly)
{
    const QString path = TempPath(QStringLiteral("long.xlsx"));
    Grid->ExportToXlsx(path);
    const QMap<QString, TSheetCell> cells = TWorkbook(path).Cells();
    const QString cut = cells.value("A2").Value;
    // The ellipsis counts towards the limit: 32766 characters of the text plus one for the mark.
    // That is why the next check but one chops one character before comparing with the start of
    // the text.
    EXPECT_EQ(cut.size(), 32767);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_TRUE(LongText.startsWith(cut.chopped(1)));
    EXPECT_EQ(cells.value("A3").Value, "short");

    // A cut never splits a character outside the basic plane: the pair goes whole or not at all.
    Table->First();
    Table->Edit();
    // Each emoji takes two UTF-16 units, so this is 32765 + 6 = 32771 units. Room for the ellipsis
    // leaves 32766, which would end in the first half of a pair; the whole pair is dropped and the
    // result is 32766 units long, one under the limit.
    Table->FieldByName(QStringLiteral("MEMO"))
        ->SetAsString(QStringLiteral("y").repeated(32765) + QString::fromUcs4(U"\U0001F600").repeated(3));
    Table->Post();
    Grid->ExportToXlsx(path);
    const QString pair = TWorkbook(path).Cells().value("A2").Value;
    EXPECT_EQ(pair, QStringLiteral("y").repeated(32765) + QChar(0x2026));
}

// A number column whose hook names the code is written as the name the grid shows; a number the hook
// leaves as it is stays a number.
// A number column's hook decides the cell: a name or another record's code for the number is written
// as the text shown; the number merely dressed (a percent sign, a decimal comma) stays a number that
// the sheet can add up. The second row's hooks leave the text alone.
TEST_F(GridExportTest, ANumberShownAsANameIsWrittenAsTheName)
{
    struct Case {
        // Serves as the heading, as the end of the column's name and as the sheet letter. New
        // columns follow the fixture's four, so the cases must stay in the order E to H.
        const char* column;
        std::function<QString(int id)> shown;
        bool text;
    };
    // With an ID of 1 the hooks show "Out", "1011", "1.00%" and "1,00". The second consists of
    // digits too, but it is a different number, so it must be stored as text; the last two still
    // equal 1.
    const Case cases[] = {
        {"E", [](int) { return QStringLiteral("Out"); }, true},
        {"F", [](int id) { return QStringLiteral("10%1").arg(id + 10); }, true}, // an account's code
        {"G", [](int id) { return QStringLiteral("%1.00%").arg(id); }, false},
        {"H", [](int id) { return QStringLiteral("%1,00").arg(id); }, false},
    };
    for (const Case& c : cases) {
        TGridColumn* column = Grid->AddColumn(QStringLiteral("col") + QLatin1String(c.column),
                                              QStringLiteral("ID"), QLatin1String(c.column), 60);
        // The hook keeps its own copy of the function, so it does not depend on the array element.
        column->OnGetDisplayText = [shown = c.shown](TGridColumn* col, int row, QString& text) {
            if (row == 0)
                text = shown(col->Grid()->RowValue(0, QStringLiteral("ID")).toInt());
        };
    }
    const QString path = TempPath(QStringLiteral("kinds.xlsx"));
    Grid->ExportToXlsx(path);
    const QMap<QString, TSheetCell> cells = TWorkbook(path).Cells();
    // Read from the grid, not assumed, since the table assigns the ID itself.
    const int first = Grid->RowValue(0, QStringLiteral("ID")).toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const TSheetCell shown = cells.value(QLatin1String(c.column) + QLatin1Char('2'));
        EXPECT_EQ(shown.Text, c.text);
        // For a dressed number the sheet must hold the bare ID, not the text the hook made.
        EXPECT_EQ(shown.Value, c.text ? c.shown(first) : QString::number(first));
        const TSheetCell plain = cells.value(QLatin1String(c.column) + QLatin1Char('3'));
        EXPECT_EQ(plain.Value, Grid->RowValue(1, QStringLiteral("ID")).toString());
        EXPECT_FALSE(plain.Text);
    }
}

TEST_F(GridExportTest, SheetNamesAreMadeValid)
{
    struct Case {
        QString given, expected;
    };
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // A sheet name may have 31 UTF-16 units: "Balance " is 8, so 23 of the 40 letters remain.
    // Thirty letters and an emoji make 32, so the pair goes whole, while 29 and an emoji just fit.
    // Apostrophes are dropped at the ends, a name with nothing left falls back to "Sheet1", and
    // "history" is a name Excel reserves.
    const Case cases[] = {
        {QStringLiteral("Sales 03/2026"), QStringLiteral("Sales 03_2026")},
        {QStringLiteral("a\\b:c[d]e*f?g"), QStringLiteral("a_b_c_d_e_f_g")},
        {QStringLiteral("'Quoted'"), QStringLiteral("Quoted")},
        {QStringLiteral("Balance ") + QString(40, QLatin1Char('z')),
         QStringLiteral("Balance ") + QString(23, QLatin1Char('z'))},
        {QString(30, QLatin1Char('p')) + emoji, QString(30, QLatin1Char('p'))},
        {QString(29, QLatin1Char('p')) + emoji, QString(29, QLatin1Char('p')) + emoji},
        {QString(30, QLatin1Char('p')) + QLatin1Char('\''), QString(30, QLatin1Char('p'))},
        {QStringLiteral("Käibemaks õigus"), QStringLiteral("Käibemaks õigus")},
        {QString(), QStringLiteral("Sheet1")},
        {QStringLiteral("''"), QStringLiteral("Sheet1")},
        {QStringLiteral("history"), QStringLiteral("history_")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        const QString path = TempPath(QStringLiteral("named.xlsx"));
        // Every case writes to the same path, so a throw must end the test here; going on would
        // read the previous case's file.
        ASSERT_NO_THROW(Grid->ExportToXlsx(path, c.given));
        TWorkbook book(path);
        EXPECT_EQ(book.SheetNames(), QStringList{c.expected});
        EXPECT_EQ(book.Cells().value("A3").Value, "short");
    }
}
