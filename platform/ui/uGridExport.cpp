// Export of a grid's rows as shown: a real .xlsx workbook (numbers stay numbers, dates stay dates)
// or an HTML table.
#include "platform/ui/uCellText.h"
#include "platform/ui/uDBGrid.h"

#include "platform/rtl/uFormatSettings.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <xlsxwriter.h>

namespace {
struct TExportColumn {
    TGridColumn* Column;
    TFieldType Type = ftString;
    bool Number = false;
    bool Date = false;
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
            e.Date = IsDateType(e.Type);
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
} // namespace

void TDBGrid::ExportToXlsx(const QString& path, const QString& sheetName) const
{
    const QList<TExportColumn> columns = ShownColumns(*this);
    const int rows = FModel->rowCount();
    lxw_workbook_options options{};
    // Large exports stream their rows instead of holding the sheet in memory.
    options.constant_memory = rows > 100000 ? LXW_TRUE : LXW_FALSE;
    const QByteArray file = path.toUtf8();
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book)
        throw EInOutError(QStringLiteral("Cannot create %1").arg(path));
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.left(31).toUtf8().constData());
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, SheetDateFormat().constData());
    QList<lxw_format*> numberFormats;
    for (int c = 0; c < columns.size(); ++c) {
        lxw_format* f = nullptr;
        if (columns[c].Number) {
            TField* field = columns[c].Column->Field();
            const QString pattern = columns[c].Column->DisplayFormat().isEmpty() && field
                                        ? field->DisplayFormat()
                                        : columns[c].Column->DisplayFormat();
            f = workbook_add_format(book);
            format_set_num_format(f, SheetNumberFormat(pattern, columns[c].Type).constData());
        }
        numberFormats << f;
        worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].Column->Caption().toUtf8().constData(),
                               header);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), qMax(8.0, columns[c].Column->Width() / 7.0),
                             nullptr);
    }
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t sheetRow = lxw_row_t(r + 1);
        for (int c = 0; c < columns.size(); ++c) {
            const TExportColumn& e = columns[c];
            const QString text = DisplayText(r, e.Column);
            if (e.Column->Kind() == TColumnKind::ckCheck) {
                const bool on =
                    FModel->data(FModel->index(r, FColumns.indexOf(e.Column)), Qt::CheckStateRole).toInt() ==
                    Qt::Checked;
                worksheet_write_boolean(sheet, sheetRow, lxw_col_t(c), on, nullptr);
                continue;
            }
            if (text.isEmpty())
                continue;
            const QVariant v = RowValue(r, e.Column->FieldName());
            if (e.Number && v.isValid() && !v.isNull()) {
                worksheet_write_number(sheet, sheetRow, lxw_col_t(c), v.toDouble(), numberFormats[c]);
            } else if (e.Date && VariantToDate(v) != EmptyDate) {
                int y, m, d, hh, mm, ss, ms;
                const TDateTime dt = VariantToDate(v);
                DecodeDate(dt, y, m, d);
                DecodeTime(dt, hh, mm, ss, ms);
                lxw_datetime when{y, m, d, hh, mm, ss + ms / 1000.0};
                worksheet_write_datetime(sheet, sheetRow, lxw_col_t(c), &when, dateFormat);
            } else {
                worksheet_write_string(sheet, sheetRow, lxw_col_t(c), text.toUtf8().constData(), nullptr);
            }
        }
    }
    const lxw_error error = workbook_close(book);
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
