#pragma once
// The information channel: the maker's message file ("ichannel.txt", fetched by the version check)
// merged into the store of messages this installation has seen ("ichannel.msg" in the private
// folder), which remembers which messages the user has opened, and the five links the main window
// shows from it.
//
// A message lives as long as the channel file lists it: new (1) when it first comes, opened (2)
// after a click; while merging, 3 and 4 mark the rows not yet found in the current file, and what
// stays marked is removed. The store is rewritten only when the file's MD5 changed or the store is
// missing; a channel file cut short (a block left open) or a store that cannot be read changes nothing.

#include "app/uVersionCheck.h"

#include <QList>
#include <QString>
#include <QStringList>

// One "<MESSAGE>" block: its kept lines (trimmed, comments and blanks dropped).
struct TIChnBlock {
    QStringList Lines;
    // The value of "name=value" by name, without regard to case; empty when missing.
    QString Value(const QString& name) const;
};

// The blocks of a channel file, in order; ok is false when the text ends inside a block.
QList<TIChnBlock> ParseChannelText(const QString& text, bool* ok = nullptr);

// Whether the block is for this program version ("VERSION" characters 1-8 and 10-17, compared as
// text) and for everybody ("TARGETGROUP" "0" or empty).
bool IsMeantForInstallation(const TIChnBlock& block, const QString& programVersion);

// The link's colour from "COLOR": hexadecimal digits of a colour value with red in the low byte
// (0000FF is red); invalid or missing gives blue (FF0000).
unsigned ChannelColour(const QString& text);

// A row of the store.
struct TIChnRow {
    QString Id;         // 16 characters at most
    int State = 1;      // 1 new, 2 opened; 3, 4 while merging
    int DisplayKey = 0; // 100 + position, set when the links are built
    QString Block;      // the block's lines, one per line
    TIChnBlock AsBlock() const;
};

// Marks, adds and restores as described above; the stop ends the reading between blocks.
void MergeChannel(QList<TIChnRow>& store, const QList<TIChnBlock>& blocks, const QString& programVersion,
                  const TOnlineStop* stop = nullptr);
// Removes the rows left marked 3 or 4 and those without an identifier.
void RemoveStaleRows(QList<TIChnRow>& store);

// The store's file: false when it is missing or cannot be read (the rows are then empty).
bool LoadChannelStore(const QString& fileName, QList<TIChnRow>& rows);
// Replaces the file at once (written beside it and renamed); raises EInOutError on failure.
void SaveChannelStore(const QString& fileName, const QList<TIChnRow>& rows);

// The whole file's MD5 as 32 upper-case hexadecimal digits; raises EInOutError when unreadable.
QString MD5File(const QString& fileName);

// One of the five links: number 1 (top) to 5 (bottom).
struct TIChnLink {
    int Number = 0;
    QString Title;
    unsigned Colour = 0xFF0000;
    bool Bold = false;
    int Tag = 0; // the row's display key
};
// Gives every row its display key (100 + position) and places the first five rows on the links so
// that they fill from the bottom.
QList<TIChnLink> PlaceChannelLinks(QList<TIChnRow>& rows);

struct TIChnResult {
    bool Processed = false;  // the store was merged and saved
    bool StoreEmpty = false; // no row is left
    QString Checksum;        // the channel file's MD5 when it differed from the stored one, else empty
};

// The information-channel thread's work: compares the channel file's MD5 with storedChecksum and,
// when it changed or the store is missing, merges the file into the store and saves it.
TIChnResult RunChannelProcess(const TProgramVersionInfo& info, const QString& storedChecksum,
                              const TOnlineStop& stop);
