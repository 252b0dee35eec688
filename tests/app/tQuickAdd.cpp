/*
 * Tests the strips that the main window puts below drop-down lists for adding a customer, vendor
 * or item, from the opened list to the stored row and the document. The fixture builds the main
 * window first, then a login that borrows its ribbon, and selects the user Mari without
 * administrator rights. ConnectStubs replaces the cards and documents with hooks that write to
 * Calls, while tests that skip it run the application's own cards. A test either drops down a box
 * and clicks its strip or calls Panel1Click with the strip's tag, then compares Calls, Messages
 * and row counts.
 */
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fMainCommands.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uQuickAdd.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "inventory/fEditArticles.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"
#include "tests/app/tMainFixture.h"
#include "tests/support/tGridKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace quick_add_window_test {

// What the stub cards and documents were asked.
struct TQuickAddCalls {
    // Entries stand in the order of the calls, such as "close 1" before "partner card customer",
    // so comparing the whole list also shows that no other logged hook ran. DocumentCanSave leaves
    // no entry.
    QStringList Log;
    // The stub looks only at whether a value is present: it then inserts a contact and answers
    // with that row's id, not with this number. Empty means the card was cancelled.
    std::optional<int> PartnerSaved; // what the partner card answers
    // Used once ItemAnswers has run out; empty means the card was cancelled.
    std::optional<QStringList> ItemReturned;
    std::vector<std::optional<QStringList>> ItemAnswers; // answered first, one per card shown
    bool CanSave = true;
    // Copied from the main window while the card is open, because the flag is down again by the
    // time Panel1Click returns.
    bool ItemActiveDuringCard = false;
    // Overwritten at each opening, so after a card that opened twice it shows what the second one
    // was given.
    TQuickAddItemCard ItemCard;
    QVariantMap PartnerRow; // the memory row the partner card was given
};

