#pragma once
// Small pieces every window uses: component tags, modal results, the hourglass cursor, letting
// pending events run, and rendering a window to a picture.

#include "platform/ui/uWindowLayer.h"
#include <QString>

class QKeyEvent;
class QObject;
class QWidget;

// Results of modal windows and questions; the numbers are the ones the program compares.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11
};

// A component's Tag: an integer the program gives any component (1 = take part in translation).
void SetTag(QObject* component, int tag);
int Tag(const QObject* component);

// A key that types a character (printable text, neither Ctrl nor Alt held): what a search or a typed
// code takes.
bool IsTypedCharacter(const QKeyEvent* key);

// Lets pending window events run (paints, posted calls, timers that are due).
void ProcessMessages();

// A refused field takes the focus back from where it was going. Taking it makes the field the focus
// went to lose it at once; when that field refuses too, its own taking back is left undone, so two
// refusing fields never pull the focus from each other without end. False when the focus was not
// taken (another field is taking it back right now).
bool TakeFocusBack(QWidget* field);

// Shows the hourglass cursor while it lives; nested guards stack.
class THourglass {
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

// Renders the widget (laid out at its current size, shown offscreen when hidden) to a PNG file;
// creates the folder. Returns false when the file cannot be written.
bool RenderToPng(QWidget* widget, const QString& path);
