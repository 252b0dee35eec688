/*
 * Puts questions to the user and hands back their answers, by one of two routes that Queued()
 * picks at each call. On the live route a Qt dialog or a nested event loop waits for a person. On
 * the queued route the request is recorded and the next prepared answer is taken, so answers must
 * be queued beforehand in the order the questions will come. Both routes return the same kind of
 * result, so callers need not know which one ran. The queue, the record and the settings are one
 * state shared by the whole process.
 */
#include "platform/ui/uModalHub.h"
#include "platform/ui/uForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <deque>

namespace {
// Answers are used up from the front, while Shown keeps growing until Reset().
struct THubState {
    int QueuedSetting = -1; // -1: follow the platform
    std::deque<TModalAnswer> Answers;
    QList<TModalRequest> Shown;
    std::function<void(const QString&)> Unanswered;
};

// Built on the first call, so code that runs during static initialisation finds it constructed.
THubState& State()
{
    static THubState state;
    return state;
}

QString KindName(TModalKind kind)
{
    switch (kind) {
    case TModalKind::Message:
        return QStringLiteral("message");
    case TModalKind::Input:
        return QStringLiteral("input box");
    case TModalKind::OpenFile:
        return QStringLiteral("open dialog");
    case TModalKind::SaveFile:
        return QStringLiteral("save dialog");
    case TModalKind::Folder:
        return QStringLiteral("folder dialog");
    case TModalKind::Print:
        return QStringLiteral("print dialog");
    case TModalKind::Form:
        return QStringLiteral("modal window");
    }
    return {};
}

// The extension is expected without its dot: "report" with "txt" becomes "report.txt". A name that
// already has a suffix is kept, and "v1.2" counts as having one.
QString WithDefaultExt(const QString& fileName, const QString& defaultExt)
{
    if (fileName.isEmpty() || defaultExt.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + defaultExt;
}

// Finds a button by object name, ignoring case, or by caption, where case counts but the & marks
// do not: "OK" matches a button captioned "&OK". The first match in the window's child tree wins.
bool PressButton(TForm& form, const QString& button)
{
    const QString wanted = QString(button).remove(QLatin1Char('&'));
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
        if (b->objectName().compare(button, Qt::CaseInsensitive) == 0 ||
            b->text().remove(QLatin1Char('&')) == wanted) {
            // The click runs its handlers before returning and they may free the form, so the
            // search ends here without touching another button. A disabled button ignores the
            // click yet still yields true; RunModal then finds the window open.
            b->click();
            return true;
        }
    }
    return false;
}
} // namespace

TModalAnswer TModalAnswer::WithResult(int result)
{
    TModalAnswer a;
    a.Result = result;
    return a;
}

TModalAnswer TModalAnswer::WithText(const QString& text)
{
    TModalAnswer a;
    a.Text = text;
    return a;
}

// Result is mrNone because the outcome has to come from the button's own handler. Only RunModal
// looks at Button and Action; the other dialogs read just Result and Text.
TModalAnswer TModalAnswer::Press(const QString& button)
{
    TModalAnswer a;
    a.Result = mrNone;
    a.Button = button;
    return a;
}

// The action receives the open window. A returned value other than mrNone becomes the modal result
// if the window is still modal; with mrNone the action must have closed the window itself.
TModalAnswer TModalAnswer::Do(std::function<int(TForm&)> action)
{
    TModalAnswer a;
    a.Result = mrNone;
    a.Action = std::move(action);
    return a;
}