// Owns the login and the boxes, both of which depend on the main window, so TearDown has to
// release them before the base class does its part.
class QuickAddWindowTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // The quantity text "1 234,500" expected in the last test is written in this format.
        SetCountryFormatSettings(QStringLiteral("EE"));
        // A fixed clock, 6 May 2014 at 10:00, set before the windows are built so that they do not
        // see the day of the run. TearDown sets it back.
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(10, 0, 0, 0));
        LocalizationModule->Country = QStringLiteral("EE");
        TDatabase& db = Company->Db();
        // Mari has to be in the table before OpenUsers and SelectUser below. Eesti is the second
        // country and has its code in lower case, so a lookup that takes the first row, or
        // compares "ee" with "EE" by case, misses the Country_id the partner test expects.
        db.ExecuteScript(
            QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
                           "DELETE FROM COMBO WHERE Type = 'country';"
                           "INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Soome', 'FI');"
                           "INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Eesti', 'ee');"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        // The ribbon belongs to the main window, so that window is built before the login and the
        // login is reset before it.
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // selected user.
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        // Message texts are collected here instead of waiting for an answer in a window. The hook
        // holds this, so it must not be called after the fixture is gone.
        SetMessageWindowHook([this](const QString& text) { Messages << text; });
    }
    void TearDown() override
    {
        // The boxes were created with the main window as their owner but are held by unique_ptr.
        // They go while that window still lives, so that neither side deletes them a second time.
        Boxes.clear();
        InstallWindowHooks();
        Login.reset();
        TMainWindowFixture::TearDown();
        ResetClockForTests();
    }
    TDatabase& Db() { return *Data->database; }
    // The SQL must yield one value. What does not convert to a number, such as the NULL of max()
    // over no rows, comes out as 0.
    int Count(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }

    // Drops down a box on the key's view with the strip asked for, as a document window does.
    TDBLookupBox* DropDown(const QString& key, const char* view)
    {
        // Boxes only grows during a test, so the names box0, box1 and so on stay distinct.
        auto box = std::make_unique<TDBLookupBox>(Main.get(), QStringLiteral("box%1").arg(Boxes.size()));
        box->SetListView(Main->View(QLatin1String(view)));
        // Set before DropDown, since the popup asks for its strip while it opens. The key is
        // captured by value because the handler outlives this call and runs again when a test
        // reopens the box.
        box->OnInitPopup = [this, key](TDBLookupBox*) { Main->ShowQuickAddPanel(key); };
        box->DropDown();
        // The vector moves just the pointers when it grows, so the box returned here stays valid
        // until TearDown, however many more are dropped down.
        Boxes.push_back(std::move(box));
        return Boxes.back().get();
    }
    static QList<QLabel*> StripsIn(QWidget* container)
    {
        // Strips are recognised by the start of their object name, at any depth below the
        // container. A null container gives an empty list.
        QList<QLabel*> strips;
        if (container)
            for (QLabel* label : container->findChildren<QLabel*>())
                if (label->objectName().startsWith(QLatin1String("QuickAdd")))
                    strips << label;
        return strips;
    }
    static void Click(QWidget* strip)
    {
        // Both events are sent directly and handled before Click returns, so a test can check the
        // result on the next line. The strip has to survive the press, because the release goes to
        // the same widget.
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, strip->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // On a release the left button is the one that changed but is no longer among those held
        // down, hence NoButton as the state.
        QMouseEvent release(QEvent::MouseButtonRelease, at, strip->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
        QApplication::sendEvent(strip, &release);
    }
    static void RunDeferredDeletes()
    {
        // Without a running event loop, processing events leaves objects marked by deleteLater
        // alive, so their delete events are sent explicitly. Tests call this to tell a strip
        // deleted at once from one deleted later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProcessMessages();
    }
    void SetRight(const char* field, const QString& value)
    {
        // A column name cannot be bound as a parameter, so it is put into the text, while the
        // value is bound.
        Db().Execute(
            QStringLiteral("UPDATE USERS SET %1 = ? WHERE USERNAME = 'Mari'").arg(QLatin1String(field)),
            {value});
        // The update went past the login's open table, so the table is read again and Mari
        // selected anew before the changed right can count. A failed assertion here leaves just
        // this helper, not the test that called it.
        Login->tblUsers->Refresh();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    // Stub cards and documents that record what they were asked.
    void ConnectStubs()
    {
        // The hooks read Calls at the moment they run, so a test can change an answer between two
        // clicks. A test may also replace a single hook after this call.
        TQuickAddHooks& h = Main->QuickAddHooks;
        h.CloseDropDown = [this](int tag) { Calls.Log << QStringLiteral("close %1").arg(tag); };
        h.OpenPartnerCard = [this](bool vendor, TMemTable& row) -> std::optional<int> {
            Calls.Log << QStringLiteral("partner card %1").arg(vendor ? "vendor" : "customer");
            // The values are copied because the row is lent for the length of the call, while the
            // tests look at them after Panel1Click has returned.
            for (const char* f : {"RELATIONTYPE", "CACCOUNTID", "VACCOUNTID", "CPPAccountID", "VPPAccountID",
                                  "Custom3_id", "Country_id"})
                Calls.PartnerRow[QLatin1String(f)] = row.FieldByName(QLatin1String(f))->AsVariant();
            // Leaves before the insert, so a cancelled card adds no contact.
            if (!Calls.PartnerSaved)
                return std::nullopt;
            // The card saves what the user typed.
            Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) VALUES "
                                        "('N1', 'New partner', ?)"),
                         {row.FieldByName(QStringLiteral("RELATIONTYPE"))->AsInteger()});
            return int(Db().LastInsertId());
        };
        h.PutPartner = [this](int tag, int id) {
            Calls.Log << QStringLiteral("put partner %1 %2").arg(tag).arg(id);
        };
        h.HoldItemDropDown = [this](int tag) { Calls.Log << QStringLiteral("hold %1").arg(tag); };
        h.OpenItemCard = [this](const TQuickAddItemCard& card) -> std::optional<QStringList> {
            Calls.Log << QStringLiteral("item card");
            Calls.ItemCard = card;
            Calls.ItemActiveDuringCard = Main->QuickAddItemActive;
            if (!Calls.ItemAnswers.empty()) {
                // Each opening takes one answer from the front. With a bad list followed by an
                // empty answer, the first card returns the bad list and the second is cancelled.
                const std::optional<QStringList> answer = Calls.ItemAnswers.front();
                Calls.ItemAnswers.erase(Calls.ItemAnswers.begin());
                return answer;
            }
            return Calls.ItemReturned;
        };
        // The tag is ignored: one switch answers for whichever document is asked.
        h.DocumentCanSave = [this](int) { return Calls.CanSave; };
        h.PutItem = [this](int tag, int id) {
            Calls.Log << QStringLiteral("put item %1 %2").arg(tag).arg(id);
        };
    }
    QStringList NamedItem(const char* type)
    {
        // Starts from the texts a new item gets by default and fills in what the user would type.
        // AddCostAccount has to run first, or the loss account is written as 0.
        QStringList texts = QuickAddItemTexts(Db(), false, {});
        texts[ItemCardText::Code] = QStringLiteral("BOLT");
        texts[ItemCardText::Name] = QStringLiteral("Bolt");
        texts[ItemCardText::TypeId] = QLatin1String(type);
        texts[ItemCardText::LossAccountId] = QString::number(costAccount);
        return texts;
    }
    int AddCostAccount()
    {
        // The account starts with iswhat 0, so that the test can see a saved item change it.
        Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, iswhat) "
                                    "VALUES ('4000', 'Cost', 3, 0, 0)"));
        // The id is that of the latest insert, so it is read before anything else is written.
        return costAccount = int(Db().LastInsertId());
    }

    std::unique_ptr<TfrmUserLogin> Login;
    std::vector<std::unique_ptr<TDBLookupBox>> Boxes;
    QStringList Messages;
    TQuickAddCalls Calls;
    int costAccount = 0;
};

