#include "app/uCompanyList.h"
#include "app/uData.h"
#include "app/uServerLogin.h"
#include "tests/support/tFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

const QByteArray Header = "FirmaNimi\tServer\tAndmebaas\tProtokoll\tConnectionType\tPort\tIP\r\n";

} // namespace

TEST(CompanyList, ReadsColumnsByNameInTheCountryCodePageAndCutsToWidth)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("databases.lst"));
    // Made on Windows in code page 1257: "Põld OÜ" and "Šokolaad", another column order, an unknown
    // column and a name longer than its field.
    WriteBytes(path, QByteArray("Andmebaas\tExtra\tfirmanimi\tPORT\r\n") +
                         "pold\tx\tP\xF5ld O\xDC\t12005\r\n" + "shoko\t\t\xD0okolaad\t\r\n" + "long\t\t" +
                         QByteArray(70, 'A') + "\t\r\n");
    QList<TCompanyEntry> list;
    ASSERT_EQ(ReadCompanyList(path, QStringLiteral("EE"), list), TCompanyListRead::Read);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].FirmaNimi, QStringLiteral(u"Põld OÜ"));
    EXPECT_EQ(list[0].Andmebaas, QStringLiteral("pold"));
    EXPECT_EQ(list[0].Port, QStringLiteral("12005"));
    EXPECT_TRUE(list[0].Server.isEmpty());
    EXPECT_EQ(list[1].FirmaNimi, QStringLiteral(u"Šokolaad"));
    EXPECT_EQ(list[2].FirmaNimi, QString(64, QLatin1Char('A')));

    // Written back in UTF-8 with the header line, it reads the same.
    WriteCompanyList(path, list);
    EXPECT_TRUE(ReadBytes(path).startsWith(Header));
    QList<TCompanyEntry> again;
    ASSERT_EQ(ReadCompanyList(path, QStringLiteral("EE"), again), TCompanyListRead::Read);
    EXPECT_EQ(again, list);

    // An empty file leaves the list as it was; a header alone empties it.
    WriteBytes(path, {});
    EXPECT_EQ(ReadCompanyList(path, QStringLiteral("EE"), again), TCompanyListRead::Missing);
    EXPECT_EQ(again.size(), 3);
    WriteBytes(path, "FirmaNimi\tAndmebaas\r\n");
    ASSERT_EQ(ReadCompanyList(path, QStringLiteral("EE"), again), TCompanyListRead::Read);
    EXPECT_TRUE(again.isEmpty());
}

// A list kept in UTF-8 (with its BOM) to which a line was added by hand on Windows in code page 1257:
// every line is decoded on its own, so no entry is garbled, and the list written back holds the
// same entries in UTF-8.
TEST(CompanyList, MixedEncodingsKeepEveryEntryThroughAReadAndAWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("databases.lst"));
    WriteBytes(path, "\xEF\xBB\xBF" + Header +
                         QStringLiteral(u"Müük OÜ\tlocalhost\tmuuk\t\t\t\t\r\n").toUtf8() +
                         "J\xE4rv \xD0okolaad\tlocalhost\tjarv\t\t\t\t\r\n" +
                         QStringLiteral(u"Łódź Sp\tlocalhost\tlodz\t\t\t\t\r\n").toUtf8());
    const QList<QString> names = {QStringLiteral(u"Müük OÜ"), QStringLiteral(u"Järv Šokolaad"),
                                  QStringLiteral(u"Łódź Sp")};
    QList<TCompanyEntry> list;
    ASSERT_EQ(ReadCompanyList(path, QStringLiteral("EE"), list), TCompanyListRead::Read);
    ASSERT_EQ(list.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list[i].FirmaNimi, names[i]);

    WriteCompanyList(path, list);
    const QByteArray written = ReadBytes(path);
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(written);
    EXPECT_FALSE(utf8.hasError());
    QList<TCompanyEntry> again;
    ASSERT_EQ(ReadCompanyList(path, QStringLiteral("EE"), again), TCompanyListRead::Read);
    EXPECT_EQ(again, list);
}

