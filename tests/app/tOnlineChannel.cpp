// The information channel below the window: parsing, the merge of a channel file into the store,
// the checksum that decides whether a file is processed, and the placing of the five links.

#include "app/uInfoChannel.h"
#include "platform/rtl/uExceptions.h"
#include "tOnlineFixture.h"

#include <QFileInfo>
#include <thread>

namespace {

QByteArray Message(const char* id, const char* version = "2013.001-2015.999", const char* group = "0",
                   const char* title = nullptr)
{
    return QByteArray("<MESSAGE>\nID=") + id + "\nVERSION=" + version + "\nTARGETGROUP=" + group +
           "\nTITLE=" + (title ? title : id) + "\nURL=https://example.test/" + id + "\n</MESSAGE>\n";
}

QStringList Ids(const QList<TIChnRow>& rows)
{
    QStringList ids;
    for (const TIChnRow& row : rows)
        ids << QStringLiteral("%1:%2").arg(row.Id).arg(row.State);
    return ids;
}

TEST(ChannelParse, BlocksLinesAndValues)
{
    bool complete = false;
    const QList<TIChnBlock> blocks = ParseChannelText(
        QStringLiteral("outside=1\n# note\n<message>\n  ID = 7 \n\n# skipped\nTITLE=a=b\nfree "
                       "text\n</MESSAGE>\n"),
        &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].Lines, (QStringList{"ID = 7", "TITLE=a=b", "free text"}));
    EXPECT_EQ(blocks[0].Value(QStringLiteral("id")).trimmed(), QStringLiteral("7"));
    EXPECT_EQ(blocks[0].Value(QStringLiteral("TITLE")), QStringLiteral("a=b"));
    ParseChannelText(QString::fromUtf8(Message("1") + "<MESSAGE>\nID=2\n"), &complete);
    EXPECT_FALSE(complete);
}

TEST(ChannelParse, AudienceAndColour)
{
    struct Case {
        const char* Version;
        const char* Group;
        bool Meant;
    } cases[] = {{"2014.088-2014.088", "0", true},
                 {"2013.001-2014.087", "0", false},
                 {"2014.089-2015.001", "", false},
                 {"2013.001-2015.001", "", true},
                 {"2013.001-2015.001", "3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        const QList<TIChnBlock> blocks =
            ParseChannelText(QString::fromUtf8(Message("1", c.Version, c.Group)));
        EXPECT_EQ(IsMeantForInstallation(blocks.value(0), QStringLiteral("2014.088")), c.Meant);
    }
    EXPECT_EQ(ChannelColour(QStringLiteral("0000FF")), 0x0000FFu); // red in the low byte
    EXPECT_EQ(ChannelColour(QStringLiteral(" 00ff00 ")), 0x00FF00u);
    EXPECT_EQ(ChannelColour(QStringLiteral("zz")), 0xFF0000u);
    EXPECT_EQ(ChannelColour(QString()), 0xFF0000u);
}

TEST(ChannelMerge, NewReadAndStaleMessages)
{
    // A new, B opened, C opened but gone from the file, X without identifier.
    QList<TIChnRow> store = {{"A", 1, 0, "ID=A"}, {"B", 2, 0, "ID=B"}, {"C", 2, 0, "ID=C"}, {"", 1, 0, "x"}};
    const QByteArray file = Message("B", "2001.001-2002.001") + Message("D") + Message("A") +
                            Message("E", "2015.001-2016.001") + Message("F", "2013.001-2015.999", "2");
    MergeChannel(store, ParseChannelText(QString::fromUtf8(file)), QStringLiteral("2014.088"));
    RemoveStaleRows(store);
    // B stays although the version left its range: it is still listed. E and F are for others.
    EXPECT_EQ(Ids(store), (QStringList{"A:1", "B:2", "D:1"}));
    EXPECT_EQ(store[0].Block, QStringLiteral("ID=A")); // a stored block is not replaced
}

TEST(ChannelLinks, FillFromTheBottomAndShowFiveAtMost)
{
    QList<TIChnRow> rows;
    for (int i = 0; i < 7; ++i)
        rows.append(
            {QString::number(i), i == 1 ? 2 : 1, 0,
             QStringLiteral("TITLE=T%1").arg(i) + (i == 1 ? QString() : QStringLiteral("\nCOLOR=0000FF"))});
    QList<TIChnLink> links = PlaceChannelLinks(rows);
    ASSERT_EQ(links.size(), 5);
    EXPECT_EQ(links[0].Number, 1);
    EXPECT_EQ(links[4].Number, 5);
    EXPECT_EQ(links[4].Title, QStringLiteral("T4"));
    EXPECT_EQ(links[4].Tag, 104);
    EXPECT_EQ(rows[6].DisplayKey, 106);
    EXPECT_FALSE(links[1].Bold);
    EXPECT_TRUE(links[0].Bold);
    EXPECT_EQ(links[0].Colour, 0x0000FFu);

    rows.resize(2);
    links = PlaceChannelLinks(rows);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].Number, 4);
    EXPECT_EQ(links[1].Number, 5);
    EXPECT_EQ(links[1].Colour, 0xFF0000u);
}

