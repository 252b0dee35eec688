#pragma once
// The tables and columns of a purchase bill and of a sales invoice, for the routines that save and
// post both kinds alike (documents/uDocumentSave.h, uDocumentPosting.h).

struct TDocumentTables {
    const char* Header;        // the stored headers
    const char* Lines;         // the stored lines
    const char* WorkingHeader; // the editor's working copies
    const char* WorkingLines;
    const char* WorkingPaid;
    const char* OwnId;            // the document's column in PAID and in its lines
    const char* OtherId;          // the other kind's column in PAID, 0 in the document's open item
    const char* PaymentModule;    // PAYMENTDETAILS.MODULEID of the document's payments
    const char* LockSubject;      // INUSE.TUNNUS of the document's edit lock
    bool SoftDeleted;             // a deleted header stays with ISDELETED = 1 (written 0 on insert)
    const char* JournalModule;    // BATCHES.MODULEID of the document's transaction
    const char* BatchCodeSetting; // the user setting naming the batch code of the transactions
};

inline constexpr TDocumentTables BillDocumentTables{"BILLS",
                                                    "BILLDETAILS",
                                                    "memory.MBILLS",
                                                    "memory.MBILLDETAILS",
                                                    "memory.MBILLPAID",
                                                    "BILLID",
                                                    "INVOICEID",
                                                    "B",
                                                    "BILLS",
                                                    true,
                                                    "O",
                                                    "purchases-batchcodeid"};
inline constexpr TDocumentTables InvoiceDocumentTables{"INVOICES",
                                                       "INVOICEDETAILS",
                                                       "memory.MINVOICES",
                                                       "memory.MINVOICEDETAILS",
                                                       "memory.MINVOICEPAID",
                                                       "INVOICEID",
                                                       "BILLID",
                                                       "I",
                                                       "INVOICE",
                                                       false,
                                                       "M",
                                                       "sales-batchcodeid"};