TEST_F(QuickAddWindowTest, EachKeyPutsItsStripBelowItsViewsList)
{
    // Text also decides whether a click counts: an empty one marks a strip that must not react.
    struct TCase {
        const char* Key;
        const char* View;
        int Tag;
        const char* Text;
        int Slot;
        Qt::CursorShape Cursor;
    };
    // Eleven keys share nine tags. The three cash keys for vendors and tax collectors all use tag
    // 7 and slot qsCashVendor and differ in view, text and cursor.
    const TCase cases[] = {
        {"INVOICES_CLIENT", "layGrid_Customers", 1, "Click here to add a new customer", qsInvoiceCustomer,
         Qt::PointingHandCursor},
        {"BILLS_VENDOR", "layGrid_VendorsTaxCollectors", 2, "Click here to add a new vendor", qsBillVendor,
         Qt::PointingHandCursor},
        {"ARTICLES_INVOICES", "layGrid_Articles", 3, "Click here to add a new item", qsInvoiceItem,
         Qt::PointingHandCursor},
        {"ARTICLES_BILLS", "layGrid_Articles", 4, "Click here to add a new item", qsBillItem,
         Qt::PointingHandCursor},
        {"ARTICLES_INVENTORY", "layGrid_InvArticles", 5, "Click here to add a new item", qsInventoryItem,
         Qt::PointingHandCursor},
        {"BANK_VENDOR", "layGrid_VendorsTaxCollectors", 6, "Click here to add a new vendor", qsBankVendor,
         Qt::PointingHandCursor},
        {"CASH_VENDOR_TAXCOLLECTOR", "layGrid_VendorsTaxCollectors", 7, "Click here to add a new vendor",
         qsCashVendor, Qt::PointingHandCursor},
        {"CASH_VENDOR_ONLY", "layGrid_VendorsOnly", 7, "Click here to add a new vendor", qsCashVendor,
         Qt::PointingHandCursor},
        {"CASH_TAXCOLLECTOR", "layGrid_TaxCollectors", 7, "", qsCashVendor, Qt::ArrowCursor},
        {"CASH_CLIENT", "layGrid_Customers", 8, "Click here to add a new customer", qsCashCustomer,
         Qt::PointingHandCursor},
        {"BANK_CLIENT", "layGrid_Customers", 9, "Click here to add a new customer", qsBankCustomer,
         Qt::PointingHandCursor},
    };
    ConnectStubs();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        TDBLookupBox* box = DropDown(QLatin1String(c.Key), c.View);
        QWidget* container = box->DropDownContainer();
        ASSERT_NE(container, nullptr);
        QWidget* strip = Main->QuickAddStrip(c.Slot);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->parentWidget(), container);
        EXPECT_EQ(Tag(strip), c.Tag);
        EXPECT_EQ(static_cast<QLabel*>(strip)->text(), QLatin1String(c.Text));
        EXPECT_EQ(strip->cursor().shape(), c.Cursor);
        // Below the list.
        QLayout* layout = container->layout();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->itemAt(layout->count() - 1)->widget(), strip);
        EXPECT_EQ(layout->indexOf(box->ListGrid()), 0);
        // A click reaches the handler; the tax collectors' strip does nothing.
        Calls.Log.clear();
        Click(strip);
        // The first character of Text is the test: "Click here..." starts with a C, so the log
        // must hold something, while for CASH_TAXCOLLECTOR it is the terminating zero, so the log
        // must be empty.
        EXPECT_EQ(Calls.Log.isEmpty(), !*c.Text) << Calls.Log.join(QLatin1String(", ")).toStdString();
        box->CloseUp(false);
        // Without this the strip of one cash key could still be waiting for deletion when the next
        // key uses the same slot, and the check after the loop that each slot is empty would fail.
        RunDeferredDeletes();
    }

    // Any other key does nothing.
    TDBLookupBox* other = DropDown(QStringLiteral("INVOICES_VENDOR"), "layGrid_Customers");
    EXPECT_TRUE(StripsIn(other->DropDownContainer()).isEmpty());
    for (int slot = 0; slot < QuickAddSlotCount; ++slot)
        EXPECT_EQ(Main->QuickAddStrip(slot), nullptr) << slot;
}

