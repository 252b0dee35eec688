/*
 * Checks the walk that hands a form's texts to a callback and writes the returned text back. The
 * callback logs each visit and returns upper case, so the log proves the order and the changed
 * widgets prove the writing back.
 */
#include "tUiFixture.h"

#include "platform/ui/uForm.h"
#include "platform/ui/uTranslate.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TEST(TranslateWalk, VisitsTheWindowThenTaggedComponentsFromLastToFirst)
{
    TForm form(nullptr, QStringLiteral("frmSample"));
    form.SetCaption(QStringLiteral("Sample"));
    auto* label = new QLabel(QStringLiteral("Name:"), &form);
    label->setObjectName(QStringLiteral("lblName"));
    // The tag marks a component for translation. The next label gets none and must keep its text.
    SetTag(label, 1);
    auto* untagged = new QLabel(QStringLiteral("Keep"), &form);
    untagged->setObjectName(QStringLiteral("lblKeep"));
    auto* button = new QPushButton(QStringLiteral("Save"), &form);
    button->setObjectName(QStringLiteral("btnSave"));
    button->setToolTip(QStringLiteral("Saves"));
    SetTag(button, 1);
    auto* edit = new QLineEdit(QStringLiteral("Find"), &form);
    edit->setObjectName(QStringLiteral("edtFind"));
    SetTag(edit, 1);
    auto* memo = new QPlainTextEdit(QStringLiteral("One\n\nTwo"), &form);
    memo->setObjectName(QStringLiteral("memNotes"));
    SetTag(memo, 1);
    auto* combo = new QComboBox(&form);
    combo->setObjectName(QStringLiteral("cmbKind"));
    combo->addItems({QStringLiteral("Bank"), QString(), QStringLiteral("Cash")});
    SetTag(combo, 1);

    QStringList visits;
    ForEachTranslatable(&form, [&visits](QObject* c, const QString& property, int index,
                                         const QString& value) {
        // Single texts come with a negative index, which is left out of the log; lines and items
        // show theirs, as in "cmbKind.items2=Cash".
        visits << QStringLiteral("%1.%2%3=%4")
                      .arg(c->objectName(), property, index >= 0 ? QString::number(index) : QString(), value);
        return value.toUpper();
    });
    // The form comes first although it has no tag, then the components in reverse order of
    // creation, with a button's caption before its hint.
    EXPECT_EQ(visits, (QStringList{"frmSample.caption=Sample", "cmbKind.items0=Bank", "cmbKind.items2=Cash",
                                   "memNotes.lines0=One", "memNotes.lines2=Two", "edtFind.text=Find",
                                   "btnSave.caption=Save", "btnSave.hint=Saves", "lblName.caption=Name:"}));
    EXPECT_EQ(form.Caption(), QStringLiteral("SAMPLE"));
    EXPECT_EQ(label->text(), QStringLiteral("NAME:"));
    EXPECT_EQ(untagged->text(), QStringLiteral("Keep"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("SAVES"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ONE\n\nTWO"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("CASH"));
}
