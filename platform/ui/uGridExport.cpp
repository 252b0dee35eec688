// Export of a grid's rows as shown: a real .xlsx workbook (numbers stay numbers, dates stay dates)
// or an HTML table.
#include "platform/ui/uCellText.h"
#include "platform/ui/uDBGrid.h"

#include "platform/rtl/uFormatSettings.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <xlsxwriter.h>

#include <cmath>
#include <memory>

namespace {
struct TExportColumn {
    TGridColumn* Column;
    TFieldType Type = ftString;
    bool Number = false;
    bool Date = false; // dates, date-times and times
};

QList<TExportColumn> ShownColumns(const TDBGrid& grid)
{
    QList<TExportColumn> result;
    for (TGridColumn* c : grid.Columns()) {
        if (!c->Visible() || c->Kind() == TColumnKind::ckButton)
            continue;
        TExportColumn e{c};
        if (TField* f = c->Field(); f && c->Kind() == TColumnKind::ckText) {
            e.Type = f->DataType();
            e.Number = IsNumericType(e.Type);
            e.Date = IsDateType(e.Type) || e.Type == ftTime;
        }
        result << e;
    }
    return result;
}

// The spreadsheet's number format for a display pattern: grouping and the number of decimals.
QByteArray SheetNumberFormat(const QString& pattern, TFieldType type)
{
    if (pattern.isEmpty())
        return (type == ftFloat || type == ftCurrency) ? QByteArray("General") : QByteArray("0");
    const QString first = pattern.section(QLatin1Char(';'), 0, 0);
    const int point = first.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0)
        for (int i = point + 1;
             i < first.size() && (first[i] == QLatin1Char('0') || first[i] == QLatin1Char('#')); ++i)
            ++decimals;
    const QString intPart = point >= 0 ? first.left(point) : first;
    const bool grouped = intPart.contains(QLatin1Char(',')) || intPart.trimmed().contains(QLatin1Char(' '));
    QByteArray fmt = grouped ? "#,##0" : "0";
    if (decimals > 0)
        fmt += "." + QByteArray(decimals, '0');
    return fmt;
}

QByteArray SheetDateFormat()
{
    QString f = FormatSettings().ShortDateFormat.toLower();
    return f.isEmpty() ? QByteArray("yyyy-mm-dd") : f.toUtf8();
}

// The long time format in the spreadsheet's terms: minutes are "mm" there, "nn" here.
QByteArray SheetTimeFormat()
{
    QString f = FormatSettings().LongTimeFormat.toLower();
    f.replace(QLatin1String("nn"), QLatin1String("mm"))
        .replace(QLatin1String("ampm"), QLatin1String("AM/PM"));
    return f.isEmpty() ? QByteArray("hh:mm:ss") : f.toUtf8();
}

// At most this many UTF-16 units, never ending in the first half of a surrogate pair.
QString CutUnits(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    return text.left(text.at(units - 1).isHighSurrogate() ? units - 1 : units);
}

