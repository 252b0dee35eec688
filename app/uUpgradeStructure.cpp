/*
 * Derives the company tables' layout at an earlier version and brings a database to it. The change
 * list is parsed once into a sorted vector; StructureAtVersion copies the current definition and
 * undoes, newest first, the changes later than the wanted version. BringTableToStructure then
 * creates a missing table, extends one whose columns are a leading part of the layout, or rebuilds
 * it with its rows. ApplyStructureChanges does this for the tables one version touches and leaves
 * the transaction to its caller, while CreateStructureAtVersion builds the whole layout inside a
 * transaction of its own.
 */
#include "app/uUpgradeStructure.h"

#include "app/uCompanySchema.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// One line per step and kind: "VERSION add TABLE F1,F2", "VERSION index TABLE I1,I2",
// "VERSION create T1,T2", "VERSION redefine TABLE FIELD OLDTYPE [after FIELD]",
// "VERSION drop TABLE FIELD OLDTYPE [after FIELD]", "VERSION functions" (the layer's SQL functions
// in a server database's schema public). Older widths that no step records are the narrower ones
// the columns were widened from.
const char* const UpgradeStructureText = R"CHANGES(
2004.001 add AMORT NOTOK
2004.007 redefine CONTACTS REFERENCENR CHAR(16)
2004.007 redefine BILLS REFERENCENR CHAR(16)
2004.014 add BATCHES MEMOLINE
2004.025 index BATCHES batchcodeid
2004.025 index ENTRIES accountid,divisionid,currencyid
2004.026 add CONTACTS VATREG,INVOICEFORM
2004.027 add TAXES REFERENCE
2004.028 add ARTICLES TYPEID
2004.028 add INVOICES DELIVERYTYPEID
2004.028 add BILLS DELIVERYTYPEID
2004.028 add TEMP_IDS ID4
2004.028 add COMBO CODE
2004.057 add ARTICLES METHODID,STOCKPRICE,STOCKQUANTITY,COSTACCOUNTID
2004.057 add DIVISIONS STOCKINNR,STOCKOUTNR,STOCKCHECKNR,PRODUCTIONNR
2004.057 create INVENTORY,INVENTORYDETAILS
2004.060 redefine ACCOUNTS NAME CHAR(60)
2004.065 add INVENTORY INVENTORYINCOMPLETE
2004.065 add INVENTORYDETAILS INVENTORYINCOMPLETE
2004.065 create ARTICLES_IN,ARTICLES_OUT,ARTICLES_USAGE
2004.066 add ARTICLES STOCKTOTAL
2004.067 add ARTICLES_IN LINEID
2004.067 add ARTICLES_OUT LINEID
2005.001 add INVOICEDETAILS INVENTORYINCOMPLETE
2005.001 add BILLDETAILS INVENTORYINCOMPLETE
2005.002 add INVOICEDETAILS itemstockaccountid,itemstockprice,itemstocksum
2005.003 add INVOICES INVENTORYINCOMPLETE
2005.003 add BILLS INVENTORYINCOMPLETE
2005.005 add INVOICES SALESPROFIT
2005.005 add BILLS SALESPROFIT
2005.006 add INVOICEDETAILS dSALESPROFIT
2005.008 add INVOICEDETAILS ARTICLETYPEID
2005.008 add BILLDETAILS ARTICLETYPEID
2005.008 add INVENTORYDETAILS ARTICLETYPEID
2005.009 add PROJECTS ENDED
2005.009 add EXPENSES ENDED
2005.010 add INVOICES PROJECTID
2005.010 add BILLS PROJECTID
2005.011 add SPROJECTS DOCUMENTID
2005.011 add SEXPENSES DOCUMENTID
2005.011 index SPROJECTS MODULEID,DOCUMENTID
2005.011 index SEXPENSES MODULEID,DOCUMENTID
2005.012 add SPROJECTS FROMINVENTORY
2006.001 create ARCHIVES,BATCHES_ARCHIVE,BILLDETAILS_ARCHIVE,BILLS_ARCHIVE,ENTRIES_ARCHIVE
2006.001 create INVOICEDETAILS_ARCHIVE,INVOICES_ARCHIVE,PAID_ARCHIVE,PAYMENTDETAILS_ARCHIVE
2006.001 create PAYMENTS_ARCHIVE,SEXPENSES_ARCHIVE,SPROJECTS_ARCHIVE
2006.001 add TAXDECLARATION STARTDATE,ENDDATE
2006.001 drop TAXDECLARATION month INTEGER
2006.001 drop TAXDECLARATION year INTEGER
2006.001 add TAXDECLARATION DECLARATIONID
2006.001 add USERSETTINGS ID
2006.002 create ARTICLES_IN_ARCHIVE,ARTICLES_OUT_ARCHIVE,USERS,INUSE
2006.003 add ARTICLES ACTIVEIN
2006.004 add CONTACTS CPPAccountID,VPPAccountID
2006.004 add ACCOUNTS Crequired,Prequired
2006.005 add TAXDECLARATION_DETAILS HIDENLINENO,FORHELP
2006.006 add INVOICES USERNAME
2006.006 add USERS DIVISIONID
2006.006 add BILLS USERNAME
2006.007 add INVOICES_ARCHIVE USERNAME
2006.007 add BILLS_ARCHIVE USERNAME
2006.013 create LOG
2006.014 add LOG COMPUTER,USERNAME
2007.001 add ENTRIES INVOICE_INVENTORY,INVENTORY_ACCOUNTID,INVENTORY_DIVISIONID,INVENTORY
2007.001 add ENTRIES_ARCHIVE INVOICE_INVENTORY,INVENTORY_ACCOUNTID,INVENTORY_DIVISIONID,INVENTORY
2007.002 create USER_REPORTS,USER_REPORTS_DETAIL
2007.005 add ACCOUNTS iswhat
2007.006 add INVOICEDETAILS HIDENLINENO,FORHELP
2007.006 add INVOICEDETAILS_ARCHIVE HIDENLINENO,FORHELP
2007.006 add BILLDETAILS HIDENLINENO,FORHELP
2007.006 add BILLDETAILS_ARCHIVE HIDENLINENO,FORHELP
2007.006 add INVENTORYDETAILS HIDENLINENO,FORHELP
2007.006 add AMORTDETAIL EXPENSESUM,PROJECTSUM,AUTO_ID,FIRSTID
2007.008 create GROUPS
2007.008 add ARTICLES GROUPID
2007.008 add CONTACTS GROUPID
2007.009 redefine USER_REPORTS_DETAIL TOTALSUM CHAR(10) after CALCULATION
2007.009 add CONTACTS ALETYPE,ALERATE
2007.009 add ARTICLES ALERATE
2007.009 add INVOICEDETAILS ALERATE,ALESUM
2007.009 add INVOICEDETAILS_ARCHIVE ALERATE,ALESUM
2007.009 index ENTRIES iFirstID
2007.009 index ENTRIES_ARCHIVE iFirstID
2007.009 index PAYMENTDETAILS iFirstID
2007.009 index PAYMENTDETAILS_ARCHIVE iFirstID
2007.009 index BATCHES_ARCHIVE iIDD
2007.010 index INVOICEDETAILS iFirstID
2007.010 index BILLDETAILS iFirstID
2007.010 index INVOICES iBatchID
2007.010 index BILLS iBatchID
2007.011 add USERS GROUPS
2007.015 redefine CONTACTS Email CHAR(50)
2007.015 redefine CONTACTS Homepage CHAR(50)
2007.017 add TAXDECLARATION_DETAILS ACCOUNTID
2007.017 add TAXDECLARATION batchinfo
2007.017 create SALESTAXCODES,SALESTAXCODESDETAILS,SALESTAXGROUPS,SALESTAXGROUPSDETAILS,PAYMENT_TYPES
2007.017 add ARTICLES TAXABLEID
2007.017 add CONTACTS TAXGROUPID
2007.017 add INVOICES TAXGROUPID,TAXABLESUM
2007.017 add INVOICES_ARCHIVE TAXGROUPID,TAXABLESUM
2007.017 add INVOICEDETAILS ITEMTAXID,TAXRATE2
2007.017 add INVOICEDETAILS_ARCHIVE ITEMTAXID,TAXRATE2
2007.017 add BILLDETAILS ITEMTAXID,TAXRATE2,PRICEWITHTAX
2007.017 add BILLDETAILS_ARCHIVE ITEMTAXID,TAXRATE2,PRICEWITHTAX
2008.001 add CONTACTS ISTAXCOLLECTOR
2008.002 create PAID2
2008.003 add PAID2 ISARCHIVED
2008.005 add ENTRIES TAXENTRY
2008.005 add PAYMENTDETAILS TAXENTRY
2008.005 add BPAYMENTDETAILS TAXENTRY
2008.006 add ENTRIES_ARCHIVE TAXENTRY
2008.006 add PAYMENTDETAILS_ARCHIVE TAXENTRY
2008.008 add TAXDECLARATION redbatch
2008.009 add PERIODS transaction,transactionid
2008.010 add INVOICES firstline
2008.010 add BILLS firstline
2009.001 add ACCOUNTS CASHFLOWID
2009.003 add ENTRIES ISINVOICEPAYMENT
2009.004 add TAXDECLARATION TaxID,TOTALSUM
2009.006 add ENTRIES ISDEBT
2009.007 add PAYMENTDETAILS PARTNERID
2009.008 add BPAYMENTDETAILS PARTNERID
2009.009 redefine PAID2 BILLNR VARCHAR(16)
2009.010 add ARTICLES BALANCEDATE,BALANCEQUANTITY,BALANCESUM
2009.013 add PAID isarchived
2009.013 add PAYMENTDETAILS ISARCHIVED
2009.014 add INVOICEDETAILS LTAX,LTOTAL
2009.014 add INVOICES MODELTOTAL
2009.014 add BILLDETAILS LTAX,LTOTAL
2009.014 add BILLS MODELTOTAL
2010.002 add BANK IBAN
2010.002 add CONTACTS CustomerBankID
2010.004 add ENTRIES TAXID,VATID,MODULEID,ARTICLETYPEID,COUNTRY_ID
2010.005 redefine TAXDECLARATION_DETAILS DESCRIPTION CHAR(100)
2010.006 add TAXES TAXTYPEID
2010.006 add TAXDECLARATION CALCMETHOD
2010.006 add TAXDECLARATION_DETAILS CANENTER
2010.008 index PAID2 DETAILD
2010.010 add ENTRIES COMPANYNAME
2011.001 add PAYMENTDETAILS SUMMACURRENCY
2011.002 add BANK BIC_SWIFT
2011.004 add INVOICES REFERENCENR
2011.005 redefine TAXES CODE CHAR(8)
2011.005 redefine TAXES REFERENCE CHAR(25)
2011.006 add INVOICES ISDELETED
2011.006 add BILLS ISDELETED
2012.001 add INVOICES VAT_TAX_BOUND
2012.002 add INVOICES EMAIL_SENT_DATE
2012.003 add AMORTDETAIL VALUELASTYEAR
2012.003 add FASSETS VALUELASTYEAR
2012.005 redefine ARTICLES NAME CHAR(60)
2012.005 add TEMP F17
2012.006 redefine BILLS BANKACCOUNT CHAR(16)
2012.010 create FAssetGroups
2012.010 add FASSETS GROUPID
2012.011 add FASSETS FIRSTPERCENT
2013.004 add TAXDECLARATION_DETAILS ACCOUNTIDLIST,CALCSUM1,CALCSUM2,CONDITION1,CONDITION2,CONDITION3
2013.005 add TAXDECLARATION_DETAILS CONDITION4,CONDITION5,FORCALC1,FORCALC2,FORCALC3,FORCALC4,FORCALC5
2013.006 add PAYMENTS PARTNERTYPE
2013.007 add TAXDECLARATION_DETAILS TOTALSUMNUM
2013.007 add ACCOUNTS DeclaredBy,VATTypeID
2013.007 add BILLDETAILS DeclarationDate,ShouldDeclared
2013.008 add ENTRIES DeclarationDate,ShouldDeclared
2013.009 add PAYMENTDETAILS DeclarationDate,ShouldDeclared
2013.011 add PAYMENTS BANKIMPORTREF
2013.011 create BIMPORT,BIMPORTDETAILS
2013.012 add BIMPORTDETAILS TIMESTAMPID
2013.012 create BIMPORTPROJECTS
2013.012 index SPROJECTS DETAILID,ENTRYID
2014.003 add INVOICES CONTRACTID,ECONDITION
2014.003 create CONTRACTS,CONTRACTDETAILS,CONTRACTPROJECTS
2014.004 add INVOICES SOURCEDOCNR
2014.005 add BANK ACTIVEIN
2014.007 add CASH ACTIVEIN
2014.007 create yrva
2014.008 index SPROJECTS IDX_SPLITS_REPORT
2014.008 index SEXPENSES IDX_SPLITS_REPORT
2014.008 index SPROJECTS_ARCHIVE IDX_SPLITS_REPORT
2014.009 index INVOICES_TAXRATES IDX_INVOICEID
2014.010 index BATCHES IDX_CODE_NR
2014.010 index INVOICES IDX_BILLNR,IDX_NR
2014.010 index BILLS IDX_BILLNR
2014.011 index BATCHES IDX_DATE_LIVE
2014.011 index ENTRIES IDX_BATCH_SUMS
2014.012 index ARTICLES_IN IDX_ARTICLE_DATE,IDX_DOCUMENT_LINE
2014.012 index ARTICLES_OUT IDX_ARTICLE_DATE,IDX_DOCUMENT_LINE
2014.012 index ARTICLES_IN_ARCHIVE IDX_ARTICLE_DATE,IDX_DOCUMENT_LINE
2014.012 index ARTICLES_OUT_ARCHIVE IDX_ARTICLE_DATE,IDX_DOCUMENT_LINE
2014.013 redefine BPAYMENTS ACCOUNTNR CHAR(20)
2014.013 redefine TEMP_BPAYMENTS ACCOUNTNR CHAR(20)
2014.014 redefine BIMPORT DBTRNAME VARCHAR(64)
2014.014 redefine BIMPORT CDTRNAME VARCHAR(64)
2014.014 redefine BIMPORT PARTNERNAME VARCHAR(64)
2014.014 redefine BIMPORT REFERENCENR VARCHAR(48)
2014.014 index PAYMENTS_ARCHIVE IDX_ID
2014.015 index BIMPORTDETAILS IDX_PAIDID,IDX_BIMPORTID
2014.015 index BIMPORT IDX_ACCSERVICERREF
2014.015 index PAYMENTS IDX_BANKIMPORTREF
2014.015 index INVOICES IDX_REFERENCENR
2014.015 index BILLS IDX_REFERENCENR
2014.016 index CONTACTS IDX_REFERENCENR
2014.016 index BPAYMENTS IDX_REFERENCENR
2014.016 index BPAYMENTDETAILS IDX_PAIDID
2014.017 index ENTRIES IDX_ACCOUNT_SUMS
2014.019 index BATCHES IDX_MODULE_DATE
2014.014 add PAID_ARCHIVE isarchived
2014.018 functions
)CHANGES";

