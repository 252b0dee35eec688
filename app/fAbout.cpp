/*
 * Builds the About window in code and opens its contact links through the desktop. The constructor
 * makes the widgets and installs the window as event filter on the version label and the three
 * link labels, and FormShow later fills in the link texts. A click then runs from eventFilter
 * through the link's click method to AboutOpen, which turns the label's text into a target and
 * opens it under the schemes given for that kind of link. Captions go through T, so the window can
 * also be built while Data is null.
 */
#include "app/fAbout.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uSmallSettings.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

QString AboutProgramVersion()
{
    // The main window's label wins when it has text; without a main window, or with an empty
    // label, the built-in version constant is used.
    if (frmMain && !frmMain->ver_label->text().isEmpty())
        return frmMain->ver_label->text();
    return QLatin1String(TData::ProgramVersion);
}

// The text shown is not opened as it stands: AboutLinkTarget turns it into a target for its kind,
// and an empty target means that nothing is opened. The scheme list goes along to OpenWithDesktop,
// and an Exception raised there ends in a message window instead of leaving the event handler.
void AboutOpen(TAboutLink kind, const QString& text, const QStringList& schemes)
{
    const QString target = AboutLinkTarget(kind, text);
    if (target.isEmpty()) {
        qWarning().noquote() << "The About window's link is not one it may open:" << text;
        return;
    }
    try {
        OpenWithDesktop(target, schemes);
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
    }
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* owner) : TForm(owner, QStringLiteral("frmAbout"))
{
    SetCaption(T(QStringLiteral("About...")));
    auto* layout = new QVBoxLayout(this);
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto* product = label("lblProduct", QStringLiteral("Vrenk Zolbek"));
    QFont big = product->font();
    // Relative to the label's own font, so that a 9 point font gives a 15 point title.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    product->setFont(big);
    layout->addWidget(product);
    layout->addWidget(label("lblTagline", T(QStringLiteral("Accounting software for successful business"))));
    lblVersion = label("lblVersion", T(QStringLiteral("version")) + QLatin1Char(' ') + AboutProgramVersion());
    // A QLabel has no double-click signal, so the window watches the label's events itself.
    lblVersion->installEventFilter(this);
    layout->addWidget(lblVersion);
    lblCompilation = label("lblCompilation", {});
    lblCompilation->hide();
    layout->addWidget(lblCompilation);
    // Only the presence of the file beside the program counts; its content is not read.
    if (QFileInfo::exists(IncludeTrailingPathDelimiter(ProgramFolder()) +
                          QStringLiteral("development.txt"))) {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        const QDateTime written = program.lastModified().toUTC();
        // Without a readable time the line stays hidden.
        if (program.exists() && written.isValid()) {
            lblCompilation->setText(
                QLatin1Char('[') + T(QStringLiteral("Compilation date")) + QLatin1Char(' ') +
                CompilationTimeText(written, QTimeZone::systemTimeZone()) + QLatin1Char(']'));
            lblCompilation->show();
        }
    }

    auto* contacts = new QGridLayout;
    // Adds one caption and link pair as a grid row. The link starts out empty, because its text
    // comes from FormShow, and it is returned so that the caller can keep it in the member that
    // eventFilter compares with.
    const auto contact = [&](int row, const char* captionName, const char* caption, const char* name) {
        contacts->addWidget(label(captionName, T(QLatin1String(caption))), row, 0);
        QLabel* link = label(name, {});
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
        contacts->addWidget(link, row, 1);
        return link;
    };
    lblEmail = contact(0, "lblEmailCaption", "E-mail:", "lblEmail");
    lblWeb = contact(1, "lblWebCaption", "Web:", "lblWeb");
    lblPhone = contact(2, "lblPhoneCaption", "Customer Support Phone:", "lblPhone");
    contacts->setHorizontalSpacing(8);
    layout->addLayout(contacts);
    layout->addWidget(label("lblRights", T(QStringLiteral("Copyright (C) Vrenk. All rights reserved."))));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(T(QStringLiteral("Close")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    AddWindowKey(this, "actClose", QKeySequence(Qt::Key_Escape), [this] { btnCloseClick(); });
}

TfrmAbout::~TfrmAbout() = default;

QString TfrmAbout::T(const QString& text) const
{
    // Without Data the text comes back untranslated.
    return Data ? Data->TranslateText(text, QStringLiteral("About")) : text;
}

void TfrmAbout::FormShow()
{
    // The click methods read these labels back, so what is set here is also what a click tries to
    // open.
    lblEmail->setText(SystemText(QStringLiteral("LBL_CONTACT_EMAIL")));
    lblWeb->setText(SystemText(QStringLiteral("LBL_CONTACT_HOMEPAGE")));
    lblPhone->setText(SystemText(QStringLiteral("LBL_CONTACT_PHONE")));
}

// A link reacts when the mouse button is released, and that event still goes on to the base class.
// The double-click on the version label is consumed here.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblWeb)
            lblWebClick();
        else if (watched == lblEmail)
            lblEmailClick();
        else if (watched == lblPhone)
            lblPhoneClick();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == lblVersion) {
        lblVersionDblClick();
        return true;
    }
    return TForm::eventFilter(watched, event);
}

void TfrmAbout::lblWebClick()
{
    AboutOpen(TAboutLink::WebSite, lblWeb->text(), {QStringLiteral("http"), QStringLiteral("https")});
}

void TfrmAbout::lblEmailClick()
{
    AboutOpen(TAboutLink::Email, lblEmail->text(), {QStringLiteral("mailto")});
}

void TfrmAbout::lblPhoneClick()
{
    AboutOpen(TAboutLink::Phone, lblPhone->text(), {QStringLiteral("callto")});
}

void TfrmAbout::lblVersionDblClick()
{
    if (FDetailsShown)
        return;
    // Nothing here resets the flag, so the details stay for the life of the window object, also
    // when it is shown again.
    FDetailsShown = true;
    // Without Localization both values stay empty and only their captions are shown.
    const QString languageFile = Localization ? Localization->LanguageFile : QString();
    const QString country = Localization ? Localization->CountryCode() : QString();
    lblVersion->setText(AboutProgramVersion() + QStringLiteral("  Lang=") + languageFile +
                        QStringLiteral("  Locale=") + country);
}

void TfrmAbout::btnCloseClick()
{
    Close();
}