TEST_F(QuickAddWindowTest, DropDownOpenedTwiceHoldsOneStrip)
{
    TDBLookupBox* box = DropDown(QStringLiteral("INVOICES_CLIENT"), "layGrid_Customers");
    // A QPointer turns null when its widget is deleted, so it can be checked safely after the
    // strip is gone.
    QPointer<QWidget> first = Main->QuickAddStrip(qsInvoiceCustomer);
    box->CloseUp(false);
    box->DropDown(); // the old drop-down is not yet gone
    // No deferred deletes have run since the box closed, so the first strip must have been deleted
    // directly when the box opened again.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(StripsIn(box->DropDownContainer()).size(), 1);
    // Asked again while it is down.
    Main->ShowQuickAddPanel(QStringLiteral("INVOICES_CLIENT"));
    // Lets a strip that was replaced by the second request go before the strips are counted.
    RunDeferredDeletes();
    EXPECT_EQ(StripsIn(box->DropDownContainer()).size(), 1);
    EXPECT_EQ(StripsIn(box->DropDownContainer()).first(), Main->QuickAddStrip(qsInvoiceCustomer));
}

TEST_F(QuickAddWindowTest, PaymentStripsGoOnlyAfterTheClickWasHandled)
{
    ConnectStubs();
    // The clicked strip lies in the drop-down on top (a press elsewhere would close that one).
    DropDown(QStringLiteral("ARTICLES_INVOICES"), "layGrid_Articles");
    DropDown(QStringLiteral("BANK_CLIENT"), "layGrid_Customers");
    DropDown(QStringLiteral("CASH_VENDOR_ONLY"), "layGrid_VendorsOnly");
    QPointer<QWidget> bank = Main->QuickAddStrip(qsBankCustomer);
    QPointer<QWidget> cash = Main->QuickAddStrip(qsCashVendor);
    QPointer<QWidget> item = Main->QuickAddStrip(qsInvoiceItem);
    bool aliveDuringCard = false;
    // Replaces the logging stub, which is why the log below holds "close 7" alone. It refers to
    // local variables, so it may run only while this test body does.
    Main->QuickAddHooks.OpenPartnerCard = [&](bool, TMemTable&) -> std::optional<int> {
        aliveDuringCard = !bank.isNull() && !cash.isNull();
        return std::nullopt;
    };
    Click(cash);
    EXPECT_TRUE(aliveDuringCard);
    EXPECT_EQ(Calls.Log, QStringList{QStringLiteral("close 7")});
    // The slots are emptied during the click, but the widgets wait for the deferred deletes: the
    // cash strip is still handling its own mouse event, and deleting it there would pull the
    // object from under its handler.
    EXPECT_EQ(Main->QuickAddStrip(qsBankCustomer), nullptr);
    EXPECT_EQ(Main->QuickAddStrip(qsCashVendor), nullptr);
    RunDeferredDeletes();
    EXPECT_TRUE(bank.isNull());
    EXPECT_TRUE(cash.isNull());
    // The item strip belongs to an invoice line, not to a payment, so it stays.
    EXPECT_FALSE(item.isNull());
}

