// The open project as one object: its command list as an item model with typed signals, and
// the document's one read path and one write path.
#include "model/unProjectDocument.h"
#include "model/unProjectPrefetch.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TVoiceCommand> Named(const QString &AName, int32_t AIndex)
{
    auto command = std::make_unique<TVoiceCommand>();
    command->SetName(AName);
    command->SetVIndex(AIndex);
    return command;
}

QStringList Names(const TCommandList &AList)
{
    QStringList names;
    for (int i = 0; i < AList.rowCount(); ++i)
        names << AList.data(AList.index(i)).toString();
    return names;
}

} // namespace

// Insert, take, move and reset: the rows the model reports, the typed signal of each kind and
// the count; a move in either direction lands where asked; positions outside change nothing.
TEST(CommandList, StructuralChangesAreAnnouncedOnceEach)
{
    TCommandList list;
    QSignalSpy inserted(&list, &TCommandList::Inserted);
    QSignalSpy removed(&list, &TCommandList::Removed);
    QSignalSpy moved(&list, &TCommandList::Moved);
    QSignalSpy counted(&list, &TCommandList::CountChanged);
    QSignalSpy rowsMoved(&list, &QAbstractItemModel::rowsMoved);

    list.Insert(0, Named(QStringLiteral("B"), 1));
    list.Insert(0, Named(QStringLiteral("A"), 0));
    list.Insert(99, Named(QStringLiteral("C"), 2)); // clamped to the end
    list.Insert(1, nullptr);                        // nothing
    EXPECT_EQ(Names(list), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(counted.last().at(0).toInt(), 3);

    const TVoiceCommand *a = list.At(0);
    EXPECT_TRUE(list.Move(0, 2));
    EXPECT_EQ(Names(list), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(list.At(2), a); // the same command, not a copy
    EXPECT_TRUE(list.Move(2, 0));
    EXPECT_EQ(Names(list), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(rowsMoved.count(), 2);
    EXPECT_FALSE(list.Move(0, 3));
    EXPECT_FALSE(list.Move(-1, 0));

    EXPECT_EQ(list.Take(3), nullptr);
    std::unique_ptr<TVoiceCommand> b = list.Take(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), QStringLiteral("B"));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(list.IndexOf(b.get()), -1);
    EXPECT_EQ(list.IndexOf(a), 0);

    QSignalSpy reset(&list, &TCommandList::WasReset);
    list.Clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(counted.last().at(0).toInt(), 0);
}

// An edit is announced for its row only when it changes something; renumbering is one
// announcement for the whole list, not an edit of each command.
TEST(CommandList, EditsAnnounceOnlyRealChanges)
{
    TCommandList list;
    list.Insert(0, Named(QStringLiteral("A"), 5));
    list.Insert(1, Named(QStringLiteral("B"), 7));
    QSignalSpy changed(&list, &TCommandList::Changed);
    QSignalSpy indexes(&list, &TCommandList::IndexesChanged);
    QSignalSpy data(&list, &QAbstractItemModel::dataChanged);

    list.SetDescription(1, QStringLiteral("lamp"));
    list.SetDescription(1, QStringLiteral("lamp"));
    list.SetActionCode(0, 3, acPulse);
    list.SetActionCode(0, 3, acPulse);
    list.SetActionCode(0, 12, acOn); // no such pin
    TVoiceActionTime time;
    time.base = 250;
    list.SetActionTime(0, 3, time);
    list.SetRecording(1, {QStringLiteral("Bee"), QByteArray(4, '\1'), QByteArray("P"), 1200});
    list.SetDescription(5, QStringLiteral("nobody"));
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 0);
    EXPECT_EQ(data.count(), 4);
    EXPECT_EQ(Names(list), (QStringList{"A", "Bee"}));
    EXPECT_EQ(list.At(0)->GetAction(3).GetActTime().base, 250u);
    EXPECT_EQ(list.At(1)->GetLength(), 1200);

    list.Renumber();
    EXPECT_EQ(list.Indexes(), (std::vector<int32_t>{0, 1}));
    list.Renumber();
    list.SetIndexes({1, 2, 3}); // one per command, or nothing
    EXPECT_EQ(indexes.count(), 1);
    EXPECT_EQ(changed.count(), 4);
}

// Save and open go through the document alone: identity, settings and commands come back;
// a file that is refused leaves the open project as it was.
TEST(OpenDocument, SaveThenOpenAndARefusalKeepsTheProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("lights.vcp"));

    TProjectDocument saved;
    saved.CreateNew();
    saved.State()->SetIdentityFromFileName(file);
    saved.Settings()->SetWordLength(1500);
    saved.Settings()->SetPinAlias(2, QStringLiteral("Lamp"));
    auto command = Named(QStringLiteral("Lights on"), 0);
    command->SetPCMData(QByteArray(320, '\x11'));
    command->GetAction(2).SetActCode(acOn);
    saved.Commands()->Insert(0, std::move(command));
    saved.Save(file);
    EXPECT_EQ(saved.State()->FileName(), file);

    TProjectDocument opened;
    QSignalSpy reset(opened.Commands(), &TCommandList::WasReset);
    opened.Open(file);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(opened.State()->IsOpen());
    EXPECT_EQ(opened.State()->Name(), QStringLiteral("lights"));
    EXPECT_EQ(opened.State()->FileName(), file);
    EXPECT_EQ(opened.Settings()->GetWordLengthMs(), 1500);
    EXPECT_EQ(opened.Settings()->GetPinAlias(2), QStringLiteral("Lamp"));
    ASSERT_EQ(opened.Commands()->Count(), 1);
    EXPECT_TRUE(*opened.Commands()->At(0) == *saved.Commands()->At(0));

    const QString broken = dir.filePath(QStringLiteral("broken.vcp"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<Project><VoiceCommands><VoiceCommand>");
    out.close();
    EXPECT_THROW(opened.Open(broken), EProjectError);
    EXPECT_EQ(opened.State()->FileName(), file);
    EXPECT_EQ(opened.Commands()->Count(), 1);
    EXPECT_EQ(opened.Settings()->GetWordLengthMs(), 1500);
    EXPECT_EQ(reset.count(), 1);

    opened.Close();
    EXPECT_FALSE(opened.State()->IsOpen());
    EXPECT_EQ(opened.Commands()->Count(), 0);
}

namespace {

QString SaveProject(const QString &AFile, const QStringList &ANames)
{
    TProjectDocument saved;
    saved.CreateNew();
    saved.State()->SetIdentityFromFileName(AFile);
    for (int i = 0; i < ANames.size(); ++i) {
        auto command = Named(ANames[i], i);
        command->SetPCMData(QByteArray(320, char(0x21 + i)));
        saved.Commands()->Insert(i, std::move(command));
    }
    saved.Save(AFile);
    return AFile;
}

} // namespace

// A project read ahead at start is handed over only for the same file, unchanged, with the
// open project's settings still at their defaults; in every other case the document reads the
// file itself, so what it opens is always the file as it is now.
TEST(OpenDocument, ReadAheadIsUsedOnlyWhenNothingChanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = SaveProject(dir.filePath(QStringLiteral("ahead.vcp")), {"Lights on", "Fan"});
    const QString other = SaveProject(dir.filePath(QStringLiteral("other.vcp")), {"Door"});
    const auto names = [](const TProjectDocument &ADocument) { return Names(*ADocument.Commands()); };

    // Unchanged: handed over, and the same as a read of its own.
    int taken = TProjectPrefetch::TakenCount();
    TProjectPrefetch::Start(file);
    TProjectDocument opened;
    opened.Open(file);
    EXPECT_EQ(TProjectPrefetch::TakenCount(), taken + 1);
    EXPECT_EQ(names(opened), (QStringList{"Lights on", "Fan"}));
    EXPECT_EQ(opened.State()->FileName(), file);
    EXPECT_EQ(opened.Commands()->At(1)->GetPCMData(), QByteArray(320, char(0x22)));

    // Another file asked for: read afresh.
    TProjectPrefetch::Start(file);
    TProjectDocument second;
    second.Open(other);
    EXPECT_EQ(TProjectPrefetch::TakenCount(), taken + 1);
    EXPECT_EQ(names(second), QStringList{"Door"});

    // Changed after it was read: the file as it is now.
    EXPECT_FALSE(TProjectPrefetch::Reading());
    TProjectPrefetch::Start(file);
    TProjectPrefetch::WaitForRead();
    EXPECT_FALSE(TProjectPrefetch::Reading());
    SaveProject(file, {"Changed", "Since", "Then"});
    TProjectDocument third;
    third.Open(file);
    EXPECT_EQ(TProjectPrefetch::TakenCount(), taken + 1);
    EXPECT_EQ(names(third), (QStringList{"Changed", "Since", "Then"}));

    // Settings no longer the defaults the read assumed: read afresh, beneath those settings.
    TProjectPrefetch::Start(file);
    TProjectDocument fourth;
    fourth.Settings()->SetPinAlias(5, QStringLiteral("Pump"));
    fourth.Open(file);
    EXPECT_EQ(TProjectPrefetch::TakenCount(), taken + 1);
    EXPECT_EQ(names(fourth), (QStringList{"Changed", "Since", "Then"}));

    // A refused file: the document's own read says why.
    const QString broken = dir.filePath(QStringLiteral("broken.vcp"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<Project><VoiceCommands><VoiceCommand>");
    out.close();
    TProjectPrefetch::Start(broken);
    TProjectDocument fifth;
    EXPECT_THROW(fifth.Open(broken), EProjectError);
    EXPECT_EQ(TProjectPrefetch::TakenCount(), taken + 1);
    TProjectPrefetch::Finish();
}
