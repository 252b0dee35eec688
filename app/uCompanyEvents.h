#pragma once
// What the program tells the windows kept open about the company: that one was opened (the first, or
// another after a company change). A window that lives across a company change connects to it and
// reads its lists (registers, bank accounts, settings) again:
//     connect(&CompanyEvents(), &TCompanyEvents::CompanyOpened, this, [this] { ReloadLists(); });
// A window made after the open reads them when it is made and needs no connection. The connection
// goes with the window (Qt disconnects a destroyed receiver).

#include <QObject>

class TCompanyEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Emitted by TData::OpenDatabase once the company is open.
    void CompanyOpened();
};

// The one instance of the program.
TCompanyEvents& CompanyEvents();