// Being noreturn, it lets the parser read straight on after each check: the null table of a failed
// lookup is never dereferenced. Both texts go through one arg call, so a percent sign in the
// quoted line is not taken for a placeholder.
[[noreturn]] void UpgradeStructureError(const QString& line, const QString& what)
{
    throw EDatabaseError(QStringLiteral("Upgrade structure \"%1\": %2").arg(line, what));
}

// Turns an older type from the list into a field: "CHAR(16)" gives ftString with Size 16,
// "INTEGER" gives ftInteger with no size set. Only what the list needs is understood, and any
// other type text raises with the whole line in the message.
TFieldDef UpgradeStructureOlderField(const QString& line, const QString& name, const QString& type)
{
    // The width is optional in the pattern because INTEGER, FLOAT and SMALLINT are written without
    // one. The anchors make a type with anything after it fail instead of being half read.
    static const QRegularExpression re(
        QStringLiteral(R"(^(CHAR|VARCHAR|INTEGER|FLOAT|SMALLINT)(?:\((\d+)\))?$)"));
    const auto m = re.match(type);
    if (!m.hasMatch())
        UpgradeStructureError(line, QStringLiteral("cannot read the type %1").arg(type));
    TFieldDef f;
    f.Name = name;
    const QString t = m.captured(1);
    if (t == u"CHAR" || t == u"VARCHAR") {
        f.DataType = ftString;
        f.Size = m.captured(2).toInt();
    } else {
        // FLOAT is the one type left here, since the pattern has already refused anything outside
        // its five words.
        f.DataType = t == u"INTEGER" ? ftInteger : t == u"SMALLINT" ? ftSmallint : ftFloat;
    }
    return f;
}