// What is not a list is left alone: the reader says so and leaves the list in memory as it was.
TEST(CompanyList, AFileThatIsNoListIsUnreadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("databases.lst"));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"header lost", "DEMO\tlocalhost\tdemo\t \tlocalhost\t\t127.0.0.1\r\nB\tlocalhost\tb\t\t\t\t\r\n"},
        {"no folder column", "FirmaNimi\tServer\r\nDEMO\tlocalhost\r\n"},
        {"another file", "[Section]\nkey=value\n"},
        // 0xA1 is no character of code page 1257, and the line is no UTF-8 either.
        {"undecodable line", Header + "Bad \xA1 name\tlocalhost\tbad\t\t\t\t\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        QList<TCompanyEntry> list = {NewLocalCompanyEntry(QStringLiteral("Kept"), QStringLiteral("kept"))};
        const QList<TCompanyEntry> before = list;
        EXPECT_EQ(ReadCompanyList(path, QStringLiteral("EE"), list), TCompanyListRead::Unreadable);
        EXPECT_EQ(list, before);

        // A change through the lock refuses and writes nothing.
        bool changed = false;
        EXPECT_THROW(UpdateCompanyList(path, QStringLiteral("EE"),
                                       [&](QList<TCompanyEntry>&) {
                                           changed = true;
                                           return true;
                                       }),
                     ECompanyRefused);
        EXPECT_FALSE(changed);
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
}

