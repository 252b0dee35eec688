/*
 * Prints the shown bill and its ledger transaction, to a printer, to the screen or into a PDF.
 * WireBillPrinting makes a TBillPrinting for the window and puts its two print methods behind the
 * window's print command, buttons and menus. Both methods first have a pending edit saved, then
 * read the stored rows by the bill's id instead of the window's editors. PrintBill fills the
 * report through PrepareBill and sends it to its target, while PrintTransaction hands the bill's
 * batch to RunJournalPrint. The report, its queries and the batch printer are created on first use
 * and kept for later prints.
 */
#include "documents/purchases/fBillPrint.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uSettings.h"
#include "documents/purchases/fBill.h"
#include "documents/purchases/uBillPosting.h"
#include "platform/ui/uDBLookup.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFolders.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QVariant>

namespace {

// The part after the semicolon formats negative amounts; a zero takes the first part.
const char* const BillPrintMoneyFormat = "# ### ##0.00;-# ### ##0.00";

QString BillPrintMoney(double value)
{
    return FormatFloat(QLatin1String(BillPrintMoneyFormat), value);
}

// A name the layout does not have is passed over, so a layout without that field still prints.
void BillPrintSet(TppReport& report, const char* name, const QString& text)
{
    if (TppComponent* c = report.FindComponent(QLatin1String(name)))
        c->Text = text;
}

void BillPrintShow(TppReport& report, const char* name, bool visible)
{
    if (TppComponent* c = report.FindComponent(QLatin1String(name)))
        c->Visible = visible;
}

// A path in the folder for a file name made from data: refused when it would lie elsewhere.
} // namespace

// The window becomes the QObject parent and deletes this object with itself, so nothing else may
// own it.
TBillPrinting::TBillPrinting(TfrmBill& window) : QObject(&window), FWindow(window)
{
    setObjectName(QStringLiteral("billPrinting"));
}

TBillPrinting::~TBillPrinting()
{
    // The layout goes before the members are destroyed, because its line handler captures this
    // object and reads FLines.
    if (FReport)
        FReport->ClearLayout();
}

void TBillPrinting::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TBillPrinting::TargetFolder() const
{
    // A folder set on this object wins, then the main window's desktop folder; the last choice
    // serves when there is no main window.
    if (!Folder.isEmpty())
        return Folder;
    if (frmMain)
        return frmMain->GetDesktopFolder();
    return DesktopFolder();
}

// The prints read stored rows, so an edit has to be saved first. btnSaveClick returns nothing; a
// window still editing afterwards is the sign that the bill was not stored, and the print is given
// up.
bool TBillPrinting::SavedFirst()
{
    if (FWindow.Editing()) {
        FWindow.btnSaveClick();
        if (FWindow.Editing())
            return false; // the save said why
    }
    // Id 0 means that no bill is shown, so there is nothing to print.
    return FWindow.CurrentId() != 0;
}

