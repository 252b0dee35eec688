#pragma once
// The one door through which every modal question passes: message boxes, input boxes, file and
// folder choice, the print dialog and the program's own modal windows. Outside tests the real Qt
// dialogs run. Under test (queued mode, always on the offscreen platform) every question takes the
// next queued answer at once and its text is recorded; a question without an answer never waits:
// it reports to the unanswered handler and throws EModalUnanswered.

#include "platform/ui/uWindowLayer.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uUi.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TForm;
class QPrinter;

ZOLBEK_EXCEPTION_CLASS(EModalUnanswered, Exception)

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, combined with |.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYes = 0x01;
constexpr TMsgDlgButtons mbNo = 0x02;
constexpr TMsgDlgButtons mbOK = 0x04;
constexpr TMsgDlgButtons mbCancel = 0x08;
constexpr TMsgDlgButtons mbAbort = 0x10;
constexpr TMsgDlgButtons mbRetry = 0x20;
constexpr TMsgDlgButtons mbIgnore = 0x40;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

enum class TModalKind { Message, Input, OpenFile, SaveFile, Folder, Print, Form };

// A question as it was shown.
struct TModalRequest {
    TModalKind Kind = TModalKind::Message;
    QString Title;
    QString Text;
    QString FormName; // Form: the window's name
};

// A queued answer. Result answers message boxes and windows; Text carries the typed text or the
// chosen path; Button presses a window's button (object name or caption); Action works on the
// window and returns its result (mrNone keeps the result the window set).
struct TModalAnswer {
    int Result = mrOk;
    QString Text;
    QString Button;
    std::function<int(TForm&)> Action;

    static TModalAnswer WithResult(int result);
    static TModalAnswer Ok() { return WithResult(mrOk); }
    static TModalAnswer Cancel() { return WithResult(mrCancel); }
    static TModalAnswer Yes() { return WithResult(mrYes); }
    static TModalAnswer No() { return WithResult(mrNo); }
    static TModalAnswer WithText(const QString& text); // input text, file or folder path
    static TModalAnswer Press(const QString& button);
    static TModalAnswer Do(std::function<int(TForm&)> action);
};

struct TFileDialogOptions {
    QString Title;
    QString Filter;     // "Description|*.a;*.b|Other|*.c"
    QString DefaultExt; // without the dot; added to a typed name without one
    QString InitialDir;
    QString FileName; // proposed name; the chosen one comes back here
};

class TModalHub {
public:
    // Plain message box with OK.
    static void ShowMessage(const QString& text);
    // Message box with buttons; returns the mr* result of the button pressed.
    static int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                          const QString& caption = {});
    static bool InputQuery(const QString& caption, const QString& prompt, QString& value);
    static QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
    static bool OpenFileDialog(TFileDialogOptions& options);
    static bool SaveFileDialog(TFileDialogOptions& options);
    static bool SelectFolder(const QString& caption, QString& folder);
    static bool PrintDialog(QPrinter& printer);
    // Shows a window modally; used by TForm::ShowModal.
    static int RunModal(TForm& form);

    // "Desc|*.a;*.b|..." as a Qt name filter list ("Desc (*.a *.b);;...").
    static QString QtFilter(const QString& filter);

    // Test side.
    static bool Queued();
    static void SetQueued(bool queued);
    static void QueueAnswer(const TModalAnswer& answer);
    static void QueueAnswer(int result) { QueueAnswer(TModalAnswer::WithResult(result)); }
    static int PendingAnswers();
    static QStringList ShownTexts();
    static QList<TModalRequest> Shown();
    // Forgets queued answers and shown questions.
    static void Reset();
    static void SetUnansweredHandler(std::function<void(const QString&)> handler);

    // Queued mode: records the question and takes its answer (throws when there is none).
    static TModalAnswer Answer(const TModalRequest& request);

private:
    static void Record(const TModalRequest& request);
};