class ChannelProcessTest : public TOnlineTest {
protected:
    QString ChannelFile() const { return PrivateDir() + QStringLiteral("ichannel.txt"); }
    QString StoreFile() const { return PrivateDir() + QStringLiteral("ichannel.msg"); }
    QList<TIChnRow> Stored() const
    {
        QList<TIChnRow> rows;
        EXPECT_TRUE(LoadChannelStore(StoreFile(), rows));
        return rows;
    }
    TOnlineStop Stop;
};

TEST_F(ChannelProcessTest, AChangedFileIsNoticedByItsChecksumAndTheSameFileChangesNothing)
{
    WriteFile(ChannelFile(), Message("A") + Message("B"));
    TIChnResult first = RunChannelProcess(Info(), QStringLiteral("none"), Stop);
    ASSERT_TRUE(first.Processed);
    EXPECT_EQ(first.Checksum, MD5File(ChannelFile()));
    EXPECT_EQ(first.Checksum.size(), 32);
    EXPECT_EQ(first.Checksum, first.Checksum.toUpper());
    EXPECT_EQ(Ids(Stored()), (QStringList{"A:1", "B:1"}));

    // The user opened B; the same file again leaves the store as it is.
    QList<TIChnRow> rows = Stored();
    rows[1].State = 2;
    SaveChannelStore(StoreFile(), rows);
    const TIChnResult again = RunChannelProcess(Info(), first.Checksum, Stop);
    EXPECT_FALSE(again.Processed);
    EXPECT_TRUE(again.Checksum.isEmpty());
    EXPECT_EQ(Ids(Stored()), (QStringList{"A:1", "B:2"}));

    // A changed file: A goes, B keeps its state, C comes.
    WriteFile(ChannelFile(), Message("B") + Message("C"));
    const TIChnResult changed = RunChannelProcess(Info(), first.Checksum, Stop);
    ASSERT_TRUE(changed.Processed);
    EXPECT_NE(changed.Checksum, first.Checksum);
    EXPECT_EQ(Ids(Stored()), (QStringList{"B:2", "C:1"}));

    // A missing store is rebuilt even from a known file; a file that lists nothing for us empties it.
    QFile::remove(StoreFile());
    EXPECT_TRUE(RunChannelProcess(Info(), changed.Checksum, Stop).Processed);
    WriteFile(ChannelFile(), Message("Z", "2001.001-2001.999"));
    const TIChnResult empty = RunChannelProcess(Info(), changed.Checksum, Stop);
    EXPECT_TRUE(empty.Processed);
    EXPECT_TRUE(empty.StoreEmpty);
}

TEST_F(ChannelProcessTest, ATruncatedFileOrADamagedStoreChangesNothing)
{
    WriteFile(ChannelFile(), Message("A"));
    ASSERT_TRUE(RunChannelProcess(Info(), QStringLiteral("none"), Stop).Processed);
    const QByteArray before = [&] {
        QFile f(StoreFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    WriteFile(ChannelFile(), Message("B") + "<MESSAGE>\nID=C\nTITLE=cut sh");
    TIChnResult r = RunChannelProcess(Info(), QStringLiteral("none"), Stop);
    EXPECT_FALSE(r.Processed);
    EXPECT_TRUE(r.Checksum.isEmpty()); // the complete file is processed when it comes
    EXPECT_EQ(Ids(Stored()), (QStringList{"A:1"}));

    WriteFile(StoreFile(), before.left(before.size() / 2));
    WriteFile(ChannelFile(), Message("B"));
    r = RunChannelProcess(Info(), QStringLiteral("none"), Stop);
    EXPECT_FALSE(r.Processed);
    QList<TIChnRow> rows;
    EXPECT_FALSE(LoadChannelStore(StoreFile(), rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(ChannelProcessTest, TheStoreIsReplacedWholeOrNotAtAll)
{
    // A store that cannot be written raises and leaves no file behind.
    EXPECT_THROW(SaveChannelStore(PrivateDir() + QStringLiteral("missing/ichannel.msg"), {{"A", 1, 0, "x"}}),
                 EInOutError);
    EXPECT_FALSE(QFileInfo::exists(PrivateDir() + QStringLiteral("missing")));

    // Two programs on one private folder merging at once: the store is always one of their whole files.
    WriteFile(ChannelFile(), Message("A") + Message("B"));
    std::thread other([&] {
        for (int i = 0; i < 20; ++i)
            RunChannelProcess(Info(), QStringLiteral("none"), Stop);
    });
    for (int i = 0; i < 20; ++i) {
        RunChannelProcess(Info(), QStringLiteral("none"), Stop);
        QList<TIChnRow> rows;
        ASSERT_TRUE(LoadChannelStore(StoreFile(), rows));
        EXPECT_EQ(Ids(rows), (QStringList{"A:1", "B:1"}));
    }
    other.join();
}

} // namespace
