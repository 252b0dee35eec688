/*
 * Builds a new company's database in one pass: seed texts compiled into the program fill freshly
 * made tables, the accounts are linked into a hierarchy, a finishing script runs, the
 * Administrator is added and the result is checked. These steps share one transaction, and the
 * commit comes only after the checks have passed. Their order matters, because linking needs the
 * seeded accounts and the checks read the ISPARENT flag that linking sets. When a step throws, the
 * database files are deleted and the same exception goes on to the caller.
 */
#include "app/uCompanyTemplate.h"

#include "app/uCompanyFolder.h"
#include "app/uCompanySchema.h"
#include "app/uPasswords.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// The settings every company type's seed must fill with account ids.
const QStringList RequiredAccountSettings = {
    QStringLiteral("default-accounts-1"),
    QStringLiteral("default-accounts-2"),
    QStringLiteral("default-accounts-4"),
    QStringLiteral("default-accounts-5"),
    QStringLiteral("default-accounts-6"),
    QStringLiteral("default-accounts-7"),
    QStringLiteral("default-accounts-8"),
    QStringLiteral("default-accounts-9"),
    QStringLiteral("default-accounts-10"),
    QStringLiteral("default-accounts-11"),
    QStringLiteral("default-accounts-12"),
    QStringLiteral("default-accounts-14"),
    QStringLiteral("cppa"),
    QStringLiteral("pppa"),
};

