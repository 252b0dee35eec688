#include "ledger/uCodeEdit.h"
#include "ledger/uCountries.h"
#include "ledger/uCurrencies.h"
#include "ledger/uDeleteRecords.h"
#include "ledger/uDivisions.h"
#include "ledger/uGroups.h"
#include "ledger/uISO3166Countries.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tRows.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A company with registers of our own: no currencies, no countries.
class LedgerRegistersBase {
protected:
    void Open(TCompanyEngine engine)
    {
        company = std::make_unique<TEngineCompany>(engine, QStringLiteral("EE"));
        Db().Execute(QStringLiteral("DELETE FROM CURRENCIES"));
        Db().Execute(QStringLiteral("DELETE FROM COMBO"));
    }
    TDatabase& Db() { return company->Db(); }
    // Every row of the table in key order, as text.
    QStringList Snapshot(const char* table)
    {
        const QString key =
            QLatin1String(table) == QLatin1String("COMBO") ? QStringLiteral("AUTOINC") : QStringLiteral("ID");
        return TableAsText(Db(), QLatin1String(table), key);
    }
    int Count(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    // The refusal text of a save, empty when it saved.
    static QString Refusal(const std::function<void()>& save)
    {
        try {
            save();
        } catch (const EEngineError&) {
            throw;
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    }
    // A save whose n-th write fails leaves the table as it was; the save then goes through.
    void ExpectOneUnit(const char* table, const std::function<void(TDatabase&)>& save)
    {
        const QStringList before = Snapshot(table);
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                save(Db());
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(table), before);
                ASSERT_LT(n, 20); // a save that never goes through
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            EXPECT_GE(n, 2);
            break;
        }
        EXPECT_NE(Snapshot(table), before);
    }
    // Two workstations saving one new code at once: one row and one refusal.
    void ExpectOneRowOneRefusal(const std::function<void(TDatabase&)>& save, const QString& countSql)
    {
        const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                                                      [&](TDatabase& db, int) -> std::optional<int> {
                                                          if (Refusal([&] { save(db); }).isEmpty())
                                                              return 1;
                                                          return std::nullopt;
                                                      });
        EXPECT_EQ(taken.Errors, 0);
        EXPECT_EQ(taken.Numbers.size(), 1u);
        EXPECT_EQ(Count(countSql), 1);
    }

    std::unique_ptr<TEngineCompany> company;
};

// Every case runs on a company folder and on a company database on a server.
class LedgerRegistersTest : public LedgerRegistersBase, public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        Open(GetParam());
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
};

TEST_P(LedgerRegistersTest, DepartmentChecksAndCounters)
{
    TDivisionValues first;
    first.Code = QStringLiteral("A'");
    first.Name = QStringLiteral("Tallinn");
    first.InvoiceNr = QStringLiteral("57");
    first.StockOutNr = QStringLiteral(" ");
    const int id = SaveDivision(Db(), first);
    const TDivisionValues stored = LoadDivision(Db(), id);
    EXPECT_EQ(stored.Code, QStringLiteral("A "));
    EXPECT_EQ(stored.InvoiceNr, QStringLiteral("57"));
    EXPECT_EQ(stored.StockOutNr, QString());

    struct Case {
        const char* Name;
        std::function<void(TDivisionValues&)> Change;
        const char* Refusal;
    };
    const Case cases[] = {
        {"accepted", [](TDivisionValues&) {}, ""},
        {"no code", [](TDivisionValues& v) { v.Code.clear(); }, DivisionCodeEmptyText},
        {"no name", [](TDivisionValues& v) { v.Name.clear(); }, DivisionNameEmptyText},
        {"code with an apostrophe taken", [](TDivisionValues& v) { v.Code = QStringLiteral("A'"); },
         DivisionCodeTakenText},
        {"own code on edit", [&](TDivisionValues& v) { v.Id = id, v.Code = QStringLiteral("A "); }, ""},
        {"letter in a counter", [](TDivisionValues& v) { v.StockInNr = QStringLiteral("12b"); },
         DivisionNumberText},
        {"fraction in a counter", [](TDivisionValues& v) { v.ProductionNr = QStringLiteral("1.5"); },
         DivisionNumberText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDivisionValues v;
        v.Code = QStringLiteral("B");
        v.Name = QStringLiteral("Tartu");
        v.InvoiceNr = QStringLiteral("1");
        c.Change(v);
        EXPECT_EQ(CheckDivision(Db(), v), QLatin1String(c.Refusal));
    }

    // The save checks again under the write lock; a refusal changes nothing.
    const QStringList before = Snapshot("DIVISIONS");
    TDivisionValues clash = first;
    clash.Name = QStringLiteral("Other");
    EXPECT_EQ(Refusal([&] { SaveDivision(Db(), clash); }), QLatin1String(DivisionCodeTakenText));
    TDivisionValues letters = stored;
    letters.InvoiceNr = QStringLiteral("5x");
    EXPECT_EQ(Refusal([&] { SaveDivision(Db(), letters); }), QLatin1String(DivisionNumberText));
    EXPECT_EQ(Snapshot("DIVISIONS"), before);

    // An edit writes the dialog's fields only: the stock count number stays.
    Db().Execute(QStringLiteral("UPDATE DIVISIONS SET STOCKCHECKNR = 9 WHERE ID = ?"), {id});
    TDivisionValues edited = stored;
    edited.InvoiceNr.clear();
    edited.Prefix = QStringLiteral("T-");
    SaveDivision(Db(), edited);
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT PREFIX, INVOICENR, STOCKCHECKNR FROM DIVISIONS WHERE ID = ?"),
                         {id})
            .front(),
        (QVariantList{QStringLiteral("T-"), QVariant(), 9}));
    Db().Execute(QStringLiteral("DELETE FROM DIVISIONS WHERE ID = ?"), {id});
    EXPECT_EQ(Refusal([&] { SaveDivision(Db(), edited); }), QLatin1String(DivisionDeletedText));
}

