#pragma once
// Data-aware editors: each shows one field of a data source's current row and writes what the
// user changes back into it; the dataset's Post stores it. A text typed into an editor puts the
// dataset into edit state at the first key but reaches the field only as a whole: when the editor is
// left, or when the dataset asks for pending input before it posts (UpdatingRecord), so the field's
// change rules never see half a value. Without a data source they work as plain editors.

#include "platform/ui/uWindowLayer.h"
#include "platform/db/uDataSet.h"
#include "platform/rtl/uDateTime.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QToolButton;
class QVBoxLayout;

// The text box with a drop-down arrow at its right that the date and look-up editors share.
void BuildDropDownRow(QWidget* owner, QLineEdit*& edit, QToolButton*& button);

// The link between an editor and a field: follows the data source and the dataset it shows.
class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject* owner);
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const;
    TDataSet* DataSet() const;
    // Whether the field may be changed now (dataset open, modifiable, field writable).
    bool CanModify() const;
    // Puts the dataset into edit state when it browses; false when it cannot be edited.
    bool Edit();
    // Runs fn on the field in edit state; exceptions of the field (validation) are shown and the
    // value is not kept. Returns whether the value was written.
    bool Write(const std::function<void(TField*)>& fn);
    bool Updating() const { return FUpdating; }
    // The user started typing: puts the dataset into edit state and remembers that the editor holds
    // input its field does not have yet. False when the field cannot be changed now.
    bool BeginTyping();
    bool Typing() const { return FTyping; }
    void EndTyping() { FTyping = false; }

    std::function<void()> OnDataChange; // reload the editor from the field (drops pending input)
    std::function<void()> OnStateChange;
    std::function<void()> OnUpdateData; // write pending input into the field

private:
    // Follows the dataset the data source shows, for its UpdatingRecord notice.
    void TrackDataSet();
    void Reload();
    bool Guarded(const std::function<bool()>& change);
    QPointer<TDataSource> FDataSource;
    QPointer<TDataSet> FDataSet;
    QString FFieldName;
    bool FUpdating = false;
    bool FTyping = false;
};

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr, const QString& name = {});
    void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
    void SetDataField(const QString& field) { FLink.SetFieldName(field); }
    TFieldDataLink& DataLink() { return FLink; }
    // Makes it a number field's editor named by caption: typed text is read as every number field
    // reads it (ReadTypedNumber); blank text empties the field. Text that is no number, or may mean
    // two, is refused with a message naming the field (once for one text; through say, else the
    // modal message) and stays in the editor for the user to mend; the field keeps its value.
    // translate: the message's template as the window translates it.
    void SetNumberCaption(const QString& caption, std::function<void(const QString&)> say = {},
                          std::function<QString(const QString&)> translate = {});
    // A number field that holds only some numbers (an amount within its limit): check answers the
    // refusal, naming the field, of a number it does not hold, empty for one it holds. Such a number
    // is refused as text that is no number is.
    void SetNumberCheck(std::function<QString(double)> check) { FNumberCheck = std::move(check); }
    // The refusal of the number the editor shows; empty for a number it holds, blank text or a text
    // editor.
    QString NumberRefusal() const;

protected:
    // Left with refused text (Tab, Enter's move, a click elsewhere), the editor keeps the focus, so
    // the text typed next mends it instead of landing in the next field.
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Load();
    void Commit();
    TFieldDataLink FLink;
    QString FNumberCaption;
    std::function<void(const QString&)> FSay;
    std::function<QString(const QString&)> FTranslate;
    std::function<QString(double)> FNumberCheck;
    QString FRefusedText;      // the text last refused, told once
    QString FRefusedFieldText; // what the field held when that text was refused
};

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
public:
    explicit TDBMemo(QWidget* parent = nullptr, const QString& name = {});
    void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
    void SetDataField(const QString& field) { FLink.SetFieldName(field); }
    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    // The line break the field stores (the editor shows CR LF and LF alike as one break).
    QString LineBreak = QStringLiteral("\n");

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Load();
    void Commit();
    TFieldDataLink FLink;
    bool FLoading = false;
};

// Ticked when the field holds ValueChecked (one of several separated by ';', case ignored) or,
// for a boolean field without values set, true.
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr, const QString& name = {}, const QString& caption = {});
    void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
    void SetDataField(const QString& field) { FLink.SetFieldName(field); }
    QString ValueChecked = QStringLiteral("True");
    QString ValueUnchecked = QStringLiteral("False");
    std::function<void(TDBCheckBox*)> OnClick;

private:
    void Load();
    void Clicked(bool on);
    TFieldDataLink FLink;
    bool FLoading = false;
};

// A group of radio buttons; the field holds Values[i] (or Items[i] when Values is empty).
class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr, const QString& name = {}, const QString& caption = {});
    void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
    void SetDataField(const QString& field) { FLink.SetFieldName(field); }
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& items);
    QStringList Values() const { return FValues; }
    void SetValues(const QStringList& values);
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::function<void(TDBRadioGroup*)> OnClick;

private:
    void Load();
    void Rebuild();
    void Chosen(int index);
    TFieldDataLink FLink;
    QStringList FItems, FValues;
    QButtonGroup* FGroup;
    QVBoxLayout* FLayout;
    bool FLoading = false;
};

// A date editor: typing in the short date format, a calendar drop-down, the empty date
// (-700000) shown as an empty box.
class TDBDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget* parent = nullptr, const QString& name = {});
    ~TDBDateEdit() override;
    void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
    void SetDataField(const QString& field) { FLink.SetFieldName(field); }
    TDateTime Date() const { return FDate; }
    void SetDate(TDateTime date);
    QString Text() const;
    // Sets the typed text as the user would and validates it (on leaving the editor); invalid
    // text runs OnInvalidText (which may put a date in) or restores the last date.
    void SetText(const QString& text);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    QLineEdit* Editor() const { return FEdit; }
    std::function<void(TDBDateEdit*, const QString& text)> OnInvalidText;
    std::function<void(TDBDateEdit*)> OnChange;

private:
    void Load();
    void Commit();
    void DropDown();
    TFieldDataLink FLink;
    QLineEdit* FEdit;
    QToolButton* FButton;
    TDateTime FDate = EmptyDate;
};

// A number editor: typed text is read as every number field reads it (ReadTypedNumber); shown with
// DisplayFormat while not being edited. Text that is no number, or that may mean two numbers, is
// refused with a message naming the field (the editor's accessible name, else the field's display
// label) and the value is kept.
class TDBNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBNumberEdit(QWidget* parent = nullptr, const QString& name = {});
    void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
    void SetDataField(const QString& field) { FLink.SetFieldName(field); }
    QString DisplayFormat;
    double Value() const { return FValue; }
    bool IsEmpty() const { return FEmpty; }
    void SetValue(double value);
    void Clear();
    // Takes typed text as on leaving the editor; false (value kept, the refusal shown) when it is
    // not a number.
    bool SetTypedText(const QString& text);
    std::function<void(TDBNumberEdit*)> OnChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Load();
    void ShowValue();
    TFieldDataLink FLink;
    double FValue = 0;
    bool FEmpty = true;
};
