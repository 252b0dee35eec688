#pragma once
// A dataset over an SQL statement with :name parameters. Open reads the result; ExecSQL runs a
// statement or a script of several. With RequestLive, the rows of a single-table SELECT can be
// edited and written back through the table's row key.

#include "platform/db/uDataSet.h"

class TDatabase;
struct TQueryPrivate;

class TParam {
public:
    explicit TParam(QString name) : FName(std::move(name)) {}
    const QString& Name() const { return FName; }
    bool IsNull() const { return !FValue.isValid() || FValue.isNull(); }
    void Clear() { FValue = QVariant(); }
    QVariant Value() const { return FValue; }
    void SetValue(const QVariant& value) { FValue = value; }
    QString AsString() const { return FValue.toString(); }
    void SetAsString(const QString& value) { FValue = value; }
    int AsInteger() const { return FValue.toInt(); }
    void SetAsInteger(int value) { FValue = qint64(value); }
    qint64 AsLargeInt() const { return FValue.toLongLong(); }
    void SetAsLargeInt(qint64 value) { FValue = value; }
    double AsFloat() const { return FValue.toDouble(); }
    void SetAsFloat(double value) { FValue = value; }
    void SetAsCurrency(double value) { FValue = value; }
    bool AsBoolean() const { return FValue.toBool(); }
    void SetAsBoolean(bool value) { FValue = qint64(value ? 1 : 0); }
    // Dates are bound in their storage forms ('yyyy-mm-dd', 'yyyy-mm-dd hh:nn:ss.zzz').
    void SetAsDate(TDateTime value);
    void SetAsDateTime(TDateTime value);
    void SetAsBytes(const QByteArray& value) { FValue = value; }

private:
    QString FName;
    QVariant FValue;
};

class TParams {
public:
    int Count() const { return int(FItems.size()); }
    TParam* Items(int index) const { return FItems.at(size_t(index)).get(); }
    TParam* FindParam(const QString& name) const;
    // Raises EDatabaseError "Parameter 'X' not found" when missing.
    TParam* ParamByName(const QString& name) const;
    void Clear() { FItems.clear(); }
    // Keeps the values of parameters that stay; used when the SQL text changes.
    void Rebuild(const QStringList& names);
    QStringList Names() const;

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// The SQL text as a list of lines.
class TSqlLines {
public:
    void Clear();
    void Add(const QString& line);
    QString Text() const { return FLines.join(QLatin1Char('\n')); }
    void SetText(const QString& text);
    int Count() const { return int(FLines.size()); }
    const QStringList& Lines() const { return FLines; }
    QString operator[](int i) const { return FLines.at(i); }
    std::function<void()> OnChange;

private:
    QStringList FLines;
};

class TQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TQuery(QObject* parent = nullptr);
    explicit TQuery(TDatabase* database, QObject* parent = nullptr);
    ~TQuery() override;

    TDatabase* Database() const;
    void SetDatabase(TDatabase* value);

    // que->SQL()->Clear(); que->SQL()->Add("select ..."); changing the text closes the query.
    TSqlLines* SQL();
    void SetSQL(const QString& text);
    void SetSQL(const QStringList& lines);
    QString SQLText() const;

    // Parameters are the ":name" marks outside literals, comments and quoted names.
    TParams& Params();
    TParam* ParamByName(const QString& name);
    bool ParamCheck() const;
    void SetParamCheck(bool value);

    // Runs the statement(s) without a result; several statements separated by ';' run in order.
    void ExecSQL();
    int RowsAffected() const;
    void Prepare();
    void UnPrepare();
    bool Prepared() const;

    bool RequestLive() const;
    void SetRequestLive(bool value);
    bool CanModify() const override;

protected:
    std::vector<TFieldDef> DoGetFieldDefs() override;
    void DoOpenSource() override;
    void DoCloseSource() override;
    int DoRowCount() override;
    void DoFetchRows(int from, int count, std::vector<TRow>& out) override;
    int DoFirstPageSize() const override;
    int DoIndexOfRowId(qint64 rowId) override;
    qint64 DoInsertRow(TRowValues& values) override;
    void DoUpdateRow(qint64& rowId, const TRowValues& oldValues, TRowValues& values,
                     const std::vector<bool>& changed) override;
    void DoDeleteRow(qint64 rowId) override;
    std::vector<QVariant> DoDefaultValues() override;
    int DoLocate(const QStringList& fields, const QVariantList& values, TLocateOptions options) override;

private:
    friend struct TQueryPrivate;
    void ScheduleReadAll();
    // Expression columns take their type from the values of the rows read.
    void TypesFromValues(std::vector<TFieldDef>& defs) const;
    std::vector<TFieldDef> ServerFieldDefs(const QStringList& statements);
    std::unique_ptr<TQueryPrivate> q;
};

// Splits a script into statements at ';' outside literals, quoted names and comments.
QStringList SplitSqlScript(const QString& script);
