/*
 * Looks up display texts in a fixed built-in table and lets a language file beside the program
 * replace them. Text fetches the built-in text first and hands it to the language lookup as the
 * fallback, so the table also serves keys the file does not set. Default reads the table alone and
 * needs no object.
 */
#include "uploader/uRuvikTexts.h"

#include "platform/os/uInstallFolders.h"
#include "platform/rtl/uPaths.h"

#include <QHash>

namespace {

// The table is built on the first call and only read afterwards. C++ guarantees that such a local
// static is initialised once even when threads race for it, and the returned reference stays valid
// until the program ends.
const QHash<QString, QString>& RuvikDefaultTexts()
{
    // QHash compares keys with regard to case, so a caller must spell them as here: "btn_yes"
    // finds nothing and comes back as "btn_yes".
    static const QHash<QString, QString> texts = {
        {QStringLiteral("CPT_MAIN"), QStringLiteral("Vrenk varukoopia üleslaadimine")},
        {QStringLiteral("BTN_HIDE_INFO"), QStringLiteral("Peida info")},
        {QStringLiteral("MNU_SHOWINFO"), QStringLiteral("Näita infot")},
        {QStringLiteral("MNU_CLOSE"), QStringLiteral("Sulge")},
        {QStringLiteral("LBL_TRAY_HINT"), QStringLiteral("Varukoopia üleslaadimine")},
        {QStringLiteral("LBL_STATUS_NOT_CONNECTED"), QStringLiteral("Ei ole ühendatud")},
        {QStringLiteral("LBL_STATUS_SUCCESS"), QStringLiteral("Üleslaadimine õnnestunult tehtud!")},
        {QStringLiteral("LBL_STATUS_TERMINATING"), QStringLiteral("Üleslaadimise katkestamine...")},
        {QStringLiteral("LBL_STATUS_TERMINATED"), QStringLiteral("Üleslaadimine katkestatud")},
        {QStringLiteral("LBL_STATUS_FILE_UPLOADING"), QStringLiteral("Faili üleslaadimine:")},
        {QStringLiteral("LBL_STATUS_WAITING_CONNECTION"), QStringLiteral("Ühenduse ootamine...")},
        {QStringLiteral("LBL_STATUS_WAITING_RESPONSE"), QStringLiteral("Serveri vastuse ootamine...")},
        {QStringLiteral("LBL_STATUS_AUTHENTING"), QStringLiteral("Autentimine...")},
        {QStringLiteral("LBL_STATUS_WAITING_AUTH_RESPONSE"),
         QStringLiteral("Autentimise vastuse ootamine...")},
        {QStringLiteral("LBL_STATUS_TERM_MORE"), QStringLiteral("(katkestamine...)")},
        {QStringLiteral("LBL_STATUS_OPENING_FILE"), QStringLiteral("Faili avamine...")},
        {QStringLiteral("CPT_CANCELDIALOG"), QStringLiteral("Varukoopia üleslaadimise katkestamine?")},
        {QStringLiteral("BTN_YES"), QStringLiteral("Jah")},
        {QStringLiteral("BTN_NO"), QStringLiteral("Ei")},
        {QStringLiteral("LBL_CANCEL1"), QStringLiteral("Hetkel toimub varukoopia üleslaadimine!")},
        {QStringLiteral("LBL_CANCEL2"), QStringLiteral("Programmi sulgemine katkestab üleslaadimise!")},
        {QStringLiteral("LBL_CANCEL3"),
         QStringLiteral("Kas olete kindel, et soovite üleslaadimise katkestada?")},
        {QStringLiteral("LBL_ERROR1"), QStringLiteral("Varukoopia üleslaadimisel esines tõrkeid")},
        {QStringLiteral("LBL_ERROR2"),
         QStringLiteral("Järgmisel Vrenk Zolbek käivitusel proovitakse üleslaadimist uuesti")},
        {QStringLiteral("BTN_SHOWMOREINFO"), QStringLiteral("Näita lisainfot")},
        // Not a key of the earlier language files: their error dialog always read this text here.
        {QStringLiteral("BTN_HIDEMOREINFO"), QStringLiteral("Peida lisainfo")},
        {QStringLiteral("BTN_CLOSE"), QStringLiteral("Sulge")},
    };
    return texts;
}

} // namespace

// The delimiter is added only where it is lacking, so "/opt/x" and "/opt/x/" lead to the same
// language file.
TRuvikTexts::TRuvikTexts(const QString& programFolder)
    : FLanguage(IncludeTrailingPathDelimiter(programFolder) + QLatin1String(UploaderTextsFileName))
{
}

QString TRuvikTexts::Default(const QString& key)
{
    // The second argument is the fallback: an unknown key shows up as its own name in the window
    // instead of as a blank.
    return RuvikDefaultTexts().value(key, key);
}

QString TRuvikTexts::Text(const QString& key) const
{
    return FLanguage.GetLanguageText(QStringLiteral("Lang"), key, Default(key));
}
