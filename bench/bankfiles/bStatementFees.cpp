// A statement of bank fees that all carry one bank reference (a bank that repeats one reference for
// its fees), imported, matched and approved, beside the same fees under a reference each: 2,500, 5,000
// and 10,000 fees on the company file and on a database server (a throwaway one on 127.0.0.1, as the
// tests use). The fees fall on 28 days in 20 amounts, so many are equal in day and amount. Measured in
// processor time: the program's own, and on the server also that of the server process serving its
// connection. Printed: the import (reading, storing and matching) and the approval apart, the ratio of
// one reference to a reference each at the same size, the growth from half the fees, and the cost of
// an entry in the approval's first and last tenth.

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "bankfiles/uBankImport.h"
#include "bankfiles/uCamtReader.h"
#include "bankfiles/uStatementApproval.h"
#include "bankfiles/uStatementMatch.h"
#include "bench/bMain.h"
#include "bench/bankfiles/bStatementBench.h"
#include "platform/rtl/uDateTime.h"
#include "platform/xml/uXmlDocument.h"
#include "tests/support/tServerCompany.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>
#include <unistd.h>

namespace {

const QString FeesIban = QStringLiteral("EE382200221020145685");

// The processor time of the program and, when backendPid is given, of the server process serving it.
double FeesCpuMs(int backendPid)
{
    double ms = StatementBenchCpuMs();
    if (backendPid > 0) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(backendPid));
        if (stat.open(QIODevice::ReadOnly)) {
            // After the name in parentheses: the state is field 3, user and system time fields 14 and 15.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                ms += (fields[11].toDouble() + fields[12].toDouble()) * 1000 / double(sysconf(_SC_CLK_TCK));
        }
    }
    return ms;
}

// An empty company with the own account, the bank's vendor and the fee account as the import settings
// name them.
struct TFeesCompany {
    explicit TFeesCompany(TCompanyEngine engine) : Company(engine)
    {
        TDatabase& db = Company.Db();
        Eur = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        db.Execute(
            QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                           "('2014', '2014-01-01', '2014-12-31', 1, 0, 0)"));
        const auto account = [&db](const char* code) {
            db.Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                      "(?, ?, 0, 0, 0)"),
                       {QLatin1String(code), QLatin1String(code)});
            return int(db.LastInsertId());
        };
        db.Execute(QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID, ACCOUNTID) values "
                                  "('Home bank', ?, ?, ?)"),
                   {FeesIban, Eur, account("1020")});
        Bank = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR, CACCOUNTID, "
                           "VACCOUNTID, CPPACCOUNTID, VPPACCOUNTID) values ('Home bank fees', 1, 0, ?, "
                           "?, ?, ?)"),
            {account("1210"), account("2110"), account("2310"), account("1510")});
        SetUserSetting(db, QStringLiteral("bankimport-vendor"), QString::number(db.LastInsertId()));
        SetUserSetting(db, QStringLiteral("default-accounts-15"), QString::number(account("8610")));
        SetUserSetting(db, QStringLiteral("bankimport-division"), QStringLiteral("1"));
        Localization.Country = QStringLiteral("EE");
        Localization.EuroDate = EncodeDate(2011, 1, 1);
    }
    TPaymentSaveContext Context() const
    {
        TPaymentSaveContext c;
        c.User = QStringLiteral("anna");
        c.Country = QStringLiteral("EE");
        c.EuroDate = Localization.EuroDate;
        c.BaseCurrencyId = Eur;
        c.Localization = &Localization;
        return c;
    }

    TEngineCompany Company;
    int Eur = 0, Bank = 0;
    TLocalization Localization;
};

// The day's statement of June 2014 with the fees, and what they add up to in cents.
QByteArray FeesFile(int fees, bool oneReference, qint64& cents)
{
    QString xml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document "
            "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><GrpHdr><MsgId>"
            "F</MsgId><CreDtTm>2014-07-01T08:00:00</CreDtTm></GrpHdr><Stmt><Id>1</Id><CreDtTm>"
            "2014-07-01T08:00:00</CreDtTm><FrToDt><FrDtTm>2014-06-01T00:00:00</FrDtTm><ToDtTm>"
            "2014-06-30T23:59:59</ToDtTm></FrToDt><Acct><Id><IBAN>%1</IBAN></Id><Ccy>EUR</Ccy></Acct>")
            .arg(FeesIban);
    cents = 0;
    for (int n = 0; n < fees; ++n) {
        const qint64 fee = 50 + (n % 20) * 25;
        cents += fee;
        xml += QStringLiteral(
                   "<Ntry><Amt Ccy=\"EUR\">%1</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>"
                   "2014-06-%2</Dt></BookgDt><ValDt><Dt>2014-06-%2</Dt></ValDt><AcctSvcrRef>%3</AcctSvcrRef>"
                   "<BkTxCd><Domn><Cd>ACMT</Cd><Fmly><Cd>MDOP</Cd><SubFmlyCd>FEES</SubFmlyCd></Fmly></Domn>"
                   "</BkTxCd><NtryDtls><TxDtls><RmtInf><Ustrd>Card fee</Ustrd></RmtInf></TxDtls></NtryDtls>"
                   "</Ntry>")
                   .arg(QString::number(double(fee) / 100, 'f', 2))
                   .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                   .arg(oneReference ? QStringLiteral("FEES") : QStringLiteral("FEE-%1").arg(n));
    }
    xml += QStringLiteral("</Stmt></BkToCstmrStmt></Document>");
    return xml.toUtf8();
}