// Checks every line against the current company definition while reading it, so a misspelt table,
// field or index raises on first use of the list instead of being passed over silently when a
// layout is worked out. One line naming several tables, fields or indexes becomes one change for
// each name.
std::vector<TStructureChange> UpgradeStructureParse()
{
    std::vector<TStructureChange> changes;
    // The raw text begins and ends with a line break; skipping empty parts keeps those from
    // reaching the "too short" check.
    for (const QString& raw : QString::fromLatin1(UpgradeStructureText).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList w = raw.simplified().split(u' ');
        // Has to come before the length check, because this is the one kind that is complete with
        // two words. Its change carries an empty table name, which TablesChangedBy relies on to
        // leave it out.
        if (w.size() == 2 && w[1] == u"functions") {
            changes.push_back({w[0], TStructureChange::ServerFunctions, {}, {}, {}, {}});
            continue;
        }
        if (w.size() < 3)
            UpgradeStructureError(raw, QStringLiteral("too short"));
        const QString& version = w[0];
        const QString& kind = w[1];
        if (kind == u"create") {
            // The table name is kept as the list spells it, while the kinds below store the
            // definition's spelling. Later comparisons of table names therefore ignore case.
            for (const QString& table : w[2].split(u',')) {
                if (!FindCompanyTable(table))
                    UpgradeStructureError(raw, QStringLiteral("no table %1").arg(table));
                changes.push_back({version, TStructureChange::CreateTable, table, {}, {}, {}});
            }
            continue;
        }
        if (w.size() < 4)
            UpgradeStructureError(raw, QStringLiteral("names nothing"));
        const TTableDef* table = FindCompanyTable(w[2]);
        if (!table)
            UpgradeStructureError(raw, QStringLiteral("no table %1").arg(w[2]));
        if (kind == u"add" || kind == u"index") {
            for (const QString& name : w[3].split(u',')) {
                const bool index = kind == u"index";
                // Index names must match in case as well, here and again when UpgradeStructureUndo
                // removes them.
                const bool known = index ? std::any_of(table->Indexes.begin(), table->Indexes.end(),
                                                       [&](const TIndexDef& i) { return i.Name == name; })
                                         : table->FindField(name) != nullptr;
                // An added field or index must exist in the current definition, because undoing
                // the change means removing it from there.
                if (!known)
                    UpgradeStructureError(raw,
                                          QStringLiteral("no %1 %2").arg(index ? "index" : "field", name));
                changes.push_back({version,
                                   index ? TStructureChange::AddIndex : TStructureChange::AddField,
                                   table->Name,
                                   name,
                                   {},
                                   {}});
            }
        } else if (kind == u"redefine" || kind == u"drop") {
            // Five words, or seven with "after" as the sixth: "2007.009 redefine
            // USER_REPORTS_DETAIL TOTALSUM CHAR(10) after CALCULATION" has seven, and w[6] is the
            // field it used to follow.
            if (w.size() != 5 && !(w.size() == 7 && w[5] == u"after"))
                UpgradeStructureError(raw, QStringLiteral("needs a field and its older type"));
            const bool redefine = kind == u"redefine";
            // A redefined field must still be in the current definition and a dropped one must be
            // gone from it. A dropped field that were still there would stand twice in the older
            // layout once the undo puts it back.
            if (redefine != (table->FindField(w[3]) != nullptr))
                UpgradeStructureError(raw, redefine
                                               ? QStringLiteral("no field %1").arg(w[3])
                                               : QStringLiteral("the field %1 is still there").arg(w[3]));
            TStructureChange c{version,
                               redefine ? TStructureChange::RedefineField : TStructureChange::DropField,
                               table->Name,
                               redefine ? table->FindField(w[3])->Name : w[3],
                               UpgradeStructureOlderField(raw, w[3], w[4]),
                               w.size() == 7 ? w[6] : QString()};
            // Takes the definition's spelling for the older field too, so that the column has the
            // same name before and after the change.
            if (redefine)
                c.Before.Name = c.Name;
            changes.push_back(c);
        } else {
            UpgradeStructureError(raw, QStringLiteral("unknown change %1").arg(kind));
        }
    }
    // Entries may be listed out of version order: the 2014.014 line for PAID_ARCHIVE stands after
    // 2014.019 and is moved up behind the other 2014.014 entries. The sort must be stable, because
    // changes of one version are undone in the reverse of their listed order.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TStructureChange& a, const TStructureChange& b) {
                         return UpgradeVersionNumber(a.Version) < UpgradeVersionNumber(b.Version);
                     });
    return changes;
}