TEST_F(QuickAddWindowTest, OnlyADashRefusesAndThenNoCardOpens)
{
    struct TCase {
        int Tag;
        const char* Field;
        const char* Value;
        const char* Refusal; // empty: allowed
    };
    // An empty right, N and X all let the card open; just the dash refuses. The rows cover
    // customers, vendors and items, each with a refused and an allowed value.
    const TCase cases[] = {
        {1, "CUSTOMERS", "-", "Your user account has no rights to add new customers"},
        {8, "CUSTOMERS", "", ""},
        {9, "CUSTOMERS", "N", ""},
        {2, "VENDORS", "-", "Your user account has no rights to add new vendors"},
        {6, "VENDORS", "X", ""},
        {3, "ITEMSANDSERVICES", "-", "Your user account has no rights to add new items"},
        {5, "ITEMSANDSERVICES", "", ""},
    };
    ConnectStubs();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Tag << " " << c.Field << " '" << c.Value << "'");
        SetRight(c.Field, QLatin1String(c.Value));
        Calls.Log.clear();
        Messages.clear();
        Main->Panel1Click(c.Tag);
        const bool refused = *c.Refusal != 0;
        EXPECT_EQ(Messages, refused ? QStringList{QLatin1String(c.Refusal)} : QStringList());
        // Looks for an opened card only, so a "close" or "hold" entry does not decide the case.
        // The stub cards answer as cancelled here, so no case stores a row.
        const bool cardOpened = Calls.Log.contains(QStringLiteral("item card")) ||
                                Calls.Log.filter(QStringLiteral("partner card")).size() == 1;
        EXPECT_EQ(cardOpened, !refused) << Calls.Log.join(QLatin1String(", ")).toStdString();
        // Clears the dash so that it cannot affect a later case.
        SetRight(c.Field, QStringLiteral("X"));
    }
}

TEST_F(QuickAddWindowTest, CancelledCardsAddNothing)
{
    ConnectStubs();
    const int contacts = Count("select count(*) from CONTACTS");
    const int items = Count("select count(*) from ARTICLES");
    Main->Panel1Click(1);
    Main->Panel1Click(3);
    // A customer's list is closed before the card opens, while an item's list is held.
    EXPECT_EQ(Calls.Log, (QStringList{QStringLiteral("close 1"), QStringLiteral("partner card customer"),
                                      QStringLiteral("hold 3"), QStringLiteral("item card")}));
    EXPECT_TRUE(Calls.ItemActiveDuringCard);
    // The flag has to come down after a cancelled card too.
    EXPECT_FALSE(Main->QuickAddItemActive);
    EXPECT_EQ(Count("select count(*) from CONTACTS"), contacts);
    EXPECT_EQ(Count("select count(*) from ARTICLES"), items);
}

TEST_F(QuickAddWindowTest, SavedPartnerStartsFromTheDefaultsAndGoesIntoTheDocument)
{
    ConnectStubs();
    // Two different numbers, so that the checks below show which setting fills which field: 41
    // goes to VACCOUNTID and 42 to VPPAccountID.
    SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QStringLiteral("41"));
    SetUserSetting(Db(), QStringLiteral("default-accounts-8"), QStringLiteral("42"));
    const int eur =
        Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    const int estonia =
        Db().ExecuteScalar(QStringLiteral("select Autoinc from COMBO where Value1 = 'Eesti'")).toInt();
    // A missing currency would read as 0 and could match an unset field, so the test stops here
    // instead.
    ASSERT_GT(eur, 0);
    Calls.PartnerSaved = 1;
    Main->Panel1Click(2);
    const int vendor = Count("select max(AutoInc) from CONTACTS");
    // Tag 2 logs no "close", unlike the customer strip with tag 1. The id put into the document is
    // that of the contact the stub has just inserted.
    EXPECT_EQ(Calls.Log, (QStringList{QStringLiteral("partner card vendor"),
                                      QStringLiteral("put partner 2 %1").arg(vendor)}));
    EXPECT_EQ(Calls.PartnerRow[QStringLiteral("RELATIONTYPE")].toInt(), 1);
    EXPECT_EQ(Calls.PartnerRow[QStringLiteral("VACCOUNTID")].toInt(), 41);
    EXPECT_EQ(Calls.PartnerRow[QStringLiteral("VPPAccountID")].toInt(), 42);
    EXPECT_EQ(Calls.PartnerRow[QStringLiteral("Custom3_id")].toInt(), eur);
    EXPECT_EQ(Calls.PartnerRow[QStringLiteral("Country_id")].toInt(), estonia);
}

