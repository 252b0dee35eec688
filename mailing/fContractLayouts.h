#pragma once
// What the contract windows keep in the user's private folder: their placement in "forms2.ini" under
// the window's name, and the column layout of their plain grids in an ini file of their own, written
// as the register grids write theirs (one section per column name: Index, Width, Visible). A layout
// is not read while "development.txt" lies beside the program; without a private folder nothing is
// kept.

#include "app/fMain.h"
#include "app/frames/fRegisterBase.h"
#include "app/uMainHelpers.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/ui/uForm.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <algorithm>
#include <memory>
#include <vector>

// The file in the private folder; empty without one.
inline QString ContractLayoutPath(const QString& file)
{
    const QString folder = RegisterPrivateFolder();
    return folder.isEmpty() ? QString() : folder + file;
}

// The placement of the window in "forms2.ini" of the private folder.
inline void KeepContractWindowPlacement(TForm& window)
{
    const QString path = ContractLayoutPath(QStringLiteral("forms2.ini"));
    if (!path.isEmpty())
        window.SetPlacementFile(path);
}

// The grid's column layout from the file (names: the columns' names in their designed order); a
// missing or unreadable file keeps the designed layout.
inline void RestoreContractGridLayout(QTableWidget& grid, const QStringList& names, const QString& file)
{
    const QString program = frmMain ? frmMain->ProgramFolder : QString();
    const QString path = ContractLayoutPath(file);
    if (path.isEmpty() || QFileInfo::exists(program + QStringLiteral("development.txt")) ||
        !QFileInfo::exists(path))
        return;
    std::unique_ptr<TMemIniFile> ini;
    try {
        ini = std::make_unique<TMemIniFile>(path);
    } catch (const Exception&) {
        return; // an unreadable layout keeps the designed one
    }
    struct TPlace {
        int Column, Index;
    };
    std::vector<TPlace> order;
    for (int c = 0; c < names.size() && c < grid.columnCount(); ++c) {
        const QString& section = names[c];
        order.push_back({c, ini->ReadInteger(section, QStringLiteral("Index"), 1000 + c)});
        if (ini->ValueExists(section, QStringLiteral("Width")))
            grid.setColumnWidth(c, std::max(ini->ReadInteger(section, QStringLiteral("Width"), 100), 10));
        if (ini->ValueExists(section, QStringLiteral("Visible")))
            grid.setColumnHidden(c, !ini->ReadBool(section, QStringLiteral("Visible"), true));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const TPlace& a, const TPlace& b) { return a.Index < b.Index; });
    QHeaderView* header = grid.horizontalHeader();
    for (int i = 0; i < int(order.size()); ++i)
        header->moveSection(header->visualIndex(order[i].Column), i);
}

// Writes the grid's column layout; a file that cannot be written is told in the message window.
inline void SaveContractGridLayout(const QTableWidget& grid, const QStringList& names, const QString& file)
{
    const QString path = ContractLayoutPath(file);
    if (path.isEmpty())
        return;
    try {
        TMemIniFile ini(path);
        for (const QString& section : ini.ReadSections())
            ini.EraseSection(section);
        for (int c = 0; c < names.size() && c < grid.columnCount(); ++c) {
            ini.WriteInteger(names[c], QStringLiteral("Index"), grid.horizontalHeader()->visualIndex(c));
            ini.WriteInteger(names[c], QStringLiteral("Width"), grid.columnWidth(c));
            ini.WriteBool(names[c], QStringLiteral("Visible"), !grid.isColumnHidden(c));
        }
        ini.UpdateFile();
    } catch (const Exception& e) {
        // The window still closes; the next one shows the designed layout.
        ShowInMessageWindow(e.Message());
    }
}