TEST(CompanyList, FolderNamesTheListCanHold)
{
    const struct {
        QString name;
        bool holdable;
    } cases[] = {
        {QStringLiteral("Acme Ltd_"), true},
        {QString(128, QLatin1Char('a')), true},
        {QString(129, QLatin1Char('a')), false},
        // 127 characters of two bytes each fit the file system's 255 bytes; 128 do not.
        {QString(127, QChar(0x0161)), true},
        {QString(128, QChar(0x0161)), false},
        {QStringLiteral("A\tB"), false},
        {QStringLiteral("A\rB"), false},
        {QStringLiteral("A\nB"), false},
        {QStringLiteral("A") + QChar(0x01) + QStringLiteral("B"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHoldableFolderName(c.name), c.holdable) << c.name.left(20).toStdString();
}

TEST(CompanyList, PathsAndFolderNames)
{
    QList<TCompanyEntry> list = {{}, {}, {}};
    list[0].Andmebaas = QStringLiteral("C:\\Zolbek\\data\\acme");
    list[1].Andmebaas = QStringLiteral("C:\\old\\");
    list[2].Andmebaas = QStringLiteral("plain");
    EXPECT_TRUE(ShortenFolderPaths(list));
    EXPECT_EQ(list[0].Andmebaas, QStringLiteral("acme"));
    EXPECT_EQ(list[1].Andmebaas, QString());
    EXPECT_EQ(list[2].Andmebaas, QStringLiteral("plain"));
    EXPECT_EQ(LastPathComponent(QStringLiteral("/home/u/data/Acme/")), QStringLiteral("Acme"));
    EXPECT_EQ(LastPathComponent(QStringLiteral("demo")), QStringLiteral("demo"));

    const struct {
        const char16_t* name;
        const char16_t* folder;
    } cases[] = {
        {u"Müük: Põld/Partners", u"Muuk_ Pold_Partners"},
        {u"  Acme Ltd.  ", u"Acme Ltd_"},
        {u"a\\b*c?d\"e<f>g|h;i,j", u"a_b_c_d_e_f_g_h_i_j"},
        {u"con", u"_con_"},
        {u" Lpt3 ", u"_Lpt3_"},
        {u"NUL", u"_NUL_"},
        {u"COM4", u"COM4"},
        {u"CON1", u"CON1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameToFolderName(QString::fromUtf16(c.name)), QString::fromUtf16(c.folder))
            << QString::fromUtf16(c.name).toStdString();
}

// The session of a listed company: this computer unless a server is listed; the listed port unless it
// is empty or the old default; a port that is no port number makes no connection.
// The session of a listed company: this computer unless a server is listed; the listed address,
// else the listed server's own name; the server's standard port unless another is listed (the earlier
// engine's ports mean the standard one); a port that is no port number makes no connection.
TEST(CompanySession, ListedServerAddressAndPort)
{
    struct TCase {
        const char* Server;
        const char* Ip;
        const char* Port;
        bool Valid;
        bool Remote;
        const char* Address;
        int PortNumber;
    };
    const TCase cases[] = {
        {"", "", "", true, false, "127.0.0.1", 5432},
        {"localhost", "", "12001", true, false, "127.0.0.1", 5432},
        {"dbhost", "10.0.0.5", "12005", true, true, "10.0.0.5", 5432},
        {"dbhost", "10.0.0.5", " 15000 ", true, true, "10.0.0.5", 15000},
        {"LOCALHOST", "127.0.0.1", "5433", true, true, "127.0.0.1", 5433},
        {"dbhost", "", "", true, true, "dbhost", 5432},
        {"dbhost", "", "abc", false, true, "dbhost", 0},
        {"dbhost", "", "0", false, true, "dbhost", 0},
        {"dbhost", "", "70000", false, true, "dbhost", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(c.Server), QLatin1String(c.Ip), QLatin1String(c.Port))
                         .toStdString());
        TCompanyEntry entry;
        entry.Server = QLatin1String(c.Server);
        entry.IP = QLatin1String(c.Ip);
        entry.Port = QLatin1String(c.Port);
        entry.Andmebaas = QStringLiteral("acme");
        TSessionSettings session;
        EXPECT_EQ(SessionOfEntry(entry, session), c.Valid);
        EXPECT_EQ(session.Remote, c.Remote);
        EXPECT_EQ(session.RemoteHost, *c.Server ? QLatin1String(c.Server) : QLatin1String("localhost"));
        EXPECT_EQ(session.RemoteAddress, QLatin1String(c.Address));
        EXPECT_EQ(session.RemotePort, c.PortNumber);
        EXPECT_EQ(session.RemoteDatabase, QStringLiteral("acme"));
    }
}

// A server entry keeps its server fields through the list file; the server's account is a setting
// of the installation, its password encrypted, and no password is ever in the list.
TEST(CompanySession, ServerEntriesAndTheirAccount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("databases.lst"));
    const TCompanyEntry server{QStringLiteral("Acme AS"),
                               QStringLiteral("dbhost"),
                               QStringLiteral("acme"),
                               QStringLiteral("Optimistic"),
                               QString(),
                               QStringLiteral("5433"),
                               QStringLiteral("10.0.0.5")};
    const QString password = QStringLiteral("pä55-Wörd");
    WriteServerAccount(dir.path(), QStringLiteral("10.0.0.5"), 5433, {QStringLiteral("anna"), password});
    WriteCompanyList(path, {DefaultCompanyEntry(), server});

    QList<TCompanyEntry> read;
    ASSERT_EQ(ReadCompanyList(path, QStringLiteral("EE"), read), TCompanyListRead::Read);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[1], server);
    for (const QString& file : {path, ServerAccountFile(dir.path())}) {
        const QByteArray bytes = ReadBytes(file);
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << file.toStdString();
        EXPECT_FALSE(bytes.contains(QByteArray("55-W"))) << file.toStdString();
    }

    const TServerLogin login = ServerLoginOfEntry(read[1], dir.path());
    EXPECT_EQ(login.Host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(login.Port, 5433);
    EXPECT_EQ(login.Database, QStringLiteral("acme"));
    EXPECT_EQ(login.User, QStringLiteral("anna"));
    EXPECT_EQ(login.Password, password);

    // Each server has its own account; another installation's key cannot read this one's password.
    EXPECT_EQ(ReadServerAccount(dir.path(), QStringLiteral("10.0.0.5"), 5432), TServerAccount{});
    QTemporaryDir other;
    QFile::copy(ServerAccountFile(dir.path()), ServerAccountFile(other.path()));
    EXPECT_EQ(ReadServerAccount(other.path(), QStringLiteral("10.0.0.5"), 5433),
              (TServerAccount{QStringLiteral("anna"), QString()}));
}