// The pointer goes into the vector itself, so it is good only until a table is added to or erased
// from it. Returns nullptr when no table has the name.
TTableDef* UpgradeStructureFind(std::vector<TTableDef>& tables, const QString& name)
{
    for (auto& t : tables)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Returns -1 when the table has no such field; callers have to test for it before using the result
// as a position.
int UpgradeStructureFieldIndex(const TTableDef& table, const QString& name)
{
    for (size_t i = 0; i < table.Fields.size(); ++i)
        if (table.Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Puts a field back where it stood: after `after`, or at the end.
void UpgradeStructureInsertField(TTableDef& table, const TFieldDef& field, const QString& after)
{
    // A field named in `after` that the table does not have counts like an empty one, and the
    // field goes to the end. With `after` found at position 4, the field lands at 5.
    const int at = after.isEmpty() ? -1 : UpgradeStructureFieldIndex(table, after);
    if (at < 0)
        table.Fields.push_back(field);
    else
        table.Fields.insert(table.Fields.begin() + at + 1, field);
}

// Takes one change back out of the layout, so it must be called from the newest change to the
// oldest. TAXES REFERENCE shows why: it was added in 2004.027 and redefined in 2011.005. Newest
// first, it becomes CHAR(25) and is then removed; the other way round, the removal would come
// first and the redefinition would put the field back into a layout that never had it.
void UpgradeStructureUndo(std::vector<TTableDef>& tables, const TStructureChange& c)
{
    if (c.Kind == TStructureChange::ServerFunctions)
        return; // no table's
    if (c.Kind == TStructureChange::CreateTable) {
        std::erase_if(tables,
                      [&](const TTableDef& t) { return t.Name.compare(c.Table, Qt::CaseInsensitive) == 0; });
        return;
    }
    // A table that is not in the layout has nothing to undo, so the change is passed over without
    // an error.
    TTableDef* t = UpgradeStructureFind(tables, c.Table);
    if (!t)
        return;
    switch (c.Kind) {
    case TStructureChange::AddField:
        std::erase_if(t->Fields,
                      [&](const TFieldDef& f) { return f.Name.compare(c.Name, Qt::CaseInsensitive) == 0; });
        break;
    case TStructureChange::RedefineField: {
        // The position is taken before the erase. Without an `after`, the older field goes into
        // that same slot and the column order stays as it was. With one, the neighbour is looked
        // up in the list already shortened, so its position is right for the insert.
        const int at = UpgradeStructureFieldIndex(*t, c.Name);
        if (at >= 0)
            t->Fields.erase(t->Fields.begin() + at);
        if (c.After.isEmpty() && at >= 0)
            t->Fields.insert(t->Fields.begin() + at, c.Before);
        else
            UpgradeStructureInsertField(*t, c.Before, c.After);
        break;
    }
    case TStructureChange::DropField:
        UpgradeStructureInsertField(*t, c.Before, c.After);
        break;
    case TStructureChange::AddIndex:
        std::erase_if(t->Indexes, [&](const TIndexDef& i) { return i.Name == c.Name; });
        break;
    // Both kinds have returned before the switch, so nothing is left to do for them.
    case TStructureChange::CreateTable:
    case TStructureChange::ServerFunctions:
        break;
    }
}

// The engine-numbering triggers of the company tables: the table, the column they need, and a text
// that names the table in the trigger statement.
struct TUpgradeStructureTrigger {
    const char* Table;
    const char* Column;
};
// A table not listed here gets no trigger from UpgradeStructureTriggers, even if the schema's
// trigger statements name it. The column matters because older layouts lack it: USERSETTINGS has
// no ID before 2006.001 and AMORTDETAIL no AUTO_ID before 2007.006, and a trigger then would refer
// to a column that does not exist.
const TUpgradeStructureTrigger UpgradeStructureTriggerTables[] = {
    {"USERSETTINGS", "ID"},
    {"AMORTDETAIL", "AUTO_ID"},
    {"ARTICLES_IN_ARCHIVE", "Autoinc"},
    {"ARTICLES_OUT_ARCHIVE", "Autoinc"},
};

// The closing quote or the space after the name is part of the match, so ARTICLES_IN does not
// match a statement on ARTICLES_IN_ARCHIVE. An unquoted name followed by anything but a space, a
// line break for instance, is not found.
bool UpgradeStructureNamesTable(const QString& statement, const QString& table)
{
    const QString s = statement.toUpper();
    const QString t = table.toUpper();
    return s.contains(QStringLiteral(" ON \"%1\"").arg(t)) || s.contains(QStringLiteral(" ON %1 ").arg(t));
}

// Creates the engine-numbering trigger of a table when its column is there and the trigger is not.
void UpgradeStructureTriggers(TDatabase& db, const TTableDef& table)
{
    // The column is looked for in the definition passed in, which is the layout at the wanted
    // version, so callers must have the database table in that layout already.
    bool wanted = false;
    for (const auto& t : UpgradeStructureTriggerTables)
        if (table.Name.compare(QLatin1String(t.Table), Qt::CaseInsensitive) == 0 &&
            table.FindField(QLatin1String(t.Column)))
            wanted = true;
    if (!wanted)
        return;
    if (!db.IsServer()) {
        for (const QString& sql : CompanySchemaTriggers())
            if (UpgradeStructureNamesTable(sql, table.Name))
                db.Execute(sql); // CREATE TRIGGER IF NOT EXISTS
        return;
    }
    // The server's statements are read in pairs: a trigger's function has to stand directly before
    // the trigger, since sql[i - 1] is run as the function. That is why the loop starts at 1.
    // Function texts pass through the same name test, so none may contain " ON " followed by a
    // listed table's name.
    const QStringList sql = ServerCompanySchemaTriggers();
    for (qsizetype i = 1; i < sql.size(); ++i) {
        if (!UpgradeStructureNamesTable(sql[i], table.Name))
            continue;
        static const QRegularExpression nameRe(QStringLiteral(R"(CREATE TRIGGER (\w+))"));
        const QString name = nameRe.match(sql[i]).captured(1);
        // The server statement is a plain CREATE TRIGGER, which fails if the trigger exists, so
        // the catalog is asked first.
        if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE tgname = ?"), {name})
                .toInt() > 0)
            continue;
        // Dropping a table takes its triggers along but leaves their functions. After a rebuild
        // the function is therefore still there while the trigger is gone, and a plain CREATE
        // FUNCTION would fail.
        QString function = sql[i - 1];
        function.replace(QStringLiteral("CREATE FUNCTION"), QStringLiteral("CREATE OR REPLACE FUNCTION"));
        db.Execute(function);
        db.Execute(sql[i]);
    }
}

// Decides whether a column can stay as it is. Width counts for strings alone: CHAR(50) against a
// wider definition is a difference, and it leads to a rebuild.
bool UpgradeStructureSameColumn(const TColumnInfo& column, const TFieldDef& field)
{
    if (column.Name.compare(field.Name, Qt::CaseInsensitive) != 0 || column.DataType != field.DataType)
        return false;
    return field.DataType != ftString || column.Size == field.Size;
}

// Rebuilds a table in the definition's layout: the rows of every column both have are kept, the
// engine numbers rows of an added engine-numbered column, and the numbering goes on after the
// highest kept number.
void UpgradeStructureRebuild(TDatabase& db, const TTableDef& table, const std::vector<TColumnInfo>& columns,
                             const QString& version)
{
    // The new layout is built under a working name, "INVOICES_REBUILD" for INVOICES, because the
    // old table must keep its name until its rows are copied.
    TTableDef work = table;
    work.Name = table.Name + QStringLiteral("_REBUILD");
    db.Execute(CreateTableSql(work));
    // Columns the definition no longer has are left behind with their values, such as
    // TAXDECLARATION month and year at 2006.001. Added columns are not in the list, so the INSERT
    // leaves them to the new table. At least one column must be common, or the statement has no
    // column list.
    QStringList common;
    for (const auto& f : table.Fields)
        for (const auto& c : columns)
            if (c.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                common << QuoteName(f.Name);
    const QString list = common.join(QStringLiteral(", "));
    // The same list is used for the target and the source, so values are matched by column name
    // even where the two tables order their columns differently.
    db.Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                   .arg(QuoteName(work.Name), list, QuoteName(table.Name)));
    // Order matters: the rows are copied before the drop, and the drop frees the name for the
    // rename. A failure in between is undone only by the transaction around the call, as none is
    // opened here.
    db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(table.Name)));
    db.Execute(
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteName(work.Name), QuoteName(table.Name)));
    // The dropped table took all its indexes with it, partial ones too.
    CreateCompanyIndexes(db, table, version);
    NoteDeclaredTypes(db, table);
    if (db.IsServer()) {
        // The key's index and the numbering keep the working table's names; they take the table's
        // own again, so that the next rebuild of the table finds their names free.
        const QString to = table.Name.toLower();
        // The search is held to the current schema, so a table of the same name in another schema
        // is not picked up. The names are compared in lower case.
        const auto rows = db.ExecuteRows(
            QStringLiteral(
                "SELECT c.conname FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid WHERE "
                "t.relname = ? AND t.relnamespace = current_schema()::regnamespace AND c.contype = 'p'"),
            {to});
        // There is no row when the table has no primary key, which StructureAtVersion allows for
        // older layouts. Renaming the constraint renames the index behind it as well.
        if (!rows.empty())
            db.Execute(QStringLiteral("ALTER TABLE %1 RENAME CONSTRAINT \"%2\" TO \"%3_pkey\"")
                           .arg(QuoteName(table.Name), rows.front()[0].toString(), to));
    }
    // Rows copied with their numbers do not move the sequence, so the next insert would repeat a
    // number already in use. With false as the last argument the given value is itself the next
    // one handed out: a highest number of 41 gives 42, and an empty table gives 1.
    if (db.IsServer())
        for (const auto& f : table.Fields)
            if (f.DataType == ftAutoInc)
                db.ExecuteScalar(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                                "COALESCE((SELECT MAX(%3) FROM %4), 0) + 1, false)")
                                     .arg(table.Name.toLower(), f.Name.toLower(), QuoteName(f.Name),
                                          QuoteName(table.Name)));
}

} // namespace