TEST_F(QuickAddWindowTest, SavedItemIsStoredAndGoesOnlyIntoAnEditableDocument)
{
    ConnectStubs();
    AddCostAccount();
    const int items = Count("select count(*) from ARTICLES");
    Calls.ItemReturned = NamedItem("1");
    Main->Panel1Click(3);
    EXPECT_EQ(Calls.ItemCard.Context, 0);
    // The card was offered type 2 and free to change; the stub answered with type 1.
    EXPECT_EQ(Calls.ItemCard.Texts.value(ItemCardText::TypeId), QStringLiteral("2"));
    EXPECT_TRUE(Calls.ItemCard.TypeChangeable);
    const int first = Count("select max(ID) from ARTICLES");
    EXPECT_EQ(Calls.Log.last(), QStringLiteral("put item 3 %1").arg(first));
    // AddCostAccount wrote 0; storing an item that names this account as its loss account made it
    // 1.
    EXPECT_EQ(Count("select iswhat from ACCOUNTS where CODE = '4000'"), 1);

    // From a read-only inventory document: stored, not put in. Each item saved has a code of its own.
    Calls.ItemReturned->replace(ItemCardText::Code, QStringLiteral("BOLT2"));
    Calls.CanSave = false;
    Calls.Log.clear();
    Main->Panel1Click(5);
    EXPECT_EQ(Calls.ItemCard.Context, 2);
    EXPECT_TRUE(Calls.ItemCard.InventoryItem);
    EXPECT_EQ(Calls.ItemCard.Texts.value(ItemCardText::TypeId), QStringLiteral("1"));
    EXPECT_FALSE(Calls.ItemCard.TypeChangeable);
    EXPECT_EQ(Calls.Log, (QStringList{QStringLiteral("hold 5"), QStringLiteral("item card")}));
    // One item from the invoice and one from here: the read-only document did not keep the second
    // from being stored.
    EXPECT_EQ(Count("select count(*) from ARTICLES"), items + 2);

    // A production document past its first row lets the type change.
    Main->QuickAddHooks.InventoryTypeChangeable = [] { return true; };
    Calls.ItemReturned->replace(ItemCardText::Code, QStringLiteral("BOLT3"));
    Main->Panel1Click(5);
    EXPECT_TRUE(Calls.ItemCard.TypeChangeable);

    // A list the books cannot read, or a write that fails, is reported and the card opens again
    // with what was typed; cancelled then, nothing is stored or put in.
    Calls.CanSave = true;
    QStringList unreadable = *Calls.ItemReturned;
    unreadable.replace(ItemCardText::SalesPrice, QStringLiteral("1,2,3"));
    // The first card returns a price that is no number, the second is cancelled.
    Calls.ItemAnswers = {unreadable, std::nullopt};
    Calls.Log.clear();
    Messages.clear();
    const int stored = Count("select count(*) from ARTICLES");
    Main->Panel1Click(4);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(Calls.Log, (QStringList{QStringLiteral("hold 4"), QStringLiteral("item card"),
                                      QStringLiteral("item card")}));
    // ItemCard comes from the second opening, so this shows that the card was refilled with what
    // was typed, the bad price included.
    EXPECT_EQ(Calls.ItemCard.Texts, unreadable);
    EXPECT_EQ(Count("select count(*) from ARTICLES"), stored);
    EXPECT_FALSE(Main->QuickAddItemActive);
    Calls.ItemReturned->replace(ItemCardText::Code, QStringLiteral("BOLT4"));
    // The same list twice: the save after the first card fails on the write, the one after the
    // second goes through.
    Calls.ItemAnswers = {*Calls.ItemReturned, *Calls.ItemReturned};
    Calls.Log.clear();
    Messages.clear();
    // Fails the first write from here on. The call with 0 after the click ends the arrangement
    // before further statements run.
    TDatabase::FailNthWriteForTests(1);
    Main->Panel1Click(4);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(Calls.Log,
              (QStringList{QStringLiteral("hold 4"), QStringLiteral("item card"), QStringLiteral("item card"),
                           QStringLiteral("put item 4 %1").arg(Count("select max(ID) from ARTICLES"))}));
    // One more, not two: the failed attempt left no row behind.
    EXPECT_EQ(Count("select count(*) from ARTICLES"), stored + 1);
}

