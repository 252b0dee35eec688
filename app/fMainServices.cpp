// The main window's small services: the contact person panel, help and the maker's pages, the
// calculator key, the translator picture, the payment-in-edit test and the relocation of the data
// folders of a program installed system-wide.

#include "app/fWindowRoutines.h"
#include "app/fMain.h"

#include "app/fTranslate.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uStartup.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// A label that runs a handler when clicked; without one it is plain text.
class TClickLabel : public QLabel {
public:
    TClickLabel(QWidget* parent, const char* name) : QLabel(parent) { setObjectName(QLatin1String(name)); }
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Only a left-button release counts, and an empty handler is skipped because calling an
        // empty std::function throws.
        if (event->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
};

// Sets the click action of a label or, with an empty handler, removes it. The labels arrive as
// plain QLabel pointers, so the cast finds the clickable ones; any other label is left as it is.
void SetClick(QLabel* label, std::function<void()> handler)
{
    if (auto* clickable = dynamic_cast<TClickLabel*>(label))
        clickable->OnClick = std::move(handler);
}

// A link shows blue and underlined under a hand; plain text in the window's text colour.
void ShowAsLink(QLabel* label, bool link)
{
    QFont font = label->font();
    font.setUnderline(link);
    label->setFont(font);
    QPalette palette = label->palette();
    // The plain colour is read from the parent because the label's own palette may still hold the
    // blue of an earlier link.
    palette.setColor(QPalette::WindowText,
                     link ? QColor(Qt::blue) : label->parentWidget()->palette().color(QPalette::WindowText));
    label->setPalette(palette);
    if (link)
        label->setCursor(Qt::PointingHandCursor);
    else
        label->unsetCursor();
}

// The translator picture: a speech bubble with "Aä".
QPixmap TranslatePicture()
{
    QPixmap picture(28, 22);
    // A new pixmap starts with undefined pixels, so the corners outside the rounded bubble must be
    // cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 90, 160), 1.5));
    painter.setBrush(QColor(220, 235, 250));
    painter.drawRoundedRect(QRectF(1, 1, 26, 18), 4, 4);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(1, 1, 26, 18), Qt::AlignCenter, QStringLiteral("A\u00e4"));
    return picture;
}

} // namespace

// Builds the row of services, adds it to the layout and then registers the two keys. It must run
// before UpdateContactPanel is called from elsewhere, since that uses the panel and its labels
// without testing them.
void TfrmMain::BuildServices(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 2);
    row->addStretch(1);

    ContactPersonPanel = new QFrame(this);
    ContactPersonPanel->setObjectName(QStringLiteral("ContactPersonPanel"));
    ContactPersonPanel->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QHBoxLayout(ContactPersonPanel);
    imgCPersonThumb = new QLabel(ContactPersonPanel);
    imgCPersonThumb->setObjectName(QStringLiteral("imgCPersonThumb"));
    panel->addWidget(imgCPersonThumb);
    auto* texts = new QVBoxLayout;
    lblCPersonName = new TClickLabel(ContactPersonPanel, "lblCPersonName");
    lblCPersonPhone = new TClickLabel(ContactPersonPanel, "lblCPersonPhone");
    // Hidden and outside the layout: it stores the address that a click on the name opens.
    lblCpersonEmail = new QLabel(ContactPersonPanel);
    lblCpersonEmail->setObjectName(QStringLiteral("lblCpersonEmail"));
    lblCpersonEmail->hide();
    texts->addWidget(lblCPersonName);
    texts->addWidget(lblCPersonPhone);
    panel->addLayout(texts);
    row->addWidget(ContactPersonPanel);

    auto* translate = new TClickLabel(this, "imgTranslate");
    translate->setPixmap(TranslatePicture());
    translate->setCursor(Qt::PointingHandCursor);
    translate->OnClick = [this] { imgTranslateClick(); };
    translate->hide();
    imgTranslate = translate;
    row->addWidget(imgTranslate);
    layout->addLayout(row);
    UpdateContactPanel(QStringLiteral("UnAssign"));

    AddHelpKey(this, [this] { runHelpExecute(); });
    AddWindowKey(this, "runcalc", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), [this] { runcalcExecute(); });
}

