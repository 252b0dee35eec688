/*
 * Gives the windows shared behaviour: keys, focus, colours, rights, logging and questions, along
 * with the TLocalization and TData members that touch widgets. Long-lived windows are found by
 * object name among the application's top-level widgets, so renaming one silently disconnects it
 * from these routines. What to show usually comes from elsewhere (RibbonRights, PanelColors,
 * FormatLogLine) and is only applied here. The globals frmMsg, frmMain and Data may be null, and
 * the routines that use them test for that first.
 */
#include "app/fWindowRoutines.h"

#include "app/fMain.h"
#include "app/fDialog.h"
#include "app/fMsg.h"
#include "app/uData.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uParams.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "platform/ui/uTranslate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// The lowest byte is red, then green, then blue, the reverse of the usual RRGGBB order. 0x00FF8000
// gives red 0, green 128, blue 255; the top byte is ignored.
QColor DelphiColor(unsigned color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace

void InstallWindowHooks()
{
    // frmMsg is tested at each message, not at installation, so the hook can be set before the
    // message window exists.
    SetMessageWindowHook([](const QString& text) {
        if (frmMsg)
            frmMsg->ShowText(text);
        else
            TModalHub::ShowMessage(text);
    });
}

void AddWindowKey(QWidget* window, const char* name, const QKeySequence& key, std::function<void()> handler)
{
    auto* action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    // The key works wherever the focus is inside the window, but not while another window is
    // active. It also needs the addAction below: an action that belongs to no widget never fires
    // its shortcut.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, std::move(handler));
    window->addAction(action);
}

void AddHelpKey(QWidget* window, std::function<void()> help)
{
    AddWindowKey(window, "runHelp", QKeySequence(Qt::Key_F1), std::move(help));
}

// A window whose button is enabled does not end the search, so with several windows of one name a
// single disabled button is enough. A missing window or button counts as not editing.
bool IsWindowEditing(const char* windowName, const char* buttonName, bool mustBeVisible)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QLatin1String(windowName) || (mustBeVisible && !window->isVisible()))
            continue;
        if (auto* button = window->findChild<QAbstractButton*>(QLatin1String(buttonName)))
            if (!button->isEnabled())
                return true;
    }
    return false;
}

void HideOpenForms(QWidget* mainWindow)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TForm*>(w);
        // Top-level widgets include windows that have an owner; those are left out here, and the
        // ones the main window owns get their turn in the second walk.
        if (form && !form->parentWidget() && form->isVisible() &&
            form->objectName().toLower() != QLatin1String("frmmain"))
            form->Hide();
    }
    if (!mainWindow)
        return;
    static const QStringList reportMenus = {
        QStringLiteral("FRMARUANDED_KASSA"), QStringLiteral("FRMARUANDED_LADU"),
        QStringLiteral("FRMARUANDED_MYYK"), QStringLiteral("FRMARUANDED_OST"),
        QStringLiteral("FRMARUANDED_PROJEKT")};
    for (TForm* form : mainWindow->findChildren<TForm*>(Qt::FindDirectChildrenOnly)) {
        // The try is inside the loop, so one failing window does not keep the rest from being
        // hidden.
        try {
            if (form->isVisible() && !reportMenus.contains(form->objectName().toUpper()))
                form->Hide();
        } catch (const Exception&) {
            // A window that cannot hide stays; the backup does not depend on it.
        }
    }
}

void ApplyPanelColors(QObject* form)
{
    if (!form)
        return;
    const TPanelColors& colors = PanelColors();
    for (QObject* child : form->findChildren<QObject*>()) {
        // Compares the exact class name, ignoring case, so a subclass with its own meta-object is
        // not coloured.
        if (QLatin1String(child->metaObject()->className())
                .compare(QLatin1String("tgradientpanel"), Qt::CaseInsensitive) != 0)
            continue;
        if (colors.Color1 != 0)
            child->setProperty("Color", DelphiColor(colors.Color1));
        if (colors.Color2 != 0)
            child->setProperty("ColorTo", DelphiColor(colors.Color2));
    }
}

// Only the first window named frmLog gets the line, in a plain or a rich text memo; without such a
// window the line is dropped.
void LogLine(const QString& text)
{
    const QString line = FormatLogLine(text, Now());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QLatin1String("frmLog"))
            continue;
        if (auto* plain = window->findChild<QPlainTextEdit*>(QStringLiteral("mem")))
            plain->appendPlainText(line);
        else if (auto* rich = window->findChild<QTextEdit*>(QStringLiteral("mem")))
            rich->append(line);
        // Paints at once instead of waiting for the event loop, so lines appear even while a long
        // check keeps the program busy.
        window->repaint();
        return;
    }
}