// A code typed into an invoice line's item cell that no item has is told and leaves the list down
// with its strip; the strip's card saves the item, which fills the line and stays there when the
// cell closes.
TEST_F(QuickAddWindowTest, AnUnknownCodeTypedIntoALineIsAddedThroughTheStripOfItsList)
{
    for (const auto& [key, value] : {std::pair{"vat_tax_bound", "2"}, std::pair{"company-regnr", "1"},
                                     std::pair{"company-name", "Kala AS"}})
        Data->SetUserSetting(QLatin1String(key), QLatin1String(value));
    Db().Execute(
        QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('3100', 'Sales', 0, 0)"));
    // Read before the script below, whose inserts would change the latest id.
    const int sales = int(Db().LastInsertId());
    // The invoice command asks for a customer and an item first.
    Db().ExecuteScript(
        QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask OU', 2);"
                       "INSERT INTO ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) VALUES ('K', 'Stock', 2, 1);"));
    Main->Command(QStringLiteral("menInvoices"))->Click();
    ASSERT_NE(frmInvoice, nullptr);
    frmInvoice->btnNewClick();
    ASSERT_TRUE(frmInvoice->Editing());
    TDBGrid* grid = frmInvoice->cxItems;
    TGridColumn* item = grid->ColumnByName(QStringLiteral("cxItemsARTICLEID"));
    const TGridKeys keys(grid);
    keys.Focus(0, item);
    frmInvoice->activateWindow();
    QCoreApplication::processEvents();
    // The keys go to the grid's view, so it takes the focus after the window has been activated
    // and the pending events are handled.
    grid->View()->setFocus();
    keys.Type(QStringLiteral("NEW1"));
    // Queued before the key press, because the message is shown and answered while Return is still
    // being handled.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("There is no entry with the code NEW1"));
    ASSERT_TRUE(keys.ListDown());
    QWidget* strip = Main->QuickAddStrip(qsInvoiceItem);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(grid->LookupEditor()->DropDownContainer()->isAncestorOf(strip));

    // No stubs are connected here, so this runs on the application's own item card. The cast holds
    // only if that card is the next window to take an answer. The account is found by its id,
    // since its place in the list is not known.
    TModalHub::QueueAnswer(TModalAnswer::Do([sales](TForm& form) {
        auto& card = static_cast<TfrmEditArticles&>(form);
        card.edtCode->setText(QStringLiteral("NEW1"));
        card.edtName->setText(QStringLiteral("Fresh"));
        card.edtUnit->setText(QStringLiteral("pcs"));
        card.edtVat->setCurrentIndex(1);
        card.edtSalesAccount->setCurrentIndex(card.edtSalesAccount->findData(sales));
        card.btnOKClick();
        // The card is closed by btnOKClick, so the answer itself gives no result.
        return int(mrNone);
    }));
    Click(strip);
    const int made = Count("select ID from ARTICLES where CODE = 'NEW1'");
    // An id of 0 means that no item was stored; the texts shown so far then tell why.
    ASSERT_GT(made, 0) << TModalHub::ShownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(keys.ListDown());
    EXPECT_FALSE(Main->QuickAddItemActive);
    // The cell takes Tab on to the next one, and the line keeps the new item.
    keys.Press(Qt::Key_Tab);
    const auto line = [](const char* field) {
        return frmInvoice->tblMDetails->FieldByName(QLatin1String(field))->AsVariant();
    };
    EXPECT_EQ(line("ARTICLEID").toInt(), made);
    EXPECT_EQ(line("description").toString(), QStringLiteral("Fresh"));
    EXPECT_EQ(line("ACCOUNTID").toInt(), sales);
    EXPECT_EQ(grid->DisplayText(0, item), QStringLiteral("NEW1"));
    // Leaving the cell closes its editor, which is where the new item could have been lost from
    // the line.
    EXPECT_NE(grid->FocusedColumn(), item);
    // Drops the unsaved invoice so that it is not left in edit mode for TearDown.
    frmInvoice->btnCancelClick();
    RunDeferredDeletes();
}

