#pragma once
// A company on both engines with what contracts and the invoice generator read: the invoice books'
// accounts, VAT codes and customer (tests/support/tInvoiceBooksFixture.h), a zero-rate code of the
// "VAT special" type, two projects, a department with its own invoice series, and contracts saved by
// the card's own save.

#include "mailing/uContractSave.h"
#include "mailing/uInvoiceGenerator.h"
#include "tests/support/tInvoiceBooksFixture.h"

class ContractBooksTest : public InvoiceBooksTest {
public:
    void SetUp() override
    {
        InvoiceBooksTest::SetUp();
        if (IsSkipped())
            return;
        special =
            Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) values "
                                  "('S', 'Special', 0, ?, 6)"),
                   {vat});
        p1 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Bridge')"));
        p2 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P2', 'Tunnel')"));
        Db().Execute(QStringLiteral("delete from DIVISIONS where ID = 3"));
        Db().Execute(
            QStringLiteral("insert into DIVISIONS (ID, CODE, NAME, PREFIX, SUFFIX, INVOICENR) values (3, "
                           "'D3', 'Third', 'A-', '/14', 17)"));
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("5"));
        SetUserSetting(Db(), QStringLiteral("company-country_id"), QStringLiteral("7"));
        generator.Country = QStringLiteral("EE");
        generator.EuroDate = EncodeDate(2011, 1, 1);
        generator.BaseCurrencyOf = [this](TDateTime) { return eur; };
    }

    // A service line of the contract.
    TContractLine Line(double quantity, double price, int tax, const QString& text = QStringLiteral("Rent"),
                       int account = 0)
    {
        TContractLine l;
        l.ArticleId = service;
        l.Description = text;
        l.AccountId = account ? account : sales;
        l.TaxId = tax;
        l.Quantity = quantity;
        l.Price = price;
        l.ArticleTypeId = 2;
        return l;
    }
    // A monthly contract of the customer, next invoice on the date, due on the 10th.
    TContract Contract(TDateTime next, std::vector<TContractLine> lines, int division = 0)
    {
        TContract c;
        c.PartnerId = customer;
        c.ContractNr = QStringLiteral("K-1");
        c.StartDate = EncodeDate(2014, 1, 1);
        c.Recurrence = 1;
        c.TurnAround = 1;
        c.PaymentDay = 10;
        c.NextIssueDate = next;
        c.CurrencyId = eur;
        c.DivisionId = division;
        c.VatTaxBound = 2;
        c.UserName = QStringLiteral("anna");
        c.Comment1 = QStringLiteral("First");
        c.Comment2 = QStringLiteral("Second");
        c.Lines = std::move(lines);
        return c;
    }
    int Save(TContract& c)
    {
        const TContractSaveResult r = SaveContract(Db(), c, {});
        EXPECT_TRUE(r.Saved) << r.Message.toStdString();
        return c.Id;
    }
    TGeneratorResult Run(TDateTime upTo)
    {
        return GenerateInvoices(Db(), ReadGeneratorPreview(Db(), upTo), generator);
    }
    QString Scalar(const QString& sql, const QVariantList& values = {})
    {
        return RowsAsText(Db(), sql, values).join(QLatin1Char(';'));
    }
    // Every row contracts and the generator write.
    QStringList ContractBooks()
    {
        return DocumentSnapshot({"CONTRACTS", "CONTRACTDETAILS", "CONTRACTPROJECTS", "INVOICES",
                                 "INVOICEDETAILS", "PAID", "BATCHES", "ENTRIES", "SPROJECTS", "BATCHCODES",
                                 "USERSETTINGS", "DIVISIONS"});
    }

    TGeneratorContext generator;
    int special = 0, p1 = 0, p2 = 0;
};
