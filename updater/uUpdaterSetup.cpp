/*
 * Turns the updater's command line and the program's folder into the values the rest of the
 * updater works with, and supplies its screen texts. ParseUpdaterArguments yields the archive
 * address, which MakeUpdaterPaths combines with the folder into one set of paths. TUpdaterTexts
 * looks a text up in the language file and falls back to the table built in here. Nothing in this
 * code downloads or changes a file.
 */
#include "updater/uUpdaterSetup.h"

#include "platform/os/uInstallFolders.h"
#include "platform/rtl/uPaths.h"

#include <cstring>

TUpdaterArguments ParseUpdaterArguments(const QStringList& arguments)
{
    // Any count but two returns the untouched struct, with Valid false and both strings empty. The
    // mode word is not judged here: an unknown one still gives Valid true, with Hidden and
    // PutOnTop both false.
    TUpdaterArguments a;
    if (arguments.size() != 2)
        return a;
    a.Valid = true;
    a.Mode = arguments[0];
    a.Address = arguments[1];
    return a;
}

int GetOperatingSystem()
{
    return -1;
}

QString GetDBFDPath(const QString& programFolder)
{
    return IncludeTrailingPathDelimiter(programFolder);
}

TUpdaterPaths MakeUpdaterPaths(const QString& programFolder, const QString& address,
                               const QString& ownExecutable)
{
    TUpdaterPaths p;
    // The trailing "/" is settled first, because every name below is appended without a separator:
    // "/opt/app" becomes "/opt/app/" and then "/opt/app/updater.ini".
    p.ProgramFolder = IncludeTrailingPathDelimiter(programFolder);
    p.DataFolder = GetDBFDPath(p.ProgramFolder);
    p.PrivateFolder = InstallationPrivateFolderOf(p.ProgramFolder);
    // Taken over as given; DownloadUpdate checks it against the configured host before using it.
    p.ArchiveAddress = address;
    // Only downloaded, so it goes to the user's cache and never into the program folder.
    const QString cache = UserCacheFolder(QStringLiteral("zolbek"));
    p.TempArchive = (cache.isEmpty() ? TempFolder() : cache) + QStringLiteral("kvq_temp.zip");
    p.ProgramFile = p.ProgramFolder + QLatin1String(MainProgramName);
    p.LanguageFile = p.ProgramFolder + QLatin1String(UpdaterTextsFileName);
    // A bare file name without a folder, since InstallUpdate compares it with entry names relative
    // to the program folder.
    p.OwnExecutable = ownExecutable;
    return p;
}

namespace {

struct TUpdaterDefaultText {
    const char* Key;
    const char* Text;
};

// The texts are UTF-8 and hold letters outside ASCII, so they must be read with fromUtf8. Keys
// need to be unique, as the search takes the first match.
const TUpdaterDefaultText UpdaterDefaultTexts[] = {
    {"CPT_APPLICATIONTITLE", "Vrenk Zolbek uuendaja"},
    {"CPT_ZOLBEKVERSIONUPDATE", "Vrenk Zolbek versiooniuuendus"},
    {"LBL_CONNECTING", "Ühenduse loomine ..."},
    {"BTN_HIDEMSG", "Peida teade"},
    {"LBL_DOWNLOADINGPROGRESS", "Toimub allalaadimine, palun oodake ..."},
    {"LBL_CHECKINGFILES", "Toimub failide kontroll, palun oodake ..."},
    {"LBL_PROGRAMUPDATINGPROGRESS", "Toimub programmi uuendamine, palun oodake ..."},
    {"LBL_DOWNLOADERROR", "Uuenduse allalaadimisel esines tõrge, palun proovige mõne aja pärast uuesti"},
    {"MSG_MANUALDOWNLOADCOMPLETE", "Vrenk Zolbek uuendus on arvutisse laaditud."},
    {"MSG_AUTODOWNLOADCOMPLETE", "Vrenk Zolbekle on saabunud versiooniuuendus."},
    {"LBL_UPDATESTARTSAFTERCLOSING",
     "Peale programmi sulgemist toimub automaatselt selle paigaldus ja programmi käivitus."},
    {"LBL_UPDATEUNPACKERROR1", "Programmi uuendamine ei ole võimalik, sest mõni programmi osa on kasutuses."},
    {"LBL_UPDATEUNPACKERROR2", "Palun veenduge, et Vrenk Zolbek ei oleks mitu korda käivitatud."},
    {"LBL_UPDATEUNPACKERROR3",
     "Kontrollige, et teised kasutajad ei kasutaks programmi või siin arvutis olevaid andmebaase!"},
    {"MSG_UNZIPERROR1", "Programmi uuendamisel tekkis tõrge!"},
    {"MSG_UNZIPERROR2",
     "Võimalik, et mõned failid on hõivatud, puuduvad vajalikud õigused või on kettaruum täis!"},
    {"CPT_ZOLBEKMESSAGE", "Vrenk Zolbek teade"},
    {"BTN_CLOSEMSG", "Sulge teade"},
};

} // namespace

// The match is exact, including case, and key must not be null because strcmp reads it.
QString TUpdaterTexts::Default(const char* key)
{
    for (const TUpdaterDefaultText& t : UpdaterDefaultTexts)
        if (std::strcmp(t.Key, key) == 0)
            return QString::fromUtf8(t.Text);
    return {};
}

// The built-in text is looked up on each call and passed along as the fallback, so a missing
// language file or key still gives a readable text. For a key in neither place the fallback is
// empty.
QString TUpdaterTexts::Text(const char* key) const
{
    return FTexts.GetLanguageText(QStringLiteral("Lang"), QLatin1String(key), Default(key));
}