// An explicit SetQueued() outranks the platform check, in either direction.
bool TModalHub::Queued()
{
    const int setting = State().QueuedSetting;
    if (setting >= 0)
        return setting == 1;
    // Nobody can see the offscreen platform, so nobody could answer there.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void TModalHub::SetQueued(bool queued)
{
    State().QueuedSetting = queued ? 1 : 0;
}

void TModalHub::QueueAnswer(const TModalAnswer& answer)
{
    State().Answers.push_back(answer);
}

int TModalHub::PendingAnswers()
{
    return int(State().Answers.size());
}

QStringList TModalHub::ShownTexts()
{
    QStringList texts;
    for (const TModalRequest& r : State().Shown)
        texts << r.Text;
    return texts;
}

QList<TModalRequest> TModalHub::Shown()
{
    return State().Shown;
}

// The queued setting and the unanswered handler survive a reset.
void TModalHub::Reset()
{
    State().Answers.clear();
    State().Shown.clear();
}

void TModalHub::SetUnansweredHandler(std::function<void(const QString&)> handler)
{
    State().Unanswered = std::move(handler);
}

void TModalHub::Record(const TModalRequest& request)
{
    State().Shown.append(request);
}

// The request is recorded before the queue is looked at, so a question that fails for want of an
// answer still appears in Shown(). The handler, if set, runs first; the exception follows unless
// the handler throws its own.
TModalAnswer TModalHub::Answer(const TModalRequest& request)
{
    Record(request);
    THubState& st = State();
    if (st.Answers.empty()) {
        const QString what =
            QStringLiteral("Unanswered %1: \"%2\"").arg(KindName(request.Kind), request.Text);
        if (st.Unanswered)
            st.Unanswered(what);
        throw EModalUnanswered(what);
    }
    TModalAnswer answer = st.Answers.front();
    // Removed before the caller acts on it, so an action that opens a further modal window gets
    // the next answer, not this one again.
    st.Answers.pop_front();
    return answer;
}

// Turns "description|patterns" pairs into Qt's form: "Text (*.txt)|*.txt;*.log|All|*.*" gives
// "Text (*.txt *.log);;All (*.*)". Patterns already in brackets at the end of a description are
// dropped, since Qt takes the bracketed part as the filter.
QString TModalHub::QtFilter(const QString& filter)
{
    if (filter.isEmpty())
        return {};
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // A last part without a partner is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        desc.remove(trailingPatterns);
        const QString patterns =
            parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(desc.trimmed(), patterns);
    }
    return out.join(QStringLiteral(";;"));
}

void TModalHub::ShowMessage(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtCustom, mbOK, QApplication::applicationDisplayName());
}

// A queued result is returned as it stands, without checking that its button was among those
// offered.
int TModalHub::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                          const QString& caption)
{
    if (Queued()) {
        TModalRequest r;
        r.Kind = TModalKind::Message;
        r.Title = caption;
        r.Text = text;
        return Answer(r).Result;
    }
    QMessageBox box;
    // Read in both directions: from the flags to Qt's buttons before the box opens, and from the
    // pressed button to the result afterwards.
    static const struct {
        TMsgDlgButtons Flag;
        QMessageBox::StandardButton Button;
        int Result;
    } map[] = {{mbYes, QMessageBox::Yes, mrYes},
               {mbNo, QMessageBox::No, mrNo},
               {mbOK, QMessageBox::Ok, mrOk},
               {mbCancel, QMessageBox::Cancel, mrCancel},
               {mbAbort, QMessageBox::Abort, mrAbort},
               {mbRetry, QMessageBox::Retry, mrRetry},
               {mbIgnore, QMessageBox::Ignore, mrIgnore}};
    QMessageBox::StandardButtons std;
    for (const auto& m : map)
        if (buttons & m.Flag)
            std |= m.Button;
    if (!std)
        std = QMessageBox::Ok;
    box.setStandardButtons(std);
    switch (type) {
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgDlgType::mtCustom:
        break;
    }
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
    box.setText(text);
    // A question asked while a window that stays on top is shown (the start's splash) would open
    // behind it, out of reach: it stays on top too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            break;
        }
    const int pressed = box.exec();
    for (const auto& m : map)
        if (pressed == m.Button)
            return m.Result;
    // Reached when the box closed with a code that no row of the map holds.
    return (buttons & mbCancel) ? mrCancel : mrOk;
}

// On the live route value is also the text first shown. It stays untouched on cancel, and an empty
// text is a valid answer.
bool TModalHub::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    if (Queued()) {
        TModalRequest r;
        r.Kind = TModalKind::Input;
        r.Title = caption;
        r.Text = prompt;
        const TModalAnswer a = Answer(r);
        if (a.Result == mrCancel)
            return false;
        value = a.Text;
        return true;
    }
    bool ok = false;
    const QString typed = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = typed;
    return ok;
}

// Cancelling and accepting the default unchanged look the same to the caller; InputQuery tells
// them apart.
QString TModalHub::InputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    QString value = defaultValue;
    if (!InputQuery(caption, prompt, value))
        return defaultValue;
    return value;
}