bool FocusNextOnEnter(QWidget& form, const QList<QWidget*>& order, const QKeyEvent& key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // A compound field (a look-up) has the focus on one of its parts.
    QWidget* focused = form.focusWidget();
    // Stays -1 when the focus is on no field of the order. With fields A, B, C, the focus in A and
    // B disabled, at is 0, B is skipped, C gets the focus and the result is true.
    int at = -1;
    for (int i = 0; i < order.size() && at < 0; ++i)
        if (focused && (order[i] == focused || order[i]->isAncestorOf(focused)))
            at = i;
    if (at < 0)
        return false;
    // isVisibleTo asks whether the field would show once the form does, so the form itself need
    // not be on screen.
    for (int next = at + 1; next < order.size(); ++next)
        if (order[next]->isVisibleTo(&form) && order[next]->isEnabled()) {
            order[next]->setFocus();
            return true;
        }
    return false;
}

void DetachUsersGrid(TDBGrid& grid)
{
    // The handlers go before the data source, so that letting go of the data cannot call them.
    grid.OnFocusedRowChanged = nullptr;
    grid.OnDblClick = nullptr;
    grid.OnKeyDown = nullptr;
    grid.SetDataSource(nullptr);
}

void ApplyRibbonRights(TRibbon& ribbon, const std::function<QString(const QString& field)>& valueOf,
                       TRightsMoment moment, int declarationCount)
{
    for (const TRibbonRight& right : RibbonRights(moment, declarationCount)) {
        const QString value = valueOf(right.Field);
        // "X" shows the commands of the right and "-" hides them; with another value, such as an
        // empty one, they stay as they are.
        if (value != QLatin1String("X") && value != QLatin1String("-"))
            continue;
        for (const QString& name : right.Commands)
            if (TRibbonCommand* command = ribbon.FindCommand(name))
                command->SetVisible(value == QLatin1String("X"));
    }
}

void TLocalization::FilterBaseCurrencies(TDBLookupBox* box) const
{
    if (!box || !box->ListView())
        return;
    const QStringList fields = box->ListView()->ShownFields();
    if (fields.isEmpty())
        return;
    // Keeps the index within the shown fields: with two fields, index 5 becomes 1 and -1 becomes
    // 0.
    const QString listField = fields.value(qBound(0, box->ListFieldIndex, int(fields.size()) - 1));
    // Cleared before the query, so a failed or empty read leaves no old filter behind.
    box->ListFilter.clear();
    std::vector<QVariantList> rows;
    try {
        // Asks for the base currency on EuroDate and on the day before, which gives two codes when
        // the currency changes on that date.
        if (Data && Data->database && Data->database->Connected())
            rows = Data->database->ExecuteRows(
                QStringLiteral("SELECT ID, CODE FROM CURRENCIES WHERE UPPER(CODE) = ? OR UPPER(CODE) = ?"),
                {GetBaseCurrencyCode(EuroDate), GetBaseCurrencyCode(EuroDate - 1)});
    } catch (const EDatabaseError& e) {
        // Without the currencies the box keeps its whole list, disabled.
        qWarning().noquote() << "Reading the base currencies failed:" << e.Message();
        rows.clear();
    }
    if (!rows.empty()) {
        // The codes are data: each goes into the filter as a quoted value.
        QStringList codes;
        for (const auto& row : rows)
            codes << QLatin1Char('\'') +
                         row.value(1).toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
                         QLatin1Char('\'');
        // For the field CODE and the codes AAA and BBB this gives "CODE" IN ('AAA', 'BBB'). Both
        // places are filled by one arg call, so a percent sign in the field name is not taken for
        // a placeholder.
        box->ListFilter = QStringLiteral("\"%1\" IN (%2)")
                              .arg(QString(listField).replace(QLatin1Char('"'), QStringLiteral("\"\"")),
                                   codes.join(QStringLiteral(", ")));
    }
    // With fewer than two currencies there is nothing to choose between.
    box->setEnabled(rows.size() > 1);
}

// The data module's window half: these members work on windows, so they are built with them.
void TData::TranslateForm(QWidget* form, const QString& formName)
{
    ForEachTranslatable(
        form, [this, &formName](QObject* component, const QString& property, int, const QString& value) {
            QString result = TranslateText(value, formName);
            // The help buttons share their hint: once translated in the window, it is looked up again
            // in the main window's section.
            if (property == QLatin1String("hint") && !result.isEmpty() &&
                component->objectName().toLower() == QLatin1String("btnhelp"))
                result = TranslateText(result, QStringLiteral("Main"));
            return result;
        });
}

void TData::AllocateProjectSums(const QString& filter, double projectSum, double expenseSum, double amount)
{
    // The split tables belong to the main window, so without it nothing is allocated.
    if (frmMain)
        AllocateSplitSums(frmMain->tblSaveProjects, frmMain->tblSaveExpenses, filter, projectSum, expenseSum,
                          amount);
}

bool AskDropUnsavedChanges(const QString& section)
{
    const auto t = [&section](const char* text) {
        return Data ? Data->TranslateText(QLatin1String(text), section) : QLatin1String(text);
    };
    // 1 is the first button, Yes; another answer keeps the window open. Without Data the texts
    // appear untranslated.
    return ShowDialog(t("Confirmation..."), t(DropChangesText), 0, {t("Yes"), t("No")}) == 1;
}