TEST_F(QuickAddWindowTest, WithoutACardTheStripSaysSo)
{
    const int contacts = Count("select count(*) from CONTACTS");
    // The sales and purchase windows bring the customer and vendor cards: cancelled, they add nothing.
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    Main->Panel1Click(9);
    Main->Panel1Click(7);
    // Without the inventory's item card the strip says so.
    Main->QuickAddHooks.OpenItemCard = {};
    Main->Panel1Click(4);
    // The list holds this one text, so the two cancelled cards gave no message.
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("The item card is not available")}));
    EXPECT_EQ(Count("select count(*) from CONTACTS"), contacts);
    EXPECT_FALSE(Main->QuickAddItemActive);
}

TEST_F(QuickAddWindowTest, ItemQuantityCellsAndReportLinesByType)
{
    TMemTable rows(QStringLiteral("QUICKADDVIEWROWS"));
    rows.AddFieldDef(QStringLiteral("TYPEID"), ftInteger);
    rows.AddFieldDef(QStringLiteral("STOCKQUANTITY"), ftFloat);
    rows.CreateTable(true);
    rows.Open();
    // One row of each type, both with a quantity, so that an empty cell below comes from the type
    // and not from a missing value.
    for (const auto& [type, quantity] : {std::pair{1, 1234.5}, std::pair{2, 8.0}}) {
        rows.Append();
        rows.FieldByName(QStringLiteral("TYPEID"))->SetAsInteger(type);
        rows.FieldByName(QStringLiteral("STOCKQUANTITY"))->SetAsFloat(quantity);
        rows.Post();
    }
    // Declared after the rows and before the grids, so the grids are destroyed first and the rows
    // last.
    TDataSource source(&rows);
    const QColor tooltip = QApplication::palette().color(QPalette::ToolTipBase);
    for (const char* name : {"layGrid_Articles", "layGrid_InvArticles"}) {
        SCOPED_TRACE(name);
        TGridView* view = Main->View(QLatin1String(name));
        EXPECT_EQ(view->ShownFields(),
                  (QStringList{QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("UNIT")}));
        TDBGrid grid(Main.get());
        view->ApplyTo(&grid);
        grid.SetDataSource(&source);
        TGridColumn* quantity = grid.ColumnByField(QStringLiteral("STOCKQUANTITY"));
        ASSERT_NE(quantity, nullptr);
        EXPECT_FALSE(quantity->Visible());
        EXPECT_EQ(quantity->Caption(), QStringLiteral("Quantity"));
        EXPECT_EQ(grid.DisplayText(0, quantity), QStringLiteral("1 234,500"));
        // The row of type 2 holds 8.0 but shows nothing.
        EXPECT_EQ(grid.DisplayText(1, quantity), QString());
        for (int row = 0; row < 2; ++row) {
            QColor background, text;
            QFont font;
            // The handler is called directly because the column is hidden and would not be
            // painted. The colours start invalid, so a row it leaves alone still equals QColor().
            grid.OnCellStyle(&grid, row, quantity, background, text, font);
            EXPECT_EQ(background, row == 0 ? tooltip : QColor()) << row;
        }
    }

    // Report lines: a line that carries no accounts looks disabled.
    TGridView* lines = Main->View(QStringLiteral("layTempBilKir"));
    TDBGrid grid(Main.get());
    lines->ApplyTo(&grid);
    // The same rows serve again: row 0 with type 1 must look disabled, and row 1 with type 2 must
    // keep its colours unset.
    grid.SetDataSource(&source);
    QColor background[2], text[2];
    QFont font[2];
    for (int row = 0; row < 2; ++row)
        grid.OnCellStyle(&grid, row, grid.ColumnByField(QStringLiteral("DESCRIPTION")), background[row],
                         text[row], font[row]);
    EXPECT_EQ(background[0], QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(text[0], QApplication::palette().color(QPalette::WindowText));
    EXPECT_EQ(font[0].family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(font[0].pointSize(), 8);
    EXPECT_FALSE(background[1].isValid());
    EXPECT_FALSE(text[1].isValid());
}

} // namespace quick_add_window_test