// Leaves FReport filled for one bill, with FHeader and FLines open on it; PrintBill chooses the
// device afterwards. Exceptions are not caught here but pass to PrintBill, which reports them.
void TBillPrinting::PrepareBill(TDatabase& db, int billId)
{
    const auto t = [this](const char* text) { return FWindow.T(QLatin1String(text)); };
    if (!FReport)
        FReport = std::make_unique<TppReport>(QStringLiteral("repBill"));
    FReport->ClearLayout();
    // The pipelines are added once, together with the queries they read. Later prints give the
    // same two query objects their database, SQL and id again, so the pointers held by the report
    // stay valid. Replacing a query object would need its pipeline replaced too.
    if (!FHeader) {
        FHeader = std::make_unique<TQuery>(&db);
        FLines = std::make_unique<TQuery>(&db);
        FReport->AddPipeline(QStringLiteral("Invoices"), FHeader.get());
        FReport->AddPipeline(QStringLiteral("InvoiceDetails"), FLines.get());
    }
    FHeader->Close();
    FHeader->SetDatabase(&db);
    FHeader->SetSQL(QStringLiteral("select * from BILLS where ID = :BILLID"));
    FHeader->ParamByName(QStringLiteral("BILLID"))->SetAsInteger(billId);
    FHeader->Open();
    FLines->Close();
    FLines->SetDatabase(&db);
    FLines->SetSQL(BillPrintLinesSql());
    FLines->ParamByName(QStringLiteral("BILLID"))->SetAsInteger(billId);
    FLines->Open();

    // The handler has to be registered before LoadReportLayout runs, since the registry is passed
    // to it there.
    TppEventRegistry handlers;
    // A line of amount 0 prints only its description and unit.
    handlers.Notify[QStringLiteral("ppDetailBand3AfterGenerate")] = [this](TppObject*) {
        // The same components print line after line, so the colour is set both ways. Without the
        // black branch, one line of amount 0 would leave the lines after it white as well.
        const bool zero = FLines->FieldByName(QStringLiteral("LSUM"))->AsFloat() == 0;
        for (const char* name : {"txtQuantity", "txtPrice", "txtLSum", "txtTaxRate", "lblPercent"})
            if (TppComponent* c = FReport->FindComponent(QLatin1String(name)))
                c->Font.Color = zero ? Qt::white : Qt::black;
    };
    LoadReportLayout(*FReport, QDir(ProgramFolder()).filePath(QStringLiteral("Reports/Bill.json")), handlers);
    TppReport& report = *FReport;
    // The layout's captions are translated before any bill data is put in. Later, a label already
    // holding data, such as a vendor's name, would be sent through the translation too.
    for (TppComponent* c : report.AllComponents())
        if (c->Kind() == TppComponentKind::Label && !c->Text.isEmpty())
            c->Text = FWindow.T(c->Text);
    // One format serves the whole bill: the answer for the bill decides whether a quantity of 2
    // shows three decimals or none.
    if (TppComponent* q = report.FindComponent(QStringLiteral("txtQuantity")))
        q->DisplayFormat = BillPrintQuantityDecimals(db, billId)
                               ? QStringLiteral("# ### ##0.000;-# ### ##0.000")
                               : QStringLiteral("# ### ###;-# ### ###");

    // Header: the number, the date, the company and the vendor.
    const auto field = [this](const char* name) { return FHeader->FieldByName(QLatin1String(name)); };
    const double total = field("TOTALSUM")->AsFloat();
    const QString billNr = field("BILLNR")->AsString().trimmed();
    BillPrintSet(report, "lblOInvoiceNr",
                 (total > 0 ? t("Invoice No.") : t("Credit Invoice No.")) + QStringLiteral("  ") + billNr);
    // A date value of 0 counts as no date, and the caption then stands alone.
    const TDateTime docDate = field("DOCDATE")->AsDateTime();
    BillPrintSet(report, "lblOInvoiceDate",
                 t("Date:") + QStringLiteral("  ") + (docDate != 0 ? DateToStr(docDate) : QString()));
    const auto setting = [&db](const char* name) {
        return GetUserSetting(db, QLatin1String(name)).trimmed();
    };
    // Shown only when the trimmed setting is exactly a capital X; any other text, or none, hides
    // the caption.
    BillPrintShow(report, "lblReceivedCaption", setting("default-recieved") == QLatin1String("X"));
    BillPrintSet(report, "lblOName", setting("company-name"));
    BillPrintSet(report, "lblOAddress",
                 setting("company-address") + QLatin1Char(' ') + setting("company-address2"));
    BillPrintSet(report, "lblOAddress2",
                 setting("company-index") + QLatin1Char(' ') + setting("company-city"));
    BillPrintSet(report, "lblOCountry", setting("company-country"));
    BillPrintSet(report, "lblORegNr", t("Business ID:") + QStringLiteral("  ") + setting("company-regnr"));
    BillPrintSet(report, "lblOVatCode", t("VAT ID:") + QStringLiteral("  ") + setting("company-vatcode"));
    const QString creator = setting("company-invoiceuser");
    BillPrintSet(report, "lblOValjastaja", creator);
    BillPrintShow(report, "lblCreatedCaption", !creator.isEmpty());

    // The name and the two registration codes come from the vendor's card as it is now, while the
    // address and bank account below come from the bill's own row. A changed card name therefore
    // shows on a reprint, a changed card address does not.
    const auto vendor =
        db.ExecuteRows(QStringLiteral("select Company, BusinessNo, VATREG from CONTACTS where AutoInc = ?"),
                       {field("PARTNERID")->AsInteger()});
    const QString vendorName = vendor.empty() ? QString() : vendor.front()[0].toString().trimmed();
    BillPrintSet(report, "lblOPartner", vendorName);
    QStringList block;
    const QStringList address = field("ADDRESS")->AsString().split(QLatin1Char('\n'));
    // Splitting gives one element even for an empty text, so the test keeps an empty address from
    // adding a blank line; only addresses of two or more lines are taken. Trimming also removes a
    // carriage return left before the line break.
    if (address.size() > 1)
        for (const QString& line : address)
            block << line.trimmed();
    if (!vendor.empty()) {
        if (const QString reg = vendor.front()[1].toString().trimmed(); !reg.isEmpty())
            block << t("Business ID:") + QLatin1Char(' ') + reg;
        if (const QString vat = vendor.front()[2].toString().trimmed(); !vat.isEmpty())
            block << t("VAT ID:") + QLatin1Char(' ') + vat;
    }
    if (const QString bank = field("BANKACCOUNT")->AsString().trimmed(); !bank.isEmpty())
        block << t("Bank Account:") + QLatin1Char(' ') + bank;
    BillPrintSet(report, "memORep", block.join(QLatin1Char('\n')));

    // Summary: the total, the rounding, the payment at purchase and what is left.
    const double cash = field("CASHPAYMENT")->AsFloat();
    // The amounts are compared as formatted text, so a difference too small to print counts as
    // none. With a total of 100 and 0.004 paid, the paid amount formats like zero and the 99.996
    // left formats like the total, so both stay hidden.
    const QString zero = BillPrintMoney(0);
    const QString sum = BillPrintMoney(total), round = BillPrintMoney(field("ROUNDSUM")->AsFloat());
    const QString paid = BillPrintMoney(cash), left = BillPrintMoney(total - cash);
    BillPrintSet(report, "lblOSum", sum);
    BillPrintSet(report, "lblORound", round);
    BillPrintSet(report, "lblOPaid", paid);
    BillPrintSet(report, "lblOLeft", left);
    BillPrintShow(report, "lblORound", round != zero);
    BillPrintShow(report, "lblRoundCaption", round != zero);
    const QString cashName =
        db.ExecuteScalar(QStringLiteral("select NAME from CASH where ID = ?"), {field("CASHID")->AsInteger()})
            .toString()
            .trimmed();
    BillPrintSet(report, "ppOLabel12", cashName);
    BillPrintShow(report, "ppOLabel12", paid != zero);
    BillPrintShow(report, "lblOPaid", paid != zero);
    // What is left prints only when it differs from the total: 120 with 20 paid shows 100, and a
    // bill paid in full shows zero.
    BillPrintShow(report, "lblOLeft", left != sum);
    BillPrintShow(report, "lblLeftCaption", left != sum);
    BillPrintSet(report, "lblOCurrency",
                 db.ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"),
                                  {field("CURRENCYID")->AsInteger()})
                     .toString()
                     .trimmed());
    // A rate of 2 gives "Interests 2% per day" before translation; a rate of 0 empties the label,
    // which clears any sample text of the layout.
    const double fine = field("FINE")->AsFloat();
    BillPrintSet(report, "lblOFine",
                 fine != 0 ? t("Interests") + QLatin1Char(' ') + FloatToStr(fine) + QStringLiteral("% ") +
                                 t("per day")
                           : QString());
    report.ResetOutput();
    if (frmMain)
        frmMain->SetReportPrinters({&report});
}