void BM_StatementFees(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    const int fees = int(state.range(1));
    const bool oneReference = state.range(2) != 0;
    if (server &&
        (!TPgServer::Instance().Missing().isEmpty() || !TPgServer::Instance().Failure().isEmpty())) {
        state.SkipWithError(qPrintable(QStringLiteral("no server: ") + TPgServer::Instance().Missing() +
                                       TPgServer::Instance().Failure()));
        for (auto _ : state) {
        }
        return;
    }
    qint64 cents = 0;
    const QByteArray file = FeesFile(fees, oneReference, cents);
    const TStatementBenchMatching matching;
    double importMs = 0, approveMs = 0, firstTenthMs = 0, lastTenthMs = 0;
    for (auto _ : state) {
        TFeesCompany company(server ? TCompanyEngine::Server : TCompanyEngine::File);
        TDatabase& db = company.Company.Db();
        const int backend = server ? db.ExecuteScalar(QStringLiteral("select pg_backend_pid()")).toInt() : 0;
        double start = FeesCpuMs(backend);
        TXmlDocument doc;
        doc.LoadFromBuffer(file, QStringLiteral("fees.xml"), TXmlReadLimits{true, StatementFileMaxBytes});
        const TCamtRead read = ReadCamt(db, doc, CamtKindOf(doc), QStringLiteral("EUR"));
        const TBankImportOutcome imported = ImportStatement(db, read, QStringLiteral("fees.xml"), QString());
        importMs = FeesCpuMs(backend) - start;
        const int matched =
            db.ExecuteScalar(QStringLiteral("select count(*) from BIMPORT where MATCHVALUE = 1")).toInt();
        start = FeesCpuMs(backend);
        // The cost of an entry early and late in the same approval: apart from the machine's load
        // between runs, it shows whether an entry costs more for the entries approved before it.
        const int tenth = std::max(1, fees / 10);
        double tenthStart = start;
        const TStatementApproval approved =
            ApproveStatement(db, company.Bank, company.Context(), [&](int done, int total) {
                if (done == tenth || done == total - tenth)
                    tenthStart = FeesCpuMs(backend);
                if (done == tenth)
                    firstTenthMs = (tenthStart - start) / tenth;
                if (done == total)
                    lastTenthMs = (FeesCpuMs(backend) - tenthStart) / tenth;
            });
        approveMs = FeesCpuMs(backend) - start;
        state.SetIterationTime((importMs + approveMs) / 1000);
        const qint64 paid = qRound64(
            db.ExecuteScalar(QStringLiteral("select -SUM(SUMMA) * 100 from PAYMENTS where BANKID = ?"),
                             {company.Bank})
                .toDouble());
        if (imported.Imported != fees || matched != fees || approved.Approved != fees || paid != cents) {
            std::fprintf(stderr, "imported %d, matched %d, approved %d, paid %lld cents of %lld: %s\n",
                         imported.Imported, matched, approved.Approved, static_cast<long long>(paid),
                         static_cast<long long>(cents), qPrintable(approved.Failure));
            state.SkipWithError("not every fee was imported, matched and approved once");
        }
    }
    const double totalMs = importMs + approveMs;
    state.counters["import_ms"] = importMs;
    state.counters["approve_ms"] = approveMs;
    state.counters["approve_first_tenth_ms_per_entry"] = firstTenthMs;
    state.counters["approve_last_tenth_ms_per_entry"] = lastTenthMs;
    std::printf(
        "%s, %d fees under %s: import and matching %.0f ms, approval %.0f ms (%.2f ms an entry in its "
        "first tenth, %.2f in its last), together %.0f ms",
        server ? "server" : "company file", fees, oneReference ? "one reference" : "a reference each",
        importMs, approveMs, firstTenthMs, lastTenthMs, totalMs);
    static std::map<std::tuple<bool, int, bool>, double> runs;
    runs[{server, fees, oneReference}] = totalMs;
    if (const auto each = runs.find({server, fees, false}); oneReference && each != runs.end()) {
        state.counters["ratio_to_a_reference_each"] = totalMs / each->second;
        std::printf("; %.2f times a reference each", totalMs / each->second);
    }
    if (const auto half = runs.find({server, fees / 2, oneReference}); half != runs.end()) {
        state.counters["growth_from_half"] = totalMs / half->second;
        std::printf("; %.2f times half the fees", totalMs / half->second);
    }
    std::printf("\n");
    std::fflush(stdout);
}
BENCHMARK(BM_StatementFees)
    ->ArgsProduct({{0, 1}, {2500, 5000, 10000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The server's company is made from a template of the program folder's name (unused for a company of
// the fixed year): this folder when none is set.
void FeesPrepare()
{
    if (qEnvironmentVariableIsEmpty("ZOLBEK_BIN_DIR"))
        qputenv("ZOLBEK_BIN_DIR", QByteArray("."));
}

} // namespace

ZOLBEK_BENCHMARK_MAIN_WITH(QCoreApplication, FeesPrepare)