namespace {
// FileName changes only when true is returned. An answer without text counts as cancelled, just as
// Qt's file dialogs return an empty string then.
bool AskFile(TFileDialogOptions& options, bool saving)
{
    if (TModalHub::Queued()) {
        TModalRequest r;
        r.Kind = saving ? TModalKind::SaveFile : TModalKind::OpenFile;
        r.Title = options.Title;
        r.Text = options.Title.isEmpty() ? options.FileName : options.Title;
        const TModalAnswer a = TModalHub::Answer(r);
        if (a.Result == mrCancel || a.Text.isEmpty())
            return false;
        options.FileName = saving ? WithDefaultExt(a.Text, options.DefaultExt) : a.Text;
        return true;
    }
    QString dir = options.InitialDir;
    // Preselects the file within the initial folder: "data" and "a.txt" give "data/a.txt". An
    // absolute file name is used as it is.
    if (!options.FileName.isEmpty())
        dir = QDir(dir).filePath(options.FileName);
    const QString filter = TModalHub::QtFilter(options.Filter);
    const QString chosen = saving ? QFileDialog::getSaveFileName(nullptr, options.Title, dir, filter)
                                  : QFileDialog::getOpenFileName(nullptr, options.Title, dir, filter);
    if (chosen.isEmpty())
        return false;
    options.FileName = saving ? WithDefaultExt(chosen, options.DefaultExt) : chosen;
    return true;
}
} // namespace

bool TModalHub::OpenFileDialog(TFileDialogOptions& options)
{
    return AskFile(options, false);
}

bool TModalHub::SaveFileDialog(TFileDialogOptions& options)
{
    return AskFile(options, true);
}

// On the live route folder is also where the dialog starts; it is kept on cancel.
bool TModalHub::SelectFolder(const QString& caption, QString& folder)
{
    if (Queued()) {
        TModalRequest r;
        r.Kind = TModalKind::Folder;
        r.Title = caption;
        r.Text = caption;
        const TModalAnswer a = Answer(r);
        if (a.Result == mrCancel || a.Text.isEmpty())
            return false;
        folder = a.Text;
        return true;
    }
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, caption, folder);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

// A queued answer leaves the printer's settings as they were.
bool TModalHub::PrintDialog(QPrinter& printer)
{
    if (Queued()) {
        TModalRequest r;
        r.Kind = TModalKind::Print;
        r.Text = QStringLiteral("Print");
        return Answer(r).Result != mrCancel;
    }
    QPrintDialog dialog(&printer);
    return dialog.exec() == QDialog::Accepted;
}

int TModalHub::RunModal(TForm& form)
{
    // Handlers may free the window while it is modal, so the guard is tested before the form is
    // used again after they have run.
    QPointer<TForm> guard(&form);
    form.BeginModal();
    if (Queued()) {
        // Shown before its texts are read, so a caption set while the window is being shown
        // reaches the record.
        form.show();
        TModalRequest r;
        r.Kind = TModalKind::Form;
        r.FormName = form.objectName();
        r.Title = form.Caption();
        r.Text = form.ModalText();
        TModalAnswer a;
        try {
            a = Answer(r);
        } catch (...) {
            // Without this the window would stay visible and modal after the exception has left.
            if (guard) {
                form.EndModal();
                form.hide();
            }
            throw;
        }
        if (a.Action) {
            const int result = a.Action(form);
            // The action may already have closed the window, and a result set that way must not be
            // overwritten.
            if (guard && result != mrNone && form.IsModal())
                form.SetModalResult(result);
        } else if (!a.Button.isEmpty()) {
            if (!PressButton(form, a.Button)) {
                const QString what =
                    QStringLiteral("Modal window %1 has no button \"%2\"").arg(r.FormName, a.Button);
                if (State().Unanswered)
                    State().Unanswered(what);
                form.EndModal();
                form.hide();
                throw EModalUnanswered(what);
            }
        } else {
            // A result of mrNone does not close the window, so such an answer ends in the check
            // for a window left open.
            form.SetModalResult(a.Result);
        }
        // The window took its modal result with it. What remains is the answer's own, which is
        // mrNone for Press and Do.
        if (!guard)
            return a.Result;
        if (form.IsModal()) {
            // The answer did not close the window: a person would now be stuck in it.
            const QString what =
                QStringLiteral("Modal window %1 stayed open after its answer").arg(r.FormName);
            // Only reported, not thrown: the window is taken down and whatever modal result it
            // holds is returned.
            if (State().Unanswered)
                State().Unanswered(what);
            form.EndModal();
            form.hide();
        }
        return form.ModalResult();
    }
    // Set before showing, because Qt applies a changed modality only when a window is next shown.
    form.setWindowModality(Qt::ApplicationModal);
    form.Show();
    QEventLoop loop;
    form.FModalLoop = &loop;
    // The window may have closed itself while being shown; a loop started then would wait for an
    // end that has already passed.
    if (form.IsModal())
        loop.exec(QEventLoop::DialogExec);
    if (!guard)
        return mrCancel;
    // The loop lives on this stack frame, so the form must not keep its address past the return.
    form.FModalLoop = nullptr;
    // Otherwise a later non-modal showing would still block the application's other windows.
    form.setWindowModality(Qt::NonModal);
    return form.ModalResult();
}