void TBillPrinting::PrintBill(TBillPrintTarget target)
{
    if (!Data || !Data->database || !SavedFirst())
        return;
    TDatabase& db = *Data->database;
    // Taken after SavedFirst, because the save may have just stored the bill being printed.
    const int billId = FWindow.CurrentId();
    try {
        PrepareBill(db, billId);
        TppReport& report = *FReport;
        report.AllowPrintToFile = false;
        switch (target) {
        case TBillPrintTarget::Print:
            report.DeviceType = ppDevice::Printer;
            report.ShowPrintDialog = true;
            report.Copies = 1;
            report.Print();
            break;
        case TBillPrintTarget::PrintNow:
        case TBillPrintTarget::TwoCopies:
            // With a main window, OutputReport does the sending and is told the number of copies
            // by the code P or P2. Without one, the report is set up here for the same number and
            // prints with no dialog.
            if (frmMain) {
                frmMain->OutputReport(&FWindow, report,
                                      target == TBillPrintTarget::TwoCopies ? QStringLiteral("P2")
                                                                            : QStringLiteral("P"),
                                      nullptr);
            } else {
                report.DeviceType = ppDevice::Printer;
                report.ShowPrintDialog = false;
                report.Copies = target == TBillPrintTarget::TwoCopies ? 2 : 1;
                report.Print();
            }
            break;
        case TBillPrintTarget::Preview:
            report.DeviceType = ppDevice::Screen;
            report.PreviewMaximized = true;
            report.PreviewZoom = 100;
            report.Print();
            break;
        case TBillPrintTarget::Pdf: {
            const QString vendor =
                db.ExecuteScalar(QStringLiteral("select C.Company from BILLS B join CONTACTS C on "
                                                "(C.AutoInc = B.PARTNERID) where B.ID = ?"),
                                 {billId})
                    .toString()
                    .trimmed();
            // FHeader is still open on this bill from PrepareBill, so the number needs no query of
            // its own.
            const QString billNr = FHeader->FieldByName(QStringLiteral("BILLNR"))->AsString().trimmed();
            const QString path = FilePathInFolder(
                TargetFolder(),
                BillPdfFileName(vendor, billNr, FWindow.T(QLatin1String(BillPrintText::BillNo))));
            report.PrintToPdfFile(path, true);
            // Reached only when the PDF call did not throw, so after a failure LastPdf keeps its
            // former path.
            LastPdf = path;
            break;
        }
        }
    } catch (const EModalUnanswered&) {
        // Passed on to the caller instead of being logged and told as a failed print. Handlers are
        // tried in order, so this one has to stand before the general one.
        throw;
    } catch (const Exception& e) {
        // The details go to the problem log; the user gets only the general message.
        LogProblem(e);
        Say(FWindow.T(QLatin1String(BillPrintText::Failed)));
    }
    // The preview keeps its laid-out pages; the lines are let go in every case.
    if (FLines)
        FLines->Close();
}