// A sheet name that spreadsheet programs accept: none of \ / : [ ] * ?, no apostrophe at either end, at
// most 31 characters, not empty and not the reserved "History".
QString ValidSheetName(const QString& name)
{
    QString result = name;
    for (QChar& c : result)
        if (QStringView(u"\\/:[]*?").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    while (result.startsWith(QLatin1Char('\'')))
        result.remove(0, 1);
    result = CutUnits(result, 31);
    while (result.endsWith(QLatin1Char('\'')))
        result.chop(1);
    if (result.trimmed().isEmpty())
        return QStringLiteral("Sheet1");
    if (result.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        result += QLatin1Char('_');
    return result;
}

// A cell holds at most 32,767 characters; a longer text is cut and ends with an ellipsis, so the cut shows.
QString SheetCellText(const QString& text)
{
    constexpr qsizetype MaxCellText = 32767;
    if (text.size() <= MaxCellText)
        return text;
    return CutUnits(text, MaxCellText - 1) + QChar(0x2026);
}

// Whether a hook's text is the number itself, however it is dressed: grouped, with a decimal comma,
// a trailing '%', or rounded to the decimals it shows ("20.00%" for 20, "1 234,50" for 1234.5).
bool ShowsTheNumber(const QString& shown, double value)
{
    QString t = shown.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(QLatin1Char('\''));
    const auto near = [value](QString c) {
        const qsizetype dot = c.indexOf(QLatin1Char('.'));
        const int decimals = dot < 0 ? 0 : int(c.size() - dot - 1);
        bool ok = false;
        const double d = c.toDouble(&ok);
        return ok && std::fabs(d - value) <=
                         0.5 * std::pow(10.0, -decimals) + 1e-9 * std::max(1.0, std::fabs(value));
    };
    QString commaGroups = t, commaDecimal = t;
    commaGroups.remove(QLatin1Char(','));
    commaDecimal.remove(QLatin1Char('.'));
    commaDecimal.replace(QLatin1Char(','), QLatin1Char('.'));
    return near(commaGroups) || near(commaDecimal);
}

// A number column whose hook shows something else than the number (a type's name or an account's
// code for its id) is written as that text: the sheet holds what the grid shows. A number the hook
// only dresses stays a number, so that the sheet can still add it up.
bool TextReplacesNumber(const TExportColumn& e, const QVariant& value, const QString& shown)
{
    return e.Column->OnGetDisplayText && !ShowsTheNumber(shown, value.toDouble());
}

} // namespace

void TDBGrid::ExportToXlsx(const QString& path, const QString& sheetName) const
{
    const QList<TExportColumn> columns = ShownColumns(*this);
    const int rows = FModel->rowCount();
    lxw_workbook_options options{};
    // Large exports stream their rows instead of holding the sheet in memory.
    options.constant_memory = rows > 100000 ? LXW_TRUE : LXW_FALSE;
    const QByteArray file = path.toUtf8();
    // The workbook is freed on every way out; workbook_close frees it when it is reached.
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> book(workbook_new_opt(file.constData(), &options),
                                                                lxw_workbook_free);
    if (!book)
        throw EInOutError(QStringLiteral("Cannot create %1").arg(path));
    const auto check = [&path](lxw_error error, int row = -1, int column = -1) {
        if (error == LXW_NO_ERROR)
            return;
        const QString where =
            row < 0 ? QString() : QStringLiteral(" (row %1, column %2)").arg(row + 1).arg(column + 1);
        throw EInOutError(
            QStringLiteral("Cannot write %1%2: %3").arg(path, where, QString::fromUtf8(lxw_strerror(error))));
    };
    const auto newFormat = [&]() {
        lxw_format* f = workbook_add_format(book.get());
        if (!f)
            check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return f;
    };
    const auto writeText = [&](lxw_worksheet* sheet, int row, int column, const QString& text,
                               lxw_format* f) {
        check(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                     SheetCellText(text).toUtf8().constData(), f),
              row, column);
    };

    const QByteArray name = ValidSheetName(sheetName).toUtf8();
    check(workbook_validate_sheet_name(book.get(), name.constData()));
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), name.constData());
    if (!sheet)
        check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_format* header = newFormat();
    format_set_bold(header);
    lxw_format* dateFormat = newFormat();
    format_set_num_format(dateFormat, SheetDateFormat().constData());
    lxw_format* dateTimeFormat = newFormat();
    format_set_num_format(dateTimeFormat, (SheetDateFormat() + ' ' + SheetTimeFormat()).constData());
    lxw_format* timeFormat = newFormat();
    format_set_num_format(timeFormat, SheetTimeFormat().constData());
    QList<lxw_format*> formats;
    for (int c = 0; c < columns.size(); ++c) {
        lxw_format* f = nullptr;
        if (columns[c].Number) {
            TField* field = columns[c].Column->Field();
            const QString pattern = columns[c].Column->DisplayFormat().isEmpty() && field
                                        ? field->DisplayFormat()
                                        : columns[c].Column->DisplayFormat();
            f = newFormat();
            format_set_num_format(f, SheetNumberFormat(pattern, columns[c].Type).constData());
        } else if (columns[c].Date) {
            f = columns[c].Type == ftDate   ? dateFormat
                : columns[c].Type == ftTime ? timeFormat
                                            : dateTimeFormat;
        }
        formats << f;
        writeText(sheet, 0, c, columns[c].Column->Caption(), header);
        check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                   qMax(8.0, columns[c].Column->Width() / 7.0), nullptr));
    }
    for (int r = 0; r < rows; ++r) {
        const int sheetRow = r + 1;
        for (int c = 0; c < columns.size(); ++c) {
            const TExportColumn& e = columns[c];
            const QString text = DisplayText(r, e.Column);
            if (e.Column->Kind() == TColumnKind::ckCheck) {
                const bool on =
                    FModel->data(FModel->index(r, FColumns.indexOf(e.Column)), Qt::CheckStateRole).toInt() ==
                    Qt::Checked;
                check(worksheet_write_boolean(sheet, lxw_row_t(sheetRow), lxw_col_t(c), on, nullptr),
                      sheetRow, c);
                continue;
            }
            if (text.isEmpty())
                continue;
            const QVariant v = RowValue(r, e.Column->FieldName());
            const TDateTime when = e.Date ? VariantToDate(v) : EmptyDate;
            if (e.Number && v.isValid() && !v.isNull() && !TextReplacesNumber(e, v, text)) {
                check(worksheet_write_number(sheet, lxw_row_t(sheetRow), lxw_col_t(c), v.toDouble(),
                                             formats[c]),
                      sheetRow, c);
            } else if (e.Date && when != EmptyDate && e.Type == ftTime) {
                // A time alone is the day's fraction, as the spreadsheet counts it.
                const double fraction = std::fabs(when - std::trunc(when));
                check(worksheet_write_number(sheet, lxw_row_t(sheetRow), lxw_col_t(c), fraction, formats[c]),
                      sheetRow, c);
            } else if (e.Date && when != EmptyDate) {
                int y, m, d, hh, mm, ss, ms;
                DecodeDate(when, y, m, d);
                DecodeTime(when, hh, mm, ss, ms);
                lxw_datetime stamp{y, m, d, hh, mm, ss + ms / 1000.0};
                check(worksheet_write_datetime(sheet, lxw_row_t(sheetRow), lxw_col_t(c), &stamp, formats[c]),
                      sheetRow, c);
            } else {
                writeText(sheet, sheetRow, c, text, nullptr);
            }
        }
    }
    const lxw_error error = workbook_close(book.release());
    if (error != LXW_NO_ERROR)
        throw EInOutError(
            QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(error))));
}

void TDBGrid::ExportToHtml(const QString& path, const QString& title) const
{
    const QList<TExportColumn> columns = ShownColumns(*this);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create %1").arg(path));
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << title.toHtmlEscaped()
        << "</title></head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>";
    for (const TExportColumn& e : columns)
        out << "<th>" << e.Column->Caption().toHtmlEscaped() << "</th>";
    out << "</tr>\n";
    const int rows = FModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        out << "<tr>";
        for (const TExportColumn& e : columns) {
            QString text = DisplayText(r, e.Column);
            if (e.Column->Kind() == TColumnKind::ckCheck)
                text =
                    FModel->data(FModel->index(r, FColumns.indexOf(e.Column)), Qt::CheckStateRole).toInt() ==
                            Qt::Checked
                        ? QStringLiteral("&#10003;")
                        : QString();
            else
                text = text.toHtmlEscaped();
            out << (e.Number ? "<td align=\"right\">" : "<td>") << text << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</table>\n</body></html>\n";
    out.flush();
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write %1").arg(path));
}