// A department's save is one unit, and two workstations adding one code give one row (the other
// registers' saves: tCodeRegisters.cpp, on both engines).
TEST_P(LedgerRegistersTest, ASaveIsOneUnitAndOneCodeWinsARace)
{
    TDivisionValues division;
    division.Code = QStringLiteral("R");
    division.Name = QStringLiteral("Race");
    division.InvoiceNr = QStringLiteral("10");
    ExpectOneUnit("DIVISIONS", [&](TDatabase& db) { SaveDivision(db, division); });
    division.Code = QStringLiteral("S");
    ExpectOneRowOneRefusal([&](TDatabase& db) { SaveDivision(db, division); },
                           QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE CODE = 'S'"));
}

TEST(LedgerRegisters, TheCountryListHasItsRowsInOrder)
{
    const auto rows = ISO3166Countries();
    ASSERT_EQ(rows.size(), 248u);
    const QString order = QStringLiteral("AF AX AL DZ AS AD AO AI AQ AG AR AM AW AU AT AZ BS BH BD BB BY BE "
                                         "BZ BJ BM BT BO BA BW BV BR IO BN BG "
                                         "BF BI KH CM CA CV KY CF TD CL CN CX CC CO KM CG CD CK CR CI HR CU "
                                         "CY CZ DK DJ DM DO EC EG SV GQ ER EE "
                                         "ET FK FO FJ FI FR GF PF TF GA GM GE DE GH GI GR GL GD GP GU GT GG "
                                         "GN GW GY HT HM VA HN HK HU IS IN ID "
                                         "IR IQ IE IM IL IT JM JP JE JO KZ KE KI KP KR KW KG LA LV LB LS LR "
                                         "LY LI LT LU MO MK MG MW MY MV ML MT "
                                         "MH MQ MR MU YT MX FM MD MC MN ME MS MA MZ MM NA NR NP NL AN NC NZ "
                                         "NI NE NG NU NF MP NO OM PK PW PS PA "
                                         "PG PY PE PH PN PL PT PR QA RE RO RU RW BL SH KN LC MF PM VC WS SM "
                                         "ST SA SN RS SC SL SG SK SI SB SO ZA "
                                         "GS ES LK SD SR SJ SZ SE CH SY TW TJ TZ TH TL TG TK TO TT TN TR TM "
                                         "TC TV UG UA AE GB US UM UY UZ VU VA "
                                         "VE VN VG VI WF EH YE YU ZM ZW");
    QStringList codes, members;
    for (size_t i = 0; i < rows.size(); ++i) {
        codes << QLatin1String(rows[i].Code);
        if (rows[i].EUMember)
            members << QLatin1String(rows[i].Code);
        EXPECT_EQ(rows[i].Id, 0);
        EXPECT_FALSE(rows[i].OwnCountry);
        if (i > 0) { // alphabetical by name
            EXPECT_LT(QString::fromLatin1(rows[i - 1].Name)
                          .compare(QString::fromLatin1(rows[i].Name), Qt::CaseInsensitive),
                      0)
                << rows[i].Name;
        }
    }
    EXPECT_EQ(codes.join(QLatin1Char(' ')), order);
    members.sort();
    QStringList eu =
        QStringLiteral("AT BE BG HR CY CZ DK EE FI FR DE GR HU IE IT LV LT LU MT NL PL PT RO SK SI ES "
                       "SE GB")
            .split(QLatin1Char(' '));
    eu.sort();
    EXPECT_EQ(members, eu);
    const std::pair<const char*, const char*> named[] = {
        {"AF", "Afganistan"},
        {"AX", "Aland Islands"},
        {"BA", "Bosnia and Herzegovina"},
        {"BO", "Bolivia, Plurinational State Of"},
        {"BV", "Bouvet island"},
        {"CD", "Congo, The Democratic Republic Of The"},
        {"CI", "Cote D'ivoire"},
        {"FK", "Falkland Islands (Malvinas)"},
        {"HM", "Heard Island and Mcdonald Islands"},
        {"HK", "Hong kong"},
        {"IR", "Iran (Islamic Republic Of)"},
        {"IM", "Isle of man"},
        {"KP", "Korea, Democratic People's Republic Of"},
        {"KR", "Korea, Republic Of"},
        {"MK", "Macedonia, The Former Yugoslav Republic Of"},
        {"FM", "Micronesia, Federated States Of"},
        {"MD", "Moldova, Republic Of"},
        {"PS", "Palestinian Territory, occupied"},
        {"RE", "Reunion"},
        {"BL", "Saint Barthelemy"},
        {"MF", "Saint Martin (French part)"},
        {"VC", "Saint Vincent and The Grenadines"},
        {"TW", "Taiwan, province of China"},
        {"TZ", "Tanzania, United Republic Of"},
        {"VE", "Venezuela, Bolivarian Republic Of"},
        {"VN", "Vietnam"},
        {"VG", "Virgin Islands (British)"},
        {"VI", "Virgin Islands (U.S.)"},
        {"VA", "Holy See (Vatican City State)"},
        {"YU", "Yugoslavia"},
        {"EE", "Estonia"},
    };
    for (const auto& [code, name] : named)
        EXPECT_EQ(QLatin1String(rows[size_t(FindISO3166Country(QLatin1String(code)))].Name),
                  QLatin1String(name));
    // The second VA row sorts between Vanuatu and Venezuela.
    const int vatican = codes.lastIndexOf(QStringLiteral("VA"));
    EXPECT_EQ(QLatin1String(rows[size_t(vatican)].Name), QLatin1String("Vatican City State (Holy See)"));
    EXPECT_EQ(codes[vatican - 1], QStringLiteral("VU"));
    EXPECT_EQ(FindISO3166Country(QStringLiteral("EST")), -1);
}

TEST_P(LedgerRegistersTest, CountryChecks)
{
    Db().Execute(QStringLiteral("INSERT INTO COMBO (Type, CODE, Value1) VALUES ('unit', 'NO', 'pcs')"));
    const int estonia = SaveCountry(Db(), {0, QStringLiteral("EE"), QStringLiteral("Estonia"), true});
    struct Case {
        TCountryValues Values;
        const char* Refusal;
    };
    const Case cases[] = {
        {{0, QString(), QStringLiteral("X"), false}, CountryNoCodeText},
        {{0, QStringLiteral("LV"), QString(), true}, CountryEmptyText},
        {{0, QStringLiteral("EE"), QStringLiteral("Eesti"), true}, CountryTakenText},
        {{0, QStringLiteral("NO"), QStringLiteral("Norway"), false}, CountryTakenText}, // any COMBO type
        {{estonia, QStringLiteral("EE"), QStringLiteral("Eesti"), true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Values.Code.toStdString());
        EXPECT_EQ(CheckCountry(Db(), c.Values), QLatin1String(c.Refusal));
    }
    SaveCountry(Db(), {estonia, QStringLiteral("EE"), QStringLiteral("Eesti"), true});
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT Type, CODE, Value1, ValueFloat, Deleted FROM COMBO WHERE "
                                        "Autoinc = ?"),
                         {estonia})
            .front(),
        (QVariantList{QStringLiteral("country"), QStringLiteral("EE"), QStringLiteral("Eesti"), 1.0,
                      QStringLiteral("-")}));
    // A partner keeps its country.
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, COUNTRY_ID) VALUES ('C', ?)"), {estonia});
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Countries), estonia, {}),
              QStringList{QStringLiteral("Country is in use. Can not delete")});
}

