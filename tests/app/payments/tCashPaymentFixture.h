#pragma once
// The cash payment window on both engines: a fake list window, a user without admin rights, two
// periods (2014 open), a cash desk, an equalization desk, a customer, a vendor and a tax account, and
// stored payments made to order.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "payments/fCashPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "tests/app/tEngineSession.h"

#include <QComboBox>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The list window as the cash window sees it: rows of payment ids and a focus.
class TCashFakeList : public TCashPaymentList {
public:
    std::vector<int> Ids;
    // Index into Ids, -1 when no row is focused.
    int Focus = -1;
    int Refreshes = 0;
    // Stays -1 until KindChanged is called; Read then takes kind 0.
    int Kind = -1;
    std::function<std::vector<int>()> Read;

    bool ListVisible() const override { return false; }
    int FocusedRow() const override { return Focus; }
    int RowCount() const override { return int(Ids.size()); }
    int FocusedPaymentId() const override { return Focus >= 0 ? Ids[size_t(Focus)] : 0; }
    // An unknown id leaves the focus where it was and returns false.
    bool FocusPayment(int id) override
    {
        const auto it = std::find(Ids.begin(), Ids.end(), id);
        if (it == Ids.end())
            return false;
        Focus = int(it - Ids.begin());
        return true;
    }
    bool MoveFocus(int step) override
    {
        const int to = Focus + step;
        // Without a focus no step is taken, as -1 plus 1 would otherwise land on row 0. With three
        // rows and the focus on 2, a step of 1 gives 3 and is refused.
        if (Focus < 0 || to < 0 || to >= RowCount())
            return false;
        Focus = to;
        return true;
    }
    void KindChanged(int kind) override
    {
        Kind = kind;
        RefreshRows();
    }
    void RefreshRows() override
    {
        ++Refreshes;
        // The id must be taken before Ids is replaced, because Focus indexes the old rows.
        const int id = FocusedPaymentId();
        if (Read)
            Ids = Read();
        // The first row is the fallback; the next call moves back to the earlier payment if it is
        // still listed. With 4, 7, 9 and the focus on 7, losing 4 gives row 0, still payment 7;
        // losing 7 gives payment 4.
        Focus = Ids.empty() ? -1 : 0;
        FocusPayment(id);
    }
    void ListEnabled(bool) override {}
    void ClearGridFilter() override {}
    void CloseList() override {}
};

class CashPaymentWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        // Stored before OpenUsers, so that the opened user table has the row SelectUser looks for.
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        Db().ExecuteScript(QStringLiteral("DELETE FROM CASH; DELETE FROM PERIODS;"));
        Insert(
            QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE) VALUES ('2013', '2013-01-01', "
                           "'2013-12-31', 0)"));
        Insert(
            QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE) VALUES ('2014', '2014-01-01', "
                           "'2014-12-31', 1)"));
        desk = Insert(QStringLiteral(
            "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Till', 1, 1, 1)"));
        equalization = Insert(QStringLiteral(
            "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Offset', 4, 1, 1)"));
        customer = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Buyer', 0)"));
        vendor = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Seller', 1)"));
        taxAccount = Insert(
            QStringLiteral(
                "INSERT INTO CONTACTS (Company, RelationType, IsTaxCollector) VALUES ('Tax office', 1, ?)"),
            {true});
        // The global points into this fixture, so TearDown has to clear it before the fixture
        // goes.
        CashPaymentList = &list;
        list.Read = [this] {
            std::vector<int> ids;
            const TCashPaymentFilter f = BuildCashPaymentFilter(Db(), list.Kind < 0 ? 0 : list.Kind);
            for (const QVariantList& row : Db().ExecuteRows(QStringLiteral("SELECT ID FROM PAYMENTS WHERE ") +
                                                                f.Where + QStringLiteral(" ORDER BY ID"),
                                                            f.Values))
                ids.push_back(row.value(0).toInt());
            return ids;
        };
    }
    void TearDown() override
    {
        // The window goes first, while the list and the login still exist. Left to the destructor,
        // the list would die before the window, as members are destroyed in reverse order.
        window.reset();
        CashPaymentList = nullptr;
        login.reset();
        for (const char* t : {"TEMP_PAYMENTSC", "TEMP_PAYMENTDETAILSC", "TEMP_WITHC"})
            if (session.Data())
                Db().Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        EngineWindowTest::TearDown();
    }
    // Returns the new row's id, so the statement must be a single INSERT.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // A payment with one account line unless lines is false; its transaction when code is given.
    int AddPayment(const char* date, int cash, int partner, int partnerType, double summa, bool lines = true,
                   const char* code = nullptr, int nr = 0, const char* batchInfo = "")
    {
        // Stays 0 for a payment without a transaction and is stored so in BATCHID.
        int batch = 0;
        if (code) {
            const int codeId =
                Insert(QStringLiteral("INSERT INTO BATCHCODES (CODE) VALUES (?)"), {QLatin1String(code)});
            batch = Insert(
                QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, NR, BATCHCODEID, IMPORTED, ISDELETED) "
                               "VALUES ('C', ?, ?, ?, 0, 0)"),
                {QLatin1String(date), nr, codeId});
        }
        const int id = Insert(
            QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "PARTNERTYPE, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, BATCHINFO) "
                           "VALUES (0, ?, 'K-1', 1, 0, ?, ?, 1, 1, ?, ?, ?, ?)"),
            {QLatin1String(date), partner, partnerType, summa, cash, batch, QLatin1String(batchInfo)});
        // One piece at the price of the whole amount, so the line's sum equals the header's. With
        // lines false the test adds its own.
        if (lines)
            Db().Execute(
                QStringLiteral(
                    "INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, PRICE, "
                    "SUMMA, SUMMACURRENCY, FIRSTID) VALUES (?, 42, 'rent', 1, ?, ?, ?, 5)"),
                {id, summa, summa, summa});
        return id;
    }
    void Make()
    {
        window = std::make_unique<TfrmCashPayment>();
        // Refreshes the list too, so payments stored after Make are missing from it until the next
        // refresh.
        list.KindChanged(window->PaymentKind);
    }
    // Shows the payment as the list does.
    void ShowPayment(int id)
    {
        // A failure here leaves only this helper; the test itself runs on.
        ASSERT_TRUE(window->LocatePayment(id));
        list.FocusPayment(id);
        window->doScroll();
    }
    std::vector<std::pair<int, QString>> ComboItems() const
    {
        std::vector<std::pair<int, QString>> items;
        for (int i = 0; i < window->modeCustomerVendor->count(); ++i)
            items.emplace_back(window->modeCustomerVendor->itemData(i).toInt(),
                               window->modeCustomerVendor->itemText(i));
        return items;
    }
    int Shown() const { return window->CurrentPaymentId(); }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmCashPayment> window;
    TCashFakeList list;
    // Row ids filled by SetUp, 0 if it stopped early.
    int desk = 0, equalization = 0, customer = 0, vendor = 0, taxAccount = 0;
};