// The pointer leads into the static list of CompanyTypes, so it stays valid while the program
// runs; nullptr means that no type matches.
const TCompanyType* FindType(const QString& country)
{
    for (const auto& t : CompanyTypes())
        if (t.Country.compare(country, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// A summary account is one whose code begins another account's code; an account's parent is the
// account with the longest code that is a proper prefix of its own (0 when none).
void LinkAccountHierarchy(TDatabase& db)
{
    const auto rows = db.ExecuteRows(QStringLiteral("SELECT ID, CODE FROM ACCOUNTS"));
    QHash<QString, qint64> idByCode;
    for (const auto& r : rows)
        idByCode.insert(r[1].toString(), r[0].toLongLong());

    // Both collections are filled before any row is updated, because an account can be read before
    // the accounts below it and its ISPARENT is known only after the last row.
    QHash<qint64, qint64> parentOf;
    QSet<qint64> parents;
    for (const auto& r : rows) {
        const QString code = r[1].toString();
        qint64 parent = 0;
        // Prefixes are tried from the longest down: with the codes 1, 11 and 1110, the account
        // 1110 tries 111, finds nothing, then stops at 11. A code of one character has no proper
        // prefix and keeps parent 0, which also serves as the "not found" value, so no account may
        // have ID 0.
        for (int len = code.size() - 1; len > 0 && parent == 0; --len)
            parent = idByCode.value(code.left(len), 0);
        parentOf.insert(r[0].toLongLong(), parent);
        if (parent != 0)
            parents.insert(parent);
    }
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
        db.Execute(QStringLiteral("UPDATE ACCOUNTS SET PARENTID = ?, ISPARENT = ? WHERE ID = ?"),
                   {it.value(), parents.contains(it.key()) ? 1 : 0, it.key()});

    // New accounts carry zeros, not empty values, in their flags and links (the card stores 0).
    db.Execute(QStringLiteral(
        "UPDATE ACCOUNTS SET ISDELETED = COALESCE(ISDELETED, 0), METADATAID = COALESCE(METADATAID, 0), "
        "REPORTDESCID = COALESCE(REPORTDESCID, 0), Crequired = COALESCE(Crequired, 0), "
        "Prequired = COALESCE(Prequired, 0), iswhat = COALESCE(iswhat, 0), "
        "CASHFLOWID = COALESCE(CASHFLOWID, 0), DeclaredBy = COALESCE(DeclaredBy, 0), "
        "VATTypeID = COALESCE(VATTypeID, 0)"));
}

// The Administrator: every right, no password (none is asked until one is set).
void AddAdministrator(TDatabase& db)
{
    // The built-in definitions must hold a table USERS, since FindCompanyTable answers nullptr for
    // an unknown name.
    const TTableDef* users = FindCompanyTable(QStringLiteral("USERS"));
    // Names and values are parallel lists and must grow together. None of the fields named here
    // may be a string of size 1, or the loop below would list it a second time.
    QStringList names{QStringLiteral("USERNAME"), QStringLiteral("ISADMIN"), QStringLiteral("PASSWORD"),
                      QStringLiteral("PASSWORDHINT")};
    QVariantList values{QStringLiteral("Administrator"), 1, HashPassword(QString()), QString()};
    // Every one-character text field of USERS is taken as a right and set, so a right added to the
    // table definition reaches the Administrator without a change here. Any new field of that kind
    // with another meaning needs its own case, as JUSTFORHELP has.
    for (const auto& f : users->Fields) {
        if (f.DataType != TFieldType::ftString || f.Size != 1)
            continue;
        names << f.Name;
        values << (f.Name == u"JUSTFORHELP" ? QStringLiteral("1") : QStringLiteral("X"));
    }
    QStringList quoted, marks;
    for (const auto& n : names) {
        quoted << QuoteName(n);
        marks << QStringLiteral("?");
    }
    db.Execute(
        QStringLiteral("INSERT INTO USERS (%1) VALUES (%2)").arg(quoted.join(u", "), marks.join(u", ")),
        values);
}

// A choice of the country's seed that names no row leaves a setting missing: refuse such a template.
void CheckSeed(TDatabase& db, const QString& country)
{
    // The query leaves out empty values, so a setting that is present but blank is refused like
    // one without a row.
    for (const char* key : {"company-country", "company-country_id", "taxdeclaration-batchcodeid"}) {
        const QVariant value =
            db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = ? AND VALUE <> ''"),
                             {QLatin1String(key)});
        if (!value.isValid())
            throw EDatabaseError(
                QStringLiteral("Company template %1: the setting %2 is missing").arg(country, key));
    }
    // Rows with an ID of 1 or below are exempt; every other VAT rate needs both a sales and a
    // purchase account.
    if (db.ExecuteScalar(
              QStringLiteral("SELECT COUNT(*) FROM TAXES WHERE ID > 1 AND (SALESACCOUNTID IS NULL OR "
                             "PURCHASEACCOUNTID IS NULL)"))
            .toInt() > 0)
        throw EDatabaseError(
            QStringLiteral("Company template %1: a VAT rate has no VAT account").arg(country));

    // Every detail account is on a line of its statement, or the statements would leave its amount out.
    const QVariant lineless = db.ExecuteScalar(QStringLiteral(
        "SELECT MIN(a.CODE) FROM ACCOUNTS a LEFT JOIN REPORTDESCS r ON r.ID = a.REPORTDESCID AND r.REPORTID "
        "= "
        "CASE WHEN a.TYPEID IN (0, 1) THEN 1 ELSE 0 END WHERE a.ISPARENT = 0 AND r.ID IS NULL"));
    // MIN gives one row even when no account matches, so the test is for NULL and not for a
    // missing result. Otherwise the message names the lowest code concerned.
    if (!lineless.isNull())
        throw EDatabaseError(
            QStringLiteral("Company template %1: the account %2 is on no line of its statement")
                .arg(country, lineless.toString()));

    // Default accounts are detail accounts and never money accounts (the default-accounts window's rule).
    for (const auto& key : RequiredAccountSettings) {
        // Settings hold account ids as text, so the ID is cast to text and a value that is no
        // number matches nothing. IS DISTINCT FROM lets an account without a cash flow line pass,
        // where a plain <> would yield NULL and drop it.
        const QVariant id = db.ExecuteScalar(
            QStringLiteral(
                "SELECT a.ID FROM USERSETTINGS s JOIN ACCOUNTS a ON CAST(a.ID AS VARCHAR(20)) = s.VALUE "
                "LEFT JOIN REPORTDESCS r ON r.ID = a.CASHFLOWID "
                "WHERE s.NAME = ? AND a.ISPARENT = 0 AND r.NR IS DISTINCT FROM ' RAHA'"),
            {key});
        if (!id.isValid())
            throw EDatabaseError(
                QStringLiteral(
                    "Company template %1: the setting %2 names no detail account, or a money account")
                    .arg(country, key));
    }
}

// The empty suffix stands for the database itself, the others for the side files SQLite may keep
// next to it. A file that does not exist is passed over.
void RemoveDatabaseFiles(const QString& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

} // namespace

// Built on the first call and never changed, so references and pointers into it stay valid.
// Country also names the seed file: "EE" leads to "EE.sql".
const std::vector<TCompanyType>& CompanyTypes()
{
    static const std::vector<TCompanyType> types = {
        {QStringLiteral("EE"), QStringLiteral("Estonia"), QStringLiteral("template_ee.zip")},
        {QStringLiteral("FI"), QStringLiteral("Finland"), QStringLiteral("template_fi.zip")},
        {QStringLiteral("PL"), QStringLiteral("Poland"), QStringLiteral("template_pl.zip")},
        {QStringLiteral("UK"), QStringLiteral("United Kingdom"), QStringLiteral("template_uk.zip")},
    };
    return types;
}

// A missing seed raises an error instead of giving an empty text, which would run as a script
// without statements.
QString CompanySeedText(const QString& fileName)
{
    QFile f(QStringLiteral(":/templates/") + fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Company template seed \"%1\" is missing").arg(fileName));
    return QString::fromUtf8(f.readAll());
}

// Triggers come after the loop, when all tables exist. No transaction is opened here; the caller
// holds one around the whole call.
void CreateCompanyTables(TDatabase& db)
{
    for (const auto& table : CompanyTables()) {
        db.Execute(CreateTableSql(table));
        CreateCompanyIndexes(db, table, CompanyStructureVersion);
        NoteDeclaredTypes(db, table);
    }
    for (const auto& sql : db.IsServer() ? ServerCompanySchemaTriggers() : CompanySchemaTriggers())
        db.Execute(sql);
    CreateServerFunctions(db);
}

void CreateCompanyDatabase(const QString& folder, const QString& countryCode, int year)
{
    // Country and year are checked before the disk is touched, so a refusal for either does not
    // even create the folder.
    const TCompanyType* type = FindType(countryCode);
    if (!type)
        throw EDatabaseError(QStringLiteral("No company template for the country \"%1\"").arg(countryCode));
    if (year < 1900 || year > 9999)
        throw EDatabaseError(QStringLiteral("Financial year %1 is out of range").arg(year));

    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Cannot create the company folder %1").arg(folder));
    const QString file = QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName));
    // This test must stay outside the try block: its catch deletes the database files, and here
    // they would be those of an existing company.
    if (QFileInfo::exists(file))
        throw EInOutError(QStringLiteral("The folder %1 already holds a company database").arg(folder));

    // The seeds are read before the file exists, so a missing seed leaves nothing behind.
    const QString seed = CompanySeedText(QStringLiteral("common.sql")) + u'\n' +
                         CompanySeedText(type->Country + QStringLiteral(".sql"));
    const QString finish = CompanySeedText(QStringLiteral("common_finish.sql"));

    try {
        TDatabase db;
        db.OpenCompanyFolder(folder);
        {
            TTransaction unit(db);
            CreateCompanyTables(db);
            // Only the seed gets the year put in; the finishing script runs as it stands. The
            // replacement works on a copy because it edits the text in place.
            db.ExecuteScript(QString(seed).replace(QStringLiteral("{YEAR}"), QString::number(year)));
            LinkAccountHierarchy(db);
            db.ExecuteScript(finish);
            AddAdministrator(db);
            CheckSeed(db, type->Country);
            unit.Commit();
        }
        db.Close();
        // Still inside the try block, so a failure to set the modes removes the database although
        // it is already committed.
        SetCompanyFolderModes(folder);
    } catch (...) {
        // The database object went out of scope before this point, so the files are deleted after
        // its destructor has run. The folder itself stays.
        RemoveDatabaseFiles(file);
        throw;
    }
}