void TBillPrinting::PrintTransaction(TJournalPrintAction action)
{
    if (!Data || !Data->database || !SavedFirst())
        return;
    TDatabase& db = *Data->database;
    const int billId = FWindow.CurrentId();
    // The bill's own purchases batch only, as its posting removes it.
    const QVariant batch = db.ExecuteScalar(
        QStringLiteral("select B.ID from BILLS I join BATCHES B on (B.ID = I.BATCHID) where I.ID = ? "
                       "and B.MODULEID = 'O' and not exists (select 1 from BILLS O where O.BATCHID = "
                       "B.ID and O.ID <> I.ID)"),
        {billId});
    // No row comes back when the bill has no batch, when the batch belongs to another module, or
    // when a second bill points to the same batch. All three cases end in the same message.
    if (!batch.isValid() || batch.isNull()) {
        Say(FWindow.T(QLatin1String(BillPrintText::NoTransaction)));
        return;
    }
    TJournalPrintSetup setup;
    // Only the first ten characters are parsed, so 2024-03-15T00:00:00 is read as 2024-03-15. An
    // empty or unreadable date is invalid, and the base currency is then looked up for today.
    const QDate transDate = QDate::fromString(
        db.ExecuteScalar(QStringLiteral("select TRANSDATE from BILLS where ID = ?"), {billId})
            .toString()
            .left(10),
        Qt::ISODate);
    setup.BaseCurrencyId = Data->GetBaseCurrencyId(
        transDate.isValid() ? EncodeDate(transDate.year(), transDate.month(), transDate.day()) : Date());
    // The department follows what the window shows at this moment, not a setting read here.
    setup.ShowDepartment = FWindow.lstDivision && FWindow.lstDivision->isVisible();
    setup.CompanyName = Data->GetCompanyName();
    setup.PrintedAt = Now();
    // The override counts only when it is both switched on and named; otherwise PrinterName keeps
    // its default.
    if (frmMain && frmMain->PrinterOverridden && !frmMain->OverridePrinterName.isEmpty())
        setup.PrinterName = frmMain->OverridePrinterName;
    setup.Translate = [this](const QString& text) { return FWindow.T(text); };
    if (!FBatch)
        FBatch = std::make_unique<TJournalPrint>();
    // Stays empty for preview and direct print; only the PDF action needs a file.
    QString path;
    if (action == TJournalPrintAction::Pdf) {
        // Guards only the caption query and the building of the path. RunJournalPrint further down
        // reports its failures through the text it returns.
        try {
            const QString caption =
                db.ExecuteScalar(QStringLiteral("select BATCHINFO from BILLS where ID = ?"), {billId})
                    .toString()
                    .trimmed();
            path =
                FilePathInFolder(TargetFolder(), CleanTransactionFileName(caption) + QStringLiteral(".pdf"));
        } catch (const Exception& e) {
            LogProblem(e);
            Say(FWindow.T(QLatin1String(BillPrintText::Failed)));
            return;
        }
    }
    const QString failure = RunJournalPrint(*FBatch, db, batch.toInt(), setup, action, path);
    // An empty text means success, and only then is the PDF's path remembered.
    if (!failure.isEmpty())
        Say(failure);
    else if (action == TJournalPrintAction::Pdf)
        LastPdf = path;
}