TEST_P(LedgerRegistersTest, ACurrencyInUseKeepsItsCode)
{
    Db().Execute(
        QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('USD', 'Dollar'), ('SEK', 'Krona'), "
                       "('EUR', 'Euro')"));
    const auto idOf = [&](const char* code) {
        return Count(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = ?"), {QLatin1String(code)});
    };
    const int usd = idOf("USD"), sek = idOf("SEK"), eur = idOf("EUR");
    Db().Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, CURRENCYID) VALUES (1, 1, ?)"), {usd});
    Db().Execute(QStringLiteral("INSERT INTO INVOICES (ID, CURRENCYID) VALUES (1, ?)"), {sek});
    Db().Execute(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID) VALUES ('B', ?)"), {sek});
    const QString base = QStringLiteral("EUR");
    EXPECT_TRUE(IsCurrencyCodeLocked(Db(), usd, QStringLiteral("USD"), base));
    EXPECT_FALSE(IsCurrencyCodeLocked(Db(), sek, QStringLiteral("SEK"), base)); // invoices do not lock it
    EXPECT_TRUE(IsCurrencyCodeLocked(Db(), eur, QStringLiteral("EUR"), base));
    EXPECT_TRUE(IsCurrencyCodeLocked(Db(), eur, QStringLiteral("eur "), base));
    EXPECT_FALSE(IsCurrencyCodeLocked(Db(), eur, QStringLiteral("EUR"), QStringLiteral("EEK")));

    const QStringList before = Snapshot("CURRENCIES");
    EXPECT_EQ(Refusal([&] {
                  SaveCurrency(Db(), {usd, QStringLiteral("USX"), QStringLiteral("Dollar")}, base);
              }),
              QLatin1String(CurrencyCodeLockedText));
    EXPECT_EQ(Refusal([&] {
                  SaveCurrency(Db(), {eur, QStringLiteral("EUX"), QStringLiteral("Euro")}, base);
              }),
              QLatin1String(CurrencyCodeLockedText));
    EXPECT_EQ(Refusal([&] {
                  SaveCurrency(Db(), {0, QStringLiteral("SEK"), QStringLiteral("Again")}, base);
              }),
              QLatin1String(CodeEditTakenText));
    EXPECT_EQ(Refusal([&] {
                  SaveCurrency(Db(), {0, QStringLiteral(" XY"), QStringLiteral("Blank")}, base);
              }),
              QLatin1String(CodeEditFirstBlankText));
    EXPECT_EQ(Snapshot("CURRENCIES"), before);
    // Its name still changes; an unused currency's code too.
    SaveCurrency(Db(), {usd, QStringLiteral("USD"), QStringLiteral("US dollar")}, base);
    SaveCurrency(Db(), {sek, QStringLiteral("NOK"), QStringLiteral("Krone")}, base);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES WHERE NAME IN ('US dollar', 'Krone') AND "
                                   "CODE IN ('USD', 'NOK')")),
              2);
    // Used by a bank account and an invoice: one message for each.
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Currencies), sek, {}),
              QStringList(2, QStringLiteral("Currency is in use. Can not delete")));
}