// Parsed at the first call and kept for the life of the program, so the reference stays valid. If
// parsing raises, the static stays unset and the next call parses, and raises, again.
const std::vector<TStructureChange>& StructureChanges()
{
    static const std::vector<TStructureChange> changes = UpgradeStructureParse();
    return changes;
}

// Works on a copy of the current tables. Changes of the wanted version itself stay in: for
// 2013.011 BIMPORTDETAILS is there, but TIMESTAMPID and the table BIMPORTPROJECTS, both from
// 2013.012, are not. A sub-step such as "2009.006a" counts as 2009.005, so ENTRIES ISDEBT is
// undone for it.
std::vector<TTableDef> StructureAtVersion(const QString& version)
{
    const int number = UpgradeVersionNumber(version);
    std::vector<TTableDef> tables = CompanyTables();
    const auto& changes = StructureChanges();
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        if (UpgradeVersionNumber(it->Version) > number)
            UpgradeStructureUndo(tables, *it);
    // Runs after all the undoing, since only then is it settled which fields each table has.
    for (auto& t : tables) {
        // A key that names a column not there yet is no key yet (the engine-numbered column is added later).
        if (std::any_of(t.PrimaryKey.begin(), t.PrimaryKey.end(),
                        [&](const QString& f) { return !t.FindField(f); }))
            t.PrimaryKey.clear();
        // An index goes as soon as one of its fields is missing, even if the change list has no
        // entry for that index.
        std::erase_if(t.Indexes, [&](const TIndexDef& i) {
            // An index field may carry a sort direction: "NR DESC" is looked up as "NR". The text
            // is taken by value, so cutting it leaves the definition's own entry whole.
            return std::any_of(i.Fields.begin(), i.Fields.end(), [&](QString f) {
                f.remove(QRegularExpression(QStringLiteral("\\s+DESC$"),
                                            QRegularExpression::CaseInsensitiveOption));
                return !t.FindField(f.trimmed());
            });
        });
    }
    return tables;
}