// Needs btnPreview, btnPrintMain and btnBatch to exist already, and is to be called once per
// window: a second call would add another printing object, and one click on the transaction button
// would then open two previews.
void WireBillPrinting(TfrmBill& window)
{
    auto* printing = new TBillPrinting(window);
    TfrmBill* w = &window;
    window.PrintCommand = [printing] { printing->PrintBill(TBillPrintTarget::Print); };
    // Preview goes to the screen, not through the Print command.
    QObject::disconnect(window.btnPreview, &QToolButton::clicked, w, nullptr);
    // Has to follow the disconnect, which removes every connection from this signal to the window.
    // Made earlier, this one would be removed as well, because it names the window as its receiver
    // too.
    QObject::connect(window.btnPreview, &QToolButton::clicked, w,
                     [printing] { printing->PrintBill(TBillPrintTarget::Preview); });
    auto* printMenu = new QMenu(window.btnPrintMain);
    // The menu is both the parent of the action and the context of its connection, so the actions
    // and their handlers go when the menu goes, and the menu goes with its button.
    const auto item = [](QMenu* menu, const char* name, const QString& text, std::function<void()> run) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        QObject::connect(a, &QAction::triggered, menu, [run] { run(); });
    };
    item(printMenu, "btnPrint", window.T(QStringLiteral("Print")),
         [printing] { printing->PrintBill(TBillPrintTarget::PrintNow); });
    item(printMenu, "btnPrint2Copies", window.T(QStringLiteral("Print 2 Copies")),
         [printing] { printing->PrintBill(TBillPrintTarget::TwoCopies); });
    item(printMenu, "btnPreviewMenu", window.T(QStringLiteral("Preview")),
         [printing] { printing->PrintBill(TBillPrintTarget::Preview); });
    item(printMenu, "btnSaveToPDF", window.T(QStringLiteral("Save As PDF")),
         [printing] { printing->PrintBill(TBillPrintTarget::Pdf); });
    window.btnPrintMain->setMenu(printMenu);
    // In this mode a click on the button's face still sends clicked, and only the arrow opens the
    // menu, so the button keeps its own command.
    window.btnPrintMain->setPopupMode(QToolButton::MenuButtonPopup);
    // The transaction button shows the bill's transaction; its drop-down prints it or saves a PDF.
    QObject::connect(window.btnBatch, &QToolButton::clicked, w,
                     [printing] { printing->PrintTransaction(TJournalPrintAction::Preview); });
    auto* batchMenu = new QMenu(window.btnBatch);
    item(batchMenu, "dxBarButton6", window.T(QStringLiteral("Print")),
         [printing] { printing->PrintTransaction(TJournalPrintAction::PrintNow); });
    item(batchMenu, "dxBarButton8", window.T(QStringLiteral("Save As PDF")),
         [printing] { printing->PrintTransaction(TJournalPrintAction::Pdf); });
    // setMenu does not take ownership; the menu is deleted through the parent given when it was
    // created.
    window.btnBatch->setMenu(batchMenu);
    window.btnBatch->setPopupMode(QToolButton::MenuButtonPopup);
}