TEST_P(LedgerRegistersTest, GroupCodesAreUniquePerKindAndUsedGroupsStay)
{
    const int vendors = SaveGroup(Db(), {0, 1, QStringLiteral("G'1"), QStringLiteral("Vendors")});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT CODE FROM GROUPS WHERE ID = ?"), {vendors}),
              QVariant(QStringLiteral("G 1")));
    struct Case {
        TGroupValues Values;
        const char* Refusal;
    };
    const Case cases[] = {
        {{0, 2, QStringLiteral("G 1"), QStringLiteral("Customers")}, ""},
        {{0, 3, QStringLiteral("G'1"), QStringLiteral("Items")}, ""},
        {{0, 1, QStringLiteral("G'1"), QStringLiteral("Again")},
         "Vendor group with this code already exists"},
        {{vendors, 1, QStringLiteral("G 1"), QStringLiteral("Same")}, ""},
        {{0, 2, QString(), QStringLiteral("No code")}, GroupEmptyText},
        {{0, 2, QStringLiteral("X"), QString()}, GroupEmptyText},
        {{0, 2, QStringLiteral("X"), QStringLiteral("  ")}, ""}, // blanks pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Values.Info.toStdString());
        EXPECT_EQ(CheckGroup(Db(), c.Values), QLatin1String(c.Refusal));
    }
    EXPECT_THROW(CheckGroup(Db(), {0, 4, QStringLiteral("X"), QStringLiteral("Y")}), EDatabaseError);
    EXPECT_EQ(GroupKindOfWindow(QStringLiteral("FRMGROUPSVENDORS"))->TypeId, 1);
    EXPECT_EQ(GroupKindOfText(QStringLiteral("isItems"))->TypeId, 3);
    EXPECT_EQ(GroupKindOfWindow(QStringLiteral("frmGroups")), nullptr);

    // Used by a vendor and by an item: one message; unused: deleted without a question.
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, GROUPID) VALUES ('V', ?)"), {vendors});
    Db().Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, GROUPID) VALUES ('A', ?)"), {vendors});
    const TDeleteResult used = DeleteCodeListRecord(Db(), QLatin1String(CodeList::Groups), vendors, {}, {});
    EXPECT_EQ(used.Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(used.Messages, QStringList{QLatin1String(GroupInUseText)});
    const int free = SaveGroup(Db(), {0, 3, QStringLiteral("F"), QStringLiteral("Free")});
    EXPECT_EQ(
        DeleteCodeListRecord(Db(), QLatin1String(CodeList::Groups), free, {}, [] { return true; }).Outcome,
        TDeleteOutcome::Deleted);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GROUPS WHERE ID IN (?, ?)"), {vendors, free}), 1);
}