// Brings the panel into one of three states. "UnAssign" empties and hides it,
// "UpdateAllFromSettings" reloads it from the user settings, and any other mode only refreshes the
// links from the texts the labels already hold.
void TfrmMain::UpdateContactPanel(const QString& mode)
{
    if (mode == QLatin1String("UnAssign")) {
        for (QLabel* label : {lblCPersonName, lblCPersonPhone}) {
            SetClick(label, nullptr);
            ShowAsLink(label, false);
            label->clear();
        }
        lblCpersonEmail->clear();
        imgCPersonThumb->clear();
        imgCPersonThumb->hide();
        ContactPersonPanel->hide();
        return;
    }
    ContactPersonPanel->raise();
    if (mode == QLatin1String("UpdateAllFromSettings")) {
        // Without data, or unless the setting is exactly "X", the panel is emptied. The nested
        // call returns in its first branch, so the recursion goes one level deep.
        if (!Data ||
            Data->GetUserSetting(QStringLiteral("company-cperson_show_on_main")) != QLatin1String("X")) {
            UpdateContactPanel(QStringLiteral("UnAssign"));
            return;
        }
        const QString picture =
            IncludeTrailingPathDelimiter(Data->DatabaseDirectory()) + QStringLiteral("cperson.bmp");
        QPixmap bitmap;
        // A file that exists but cannot be loaded is treated like a missing one, so the picture of
        // an earlier update does not stay.
        if (QFileInfo::exists(picture) && bitmap.load(picture)) {
            imgCPersonThumb->setPixmap(bitmap);
            imgCPersonThumb->setFixedSize(bitmap.size());
            imgCPersonThumb->show();
        } else {
            imgCPersonThumb->clear();
            imgCPersonThumb->hide();
        }
        lblCPersonName->setText(Data->GetUserSetting(QStringLiteral("company-cperson_name")));
        lblCPersonPhone->setText(Data->GetUserSetting(QStringLiteral("company-cperson_phone")));
        lblCpersonEmail->setText(Data->GetUserSetting(QStringLiteral("company-cperson_email")));
        ContactPersonPanel->show();
    }
    // "VisualUpdate", also after the settings: a label is a link when it has something to open.
    const bool mail = !lblCpersonEmail->text().isEmpty();
    const bool phone = !lblCPersonPhone->text().isEmpty();
    // The name depends on the address and not on its own text: with a phone number but no address,
    // the name is plain and the number is a link.
    ShowAsLink(lblCPersonName, mail);
    ShowAsLink(lblCPersonPhone, phone);
    // The explicit std::function type is needed because a lambda and nullptr have no common type;
    // nullptr becomes an empty handler, which replaces an earlier one.
    SetClick(lblCPersonName,
             mail ? std::function<void()>([this] { ContactLabelClick(lblCPersonName); }) : nullptr);
    SetClick(lblCPersonPhone,
             phone ? std::function<void()>([this] { ContactLabelClick(lblCPersonPhone); }) : nullptr);
}

// Reads the texts at click time, so a handler set earlier still opens the current address or
// number.
void TfrmMain::ContactLabelClick(QLabel* label)
{
    if (label == lblCPersonName)
        OpenMailLink(lblCpersonEmail->text());
    else if (label == lblCPersonPhone)
        OpenCallLink(lblCPersonPhone->text());
}

// The leading :: selects the free function; without it the method would call itself without end.
void TfrmMain::ShowHelpTopic(const QString& topic)
{
    ::ShowHelpTopic(topic);
}

void TfrmMain::runHelpExecute()
{
    ShowHelpTopic(QStringLiteral("117"));
}

void TfrmMain::runcalcExecute()
{
    // A desktop calculator brings its open window forward when started again.
    const QString calculator = FindCalculatorProgram();
    if (calculator.isEmpty()) {
        ShowInMessageWindow(TranslateMain(QStringLiteral(
            "No calculator program was found. Please install one, for example gnome-calculator or kcalc")));
        return;
    }
    StartProcess(calculator, {});
}

void TfrmMain::Saadaksimusedjaettepanekud1Click()
{
    OpenRequestSupportPage();
}

void TfrmMain::MenZolbekHomePageClick()
{
    OpenProductHomePage();
}

void TfrmMain::imgTranslateClick()
{
    TfrmTranslate::ShowTranslator(this);
}

void TfrmMain::FormShow()
{
    BringToFront();
    // The first showing has restored the stored window settings.
    if (FStartSequencePending) {
        // Cleared before restoring, so later showings only bring the window forward and a showing
        // during the restore does not start a second one.
        FStartSequencePending = false;
        FormStorage1RestorePlacement();
    }
}

void TfrmMain::RelocateDatabases()
{
    if (!(VistaMode || Windows7Mode) || !IsInProgramFiles())
        return;
    const QString relocated = RelocatedPrivateFolder(ProgramFolder, LocalAppDataFolder());
    if (relocated.isEmpty())
        return;
    // The new path is adopted whether or not anything was moved; only a true result leads to the
    // message and the shutdown.
    const bool moved = MovePrivateFolder(PrivateFolder, relocated);
    PrivateFolder = relocated;
    // Data has its own field for the path, which must follow or the two would name different
    // folders.
    if (Data)
        Data->PrivateFolder = PrivateFolder;
    if (moved) {
        ShowInMessageWindow(TranslateMain(QStringLiteral(
            "For the changes to take effect, the program will be closed now. To continue the work, please "
            "restart Zolbek")));
        StartFailed = true;
        TerminateApplication();
    }
}
