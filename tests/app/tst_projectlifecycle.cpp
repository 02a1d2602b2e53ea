// The project lifecycle on its own, its questions answered by the test: a first save asks
// for a place, a refused place keeps the project changed and asks again next time, the
// question before another project replaces this one, and a refused file that keeps the
// project open; Save As to a new name and to a place that refuses it.
#include "app/unProjectLifecycle.h"
#include "model/unProjectDocument.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct TAnswers : ILifecycleDialogs
{
    QList<TAnswer> SaveAnswers;
    QStringList Asked;
    QStringList Told;
    QString SaveFile;
    QStringList Proposed;

    TAnswer AskSave(const QString &AQuestion) override
    {
        Asked << AQuestion;
        return SaveAnswers.isEmpty() ? TAnswer::Closed : SaveAnswers.takeFirst();
    }
    bool AskWriteDirectly(const QString &) override { return false; }
    void Tell(const QString &ACaption, const QString &AMessage) override { Told << ACaption + QStringLiteral(": ") + AMessage; }
    QString ChooseSaveFile(const QString &AProposed) override
    {
        Proposed << AProposed;
        return SaveFile;
    }
};

} // namespace

class TProjectLifecycleTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

    // A changed project with one command, never saved.
    void MakeChanged(TProjectLifecycle &ALifecycle, TProjectDocument &ADocument)
    {
        ADocument.State()->SetIdentity(QStringLiteral("lights"), FDir.path());
        ALifecycle.CreateNew();
        auto command = std::make_unique<TVoiceCommand>();
        command->SetName(QStringLiteral("Lights on"));
        ADocument.Commands()->Insert(0, std::move(command));
        ADocument.State()->SetNeedsSaveDialog(true);
    }

    static QByteArray ReadAll(const QString &AFile)
    {
        QFile file(AFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A project saved as ADir/lights.vcp, then changed or not.
    void MakeSaved(TProjectLifecycle &ALifecycle, TProjectDocument &ADocument, TAnswers &AAnswers, const QString &ADir,
                   bool AChanged)
    {
        ADocument.State()->SetIdentity(QStringLiteral("lights"), ADir);
        MakeChanged(ALifecycle, ADocument);
        AAnswers.SaveFile = QDir(ADir).filePath(QStringLiteral("lights.vcp"));
        QVERIFY(ALifecycle.Save());
        if (AChanged) {
            auto command = std::make_unique<TVoiceCommand>();
            command->SetName(QStringLiteral("Fan off"));
            ADocument.Commands()->Insert(1, std::move(command));
            ADocument.State()->SetChanged(true);
        }
    }

private slots:
    void firstSaveAsksForAPlaceAndARefusedPlaceKeepsTheChanges()
    {
        TProjectDocument document;
        TAnswers answers;
        TProjectLifecycle lifecycle(&document, &answers);
        MakeChanged(lifecycle, document);
        QVERIFY(document.State()->IsChanged());

        // A place that cannot take the file (its folder is a file, which even root cannot write
        // into): told why, still changed, asked for a place again.
        const QString locked = FDir.filePath(QStringLiteral("notafolder"));
        QFile blocker(locked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        answers.SaveFile = QDir(locked).filePath(QStringLiteral("lights.vcp"));
        QVERIFY(!lifecycle.Save());
        QVERIFY(lifecycle.LastSaveFailed());
        QCOMPARE(answers.Told.size(), 1);
        QVERIFY2(answers.Told[0].startsWith(QStringLiteral("Save project: \"lights.vcp\" was not saved.")),
                 qPrintable(answers.Told[0]));
        QVERIFY(document.State()->IsChanged());
        QVERIFY(document.State()->NeedsSaveDialog());
        QVERIFY(!QFileInfo::exists(answers.SaveFile));

        // The next save asks again, proposing the name; typed without the extension it gets it.
        answers.SaveFile = FDir.filePath(QStringLiteral("lamp"));
        QVERIFY(lifecycle.Save());
        QCOMPARE(answers.Proposed.size(), 2);
        QCOMPARE(QFileInfo(answers.Proposed[1]).fileName(), QStringLiteral("lights"));
        QVERIFY(!lifecycle.LastSaveFailed());
        QVERIFY(!document.State()->IsChanged());
        QVERIFY(!document.State()->NeedsSaveDialog());
        QCOMPARE(document.State()->FileName(), FDir.filePath(QStringLiteral("lamp.vcp")));
        QVERIFY(QFileInfo::exists(FDir.filePath(QStringLiteral("lamp.vcp"))));
        // Nothing changed since: nothing to write, nothing asked.
        QVERIFY(!lifecycle.Save());
        QCOMPARE(answers.Proposed.size(), 2);
    }

    void saveAsToANewName_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed") << true;
        QTest::newRow("unchanged") << false;
    }
    void saveAsToANewName()
    {
        QFETCH(bool, changed);
        QTemporaryDir dir;
        TProjectDocument document;
        TAnswers answers;
        TProjectLifecycle lifecycle(&document, &answers);
        MakeSaved(lifecycle, document, answers, dir.path(), changed);
        const QString old = dir.filePath(QStringLiteral("lights.vcp"));
        const QByteArray oldBytes = ReadAll(old);

        QSignalSpy saved(&lifecycle, &TProjectLifecycle::Saved);
        answers.SaveFile = dir.filePath(QStringLiteral("lamp.txt"));
        QVERIFY(lifecycle.SaveAs());
        // Proposed under the current name; the typed extension gives way to ".vcp".
        QCOMPARE(answers.Proposed.last(), QDir(dir.path()).filePath(QStringLiteral("lights")));
        const QString lamp = dir.filePath(QStringLiteral("lamp.vcp"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), lamp);
        QCOMPARE(ReadAll(old), oldBytes);
        QCOMPARE(ReadAll(lamp).contains("Fan off"), changed);
        QVERIFY(ReadAll(lamp).contains("Lights on"));
        // The project lives under the new name from now on.
        const TProjectState *state = document.State();
        QCOMPARE(state->Name(), QStringLiteral("lamp"));
        QCOMPARE(state->FileName(), lamp);
        QCOMPARE(document.SaveFileName(), lamp);
        QVERIFY(!state->IsChanged());
        QVERIFY(!state->NeedsSaveDialog());
        document.State()->SetChanged(true);
        QVERIFY(lifecycle.Save());
        QCOMPARE(answers.Proposed.size(), 2);
        QCOMPARE(ReadAll(old), oldBytes);
    }

    // A place that cannot take the file (its folder is a file, which even root cannot write
    // into): the message of a failed save, and the project, its file and its flags as before.
    void aRefusedSaveAsKeepsTheProjectAsItWas_data() { saveAsToANewName_data(); }
    void aRefusedSaveAsKeepsTheProjectAsItWas()
    {
        QFETCH(bool, changed);
        QTemporaryDir dir;
        TProjectDocument document;
        TAnswers answers;
        TProjectLifecycle lifecycle(&document, &answers);
        MakeSaved(lifecycle, document, answers, dir.path(), changed);
        const TProjectState *state = document.State();
        const QString old = dir.filePath(QStringLiteral("lights.vcp"));
        const QByteArray oldBytes = ReadAll(old);
        const QString folder = state->Folder();

        const QString blocker = dir.filePath(QStringLiteral("notafolder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        answers.SaveFile = QDir(blocker).filePath(QStringLiteral("lamp.vcp"));
        QSignalSpy saved(&lifecycle, &TProjectLifecycle::Saved);
        QVERIFY(!lifecycle.SaveAs());
        QVERIFY(lifecycle.LastSaveFailed());
        QCOMPARE(answers.Told.size(), 1);
        QVERIFY2(answers.Told[0].startsWith(QStringLiteral("Save project: \"lamp.vcp\" was not saved.")),
                 qPrintable(answers.Told[0]));
        QCOMPARE(saved.size(), 0);
        QCOMPARE(state->Name(), QStringLiteral("lights"));
        QCOMPARE(state->Folder(), folder);
        QCOMPARE(state->FileName(), old);
        QCOMPARE(document.SaveFileName(), old);
        QCOMPARE(state->IsChanged(), changed);
        QVERIFY(!state->NeedsSaveDialog());
        QCOMPARE(ReadAll(old), oldBytes);

        // Cancelled: nothing asked beyond the dialog, nothing written.
        answers.SaveFile.clear();
        QVERIFY(!lifecycle.SaveAs());
        QVERIFY(!lifecycle.LastSaveFailed());
        QCOMPARE(answers.Told.size(), 1);

        // A later save goes to the old file without asking.
        document.State()->SetChanged(true);
        const int asked = answers.Proposed.size();
        QVERIFY(lifecycle.Save());
        QCOMPARE(answers.Proposed.size(), asked);
        QCOMPARE(state->FileName(), old);
    }

    void questionBeforeReplacing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cancelStops");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<bool>("saved");
        using A = ILifecycleDialogs::TAnswer;
        QTest::newRow("yes") << int(A::Yes) << true << true << true;
        QTest::newRow("no") << int(A::No) << true << true << false;
        QTest::newRow("closed, stops") << int(A::Closed) << true << false << false;
        QTest::newRow("closed, goes on") << int(A::Closed) << false << true << false;
    }
    void questionBeforeReplacing()
    {
        QFETCH(int, answer);
        QFETCH(bool, cancelStops);
        QFETCH(bool, goesOn);
        QFETCH(bool, saved);
        TProjectDocument document;
        TAnswers answers;
        TProjectLifecycle lifecycle(&document, &answers);
        MakeChanged(lifecycle, document);
        answers.SaveFile = FDir.filePath(QStringLiteral("replace-%1.vcp").arg(QTest::currentDataTag()));
        answers.SaveAnswers << ILifecycleDialogs::TAnswer(answer);
        QCOMPARE(lifecycle.AskSaveBeforeReplacing(QStringLiteral("Save previous project?"), cancelStops), goesOn);
        QCOMPARE(answers.Asked, QStringList{QStringLiteral("Save previous project?")});
        QCOMPARE(QFileInfo::exists(answers.SaveFile), saved);
        QCOMPARE(document.State()->IsChanged(), !saved);
        // An unchanged project is replaced without a question.
        if (saved) {
            QVERIFY(lifecycle.AskSaveBeforeReplacing(QStringLiteral("again?"), true));
            QCOMPARE(answers.Asked.size(), 1);
        }
    }

    void aRefusedFileKeepsTheOpenProject()
    {
        TProjectDocument document;
        TAnswers answers;
        TProjectLifecycle lifecycle(&document, &answers);
        MakeChanged(lifecycle, document);
        const QString broken = FDir.filePath(QStringLiteral("broken.vcp"));
        QFile out(broken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<Project><VoiceCommands>");
        out.close();
        QString reason;
        QVERIFY(!lifecycle.Open(broken, &reason));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(document.Commands()->Count(), 1);
        QVERIFY(document.State()->IsChanged());
        QVERIFY(document.State()->IsOpen());
        // A missing file is no project and no reason.
        reason.clear();
        QVERIFY(!lifecycle.Open(FDir.filePath(QStringLiteral("none.vcp")), &reason));
        QVERIFY(reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TProjectLifecycleTest)
#include "tst_projectlifecycle.moc"