// A department named only by a user stays.
TEST_P(LedgerRegistersTest, ADepartmentOfAUserStays)
{
    TDivisionValues v;
    v.Code = QStringLiteral("U");
    v.Name = QStringLiteral("Users'");
    const int id = SaveDivision(Db(), v);
    Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, DIVISIONID) VALUES ('Mari', ?)"), {id});
    const TDeleteResult r =
        DeleteCodeListRecord(Db(), QLatin1String(CodeList::Divisions), id, {}, [] { return true; });
    EXPECT_EQ(r.Messages, QStringList{QStringLiteral("Department is in use. Can not delete")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE ID = ?"), {id}), 1);
}

} // namespace

namespace {

// A refused save leaves its table as it was, whichever check refuses it.
TEST_P(LedgerRegistersTest, ARefusedSaveChangesNothing)
{
    SaveCountry(Db(), {0, QStringLiteral("LV"), QStringLiteral("Latvia"), true});
    SaveCurrency(Db(), {0, QStringLiteral("EUR"), QStringLiteral("Euro")}, {});
    SaveGroup(Db(), {0, 1, QStringLiteral("G"), QStringLiteral("Group")});
    struct Case {
        const char* Table;
        std::function<void()> Save;
        const char* Refusal;
    };
    const Case cases[] = {
        {"COMBO",
         [&] {
             SaveCountry(Db(), {0, QStringLiteral("LV"), QStringLiteral("X"), false});
         },
         CountryTakenText},
        {"COMBO",
         [&] {
             SaveCountry(Db(), {0, QString(), QStringLiteral("X"), false});
         },
         CountryNoCodeText},
        {"COMBO",
         [&] {
             SaveCountry(Db(), {999, QStringLiteral("LT"), QStringLiteral("X"), true});
         },
         CountryDeletedText},
        {"CURRENCIES",
         [&] {
             SaveCurrency(Db(), {0, QStringLiteral("EUR"), QStringLiteral("X")}, {});
         },
         CodeEditTakenText},
        {"CURRENCIES",
         [&] {
             SaveCurrency(Db(), {0, QStringLiteral("USD"), QString()}, {});
         },
         CodeEditEmptyText},
        {"CURRENCIES",
         [&] {
             SaveCurrency(Db(), {999, QStringLiteral("USD"), QStringLiteral("X")}, {});
         },
         CurrencyDeletedText},
        {"GROUPS",
         [&] {
             SaveGroup(Db(), {0, 1, QStringLiteral("G"), QStringLiteral("X")});
         },
         "Vendor group with this code already exists"},
        {"GROUPS",
         [&] {
             SaveGroup(Db(), {999, 2, QStringLiteral("H"), QStringLiteral("X")});
         },
         GroupDeletedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Refusal);
        const QStringList before = Snapshot(c.Table);
        EXPECT_EQ(Refusal(c.Save), QLatin1String(c.Refusal));
        EXPECT_EQ(Snapshot(c.Table), before);
    }
}

// A department's delete whose n-th write fails leaves the row (the other lists' deletes:
// tRegisterRecords.cpp, on both engines).
TEST_P(LedgerRegistersTest, ADeleteWhoseWriteFailsKeepsTheRow)
{
    const int id =
        SaveDivision(Db(), {0, QStringLiteral("D"), QStringLiteral("Dept"), {}, {}, {}, {}, {}, {}});
    ExpectOneUnit("DIVISIONS", [&](TDatabase& db) {
        EXPECT_EQ(
            DeleteCodeListRecord(db, QLatin1String(CodeList::Divisions), id, {}, [] { return true; }).Outcome,
            TDeleteOutcome::Deleted);
    });
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, LedgerRegistersTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