// Versions are compared as text here, not as numbers, so a sub-step such as "2009.006a" finds
// nothing. Each table comes once, in the order of its first change: 2006.001 has several entries
// for TAXDECLARATION but yields the name a single time.
QStringList TablesChangedBy(const QString& version)
{
    QStringList tables;
    for (const auto& c : StructureChanges())
        if (c.Version == version && !c.Table.isEmpty() && !tables.contains(c.Table, Qt::CaseInsensitive))
            tables << c.Table;
    return tables;
}

// Aims at a layout instead of replaying single changes, so a table that lags by several versions
// is brought up in one go. `table` must be the definition at `version`, taken from
// StructureAtVersion, not the current one.
void BringTableToStructure(TDatabase& db, const TTableDef& table, const QString& version)
{
    if (!db.TableExists(table.Name)) {
        db.Execute(CreateTableSql(table));
        CreateCompanyIndexes(db, table, version);
        NoteDeclaredTypes(db, table);
        UpgradeStructureTriggers(db, table);
        return;
    }
    const std::vector<TColumnInfo> columns = db.GetColumns(table.Name);
    // Added columns go to the end of a table, so adding is enough only if the existing columns
    // equal the definition's first ones in name, type and order. Ten matching columns against a
    // definition of twelve get two more; a changed width, a dropped column or a new one in the
    // middle means a rebuild.
    bool prefix = columns.size() <= table.Fields.size();
    for (size_t i = 0; prefix && i < columns.size(); ++i)
        prefix = UpgradeStructureSameColumn(columns[i], table.Fields[i]);
    // A missing engine-numbered column also forces the rebuild, because there the rows already in
    // the table are inserted anew and get their numbers.
    for (size_t i = columns.size(); prefix && i < table.Fields.size(); ++i)
        prefix = table.Fields[i].DataType != ftAutoInc;
    if (prefix)
        AddMissingFields(db, table);
    else
        UpgradeStructureRebuild(db, table, columns, version);
    // Needed after both ways: an added column may be the one a trigger was waiting for, and a
    // rebuild has dropped the old table together with its trigger.
    UpgradeStructureTriggers(db, table);
}

// Opens no transaction, so a caller that wants a failed step to leave nothing behind must hold one
// around the call.
void ApplyStructureChanges(TDatabase& db, const QString& version)
{
    // Stands before the early return below, because a version such as 2014.018 changes functions
    // and no table and would otherwise do nothing.
    if (db.IsServer() &&
        std::any_of(StructureChanges().begin(), StructureChanges().end(), [&](const auto& c) {
            return c.Kind == TStructureChange::ServerFunctions && c.Version == version;
        }))
        CreateServerFunctions(db);
    const QStringList names = TablesChangedBy(version);
    if (names.isEmpty())
        return;
    std::vector<TTableDef> tables = StructureAtVersion(version);
    for (const QString& name : names)
        if (const TTableDef* t = UpgradeStructureFind(tables, name))
            BringTableToStructure(db, *t, version);
}

// Builds every table of the layout, not just those one version changed. The commit comes last, so
// an exception from any statement leaves before it.
void CreateStructureAtVersion(TDatabase& db, const QString& version)
{
    TTransaction unit(db);
    for (const TTableDef& t : StructureAtVersion(version))
        BringTableToStructure(db, t, version);
    // Compares with "up to" where ApplyStructureChanges asks for the exact version: a database
    // created at 2014.020 never runs step 2014.018 and needs its functions now, while one created
    // at 2014.017 gets them when that step runs.
    const int number = UpgradeVersionNumber(version);
    if (db.IsServer() &&
        std::any_of(StructureChanges().begin(), StructureChanges().end(), [&](const auto& c) {
            return c.Kind == TStructureChange::ServerFunctions && UpgradeVersionNumber(c.Version) <= number;
        }))
        CreateServerFunctions(db);
    unit.Commit();
}
