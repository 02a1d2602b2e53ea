// The project's files as the user meets them in the window: Save As from its keys and its
// button, the status line naming a saved or exported file for a while, and the start screen's
// recent projects (after opening and saving, a file that has gone, an older settings file).
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "app/unMainPanels.h"
#include "export/unExportConstantsForm.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unUtils.h"
#include "views/unSettingsForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using VocoraTest::ReadAll;

using VocoraTest::StatusText;

} // namespace

class TProjectFilesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    std::unique_ptr<TdRVocoraMainForm> FForm;
    QString FExportFile;

    QString Path(const QString &AName) const { return FDir.filePath(AName); }
    QString SettingsFile() const { return QDir(VocoraTest::ProgramFolder()).filePath(QStringLiteral("settings.xml")); }
    TStartPanel *Start() const { return static_cast<TStartPanel *>(FForm->ContentPanel); }

    QStringList ShownRows() const
    {
        QStringList rows;
        for (const TRecentProjectRow *row : Start()->RecentRows())
            rows << QFileInfo(row->FileName).fileName() + (row->Missing ? QStringLiteral(" (gone)") : QString());
        return rows;
    }

    TRecentProjectRow *Row(const QString &AName) const
    {
        for (TRecentProjectRow *row : Start()->RecentRows())
            if (QFileInfo(row->FileName).fileName() == AName)
                return row;
        return nullptr;
    }

    // The status line names the file (a long name shortened in its middle, its end in view),
    // then shows the device state again by itself.
    void VerifyNote(const QString &ANote)
    {
        const QString verb = ANote.section(QLatin1Char(' '), 0, 0);
        const QString name = ANote.section(QLatin1Char(' '), 1);
        QTRY_VERIFY(StatusText(FForm.get()).startsWith(verb + QLatin1Char(' ')));
        auto *text2 = FForm->StatusLabel->findChild<QLabel *>(QStringLiteral("text2"));
        if (text2->text() != name) {
            QVERIFY2(text2->text().contains(QChar(0x2026)), qPrintable(text2->text()));
            QVERIFY(text2->text().endsWith(name.right(6)));
            QVERIFY(text2->text().startsWith(name.left(3)));
        }
        VocoraTest::VerifyTextFits(text2);
        QTRY_COMPARE_WITH_TIMEOUT(StatusText(FForm.get()), QStringLiteral("Device disconnected"),
                                  TdRVocoraMainForm::StatusNoteMs() + 5000);
    }

private slots:
    void initTestCase()
    {
        qputenv("VOCORA_STATUS_NOTE_MS", "300");
        qputenv("VOCORA_BOARD_SOCKET", Path(QStringLiteral("board.sock")).toLocal8Bit());
        VocoraTest::ApplyLook();
    }
    void cleanup()
    {
        FForm.reset();
        QFile::remove(SettingsFile());
    }

    void saveAsFromItsKeysAndItsButton()
    {
        const QString lights = Path(QStringLiteral("lights.vcp"));
        VocoraTest::WriteProjectFile(lights, {QStringLiteral("Lights on")});
        const QByteArray lightsBytes = ReadAll(lights);
        FForm = VocoraTest::ShowMainForm({lights});
        // Unchanged: Save is off, Save As is there, on the save button's corner and on top.
        QVERIFY(!FForm->SaveProjectButton->isEnabled());
        QVERIFY(FForm->SaveAsButton->isEnabled() && FForm->SaveAsButton->isVisible());
        QVERIFY(FForm->SaveProjectButton->geometry().contains(FForm->SaveAsButton->geometry().center()));
        QCOMPARE(FForm->MenuPanel->childAt(FForm->SaveAsButton->geometry().center()), FForm->SaveAsButton);
        const QString hint = QStringLiteral("Save project as\u2026 (Ctrl + Shift + S)");
        QCOMPARE(FForm->HintFor(FForm->SaveAsButton), hint);
        QCOMPARE(FForm->SaveAsButton->accessibleName(), hint);

        QString proposed;
        FForm->SaveFileFunc = [&](const QString &AFile) {
            proposed = AFile;
            return Path(QStringLiteral("lamp"));
        };
        VocoraTest::TypeKey(FForm.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QDir::cleanPath(proposed), QDir::cleanPath(Path(QStringLiteral("lights"))));
        const QString lamp = Path(QStringLiteral("lamp.vcp"));
        QVERIFY(ReadAll(lamp).contains("Lights on"));
        QCOMPARE(ReadAll(lights), lightsBytes);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("lamp.vcp"));
        VerifyNote(QStringLiteral("Saved lamp.vcp"));

        // A place that refuses the file, through the button: the message of a failed save, and
        // the project still under its name, changes and all.
        FForm->frmSettings->GetAlias(0)->setText(QStringLiteral("Porch"));
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("lamp.vcp*"));
        QFile blocker(Path(QStringLiteral("afile")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FForm->SaveFileFunc = [&](const QString &) { return QDir(blocker.fileName()).filePath(QStringLiteral("x.vcp")); };
        QString caption, message;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            auto *dialog = qobject_cast<TDialogForm *>(ACard);
            caption = dialog->LabelCaption->text();
            message = dialog->Message();
            ACard->SetModalResult(mrOk);
        });
        QTest::mouseClick(FForm->SaveAsButton, Qt::LeftButton);
        QTRY_VERIFY(!message.isEmpty());
        QCOMPARE(caption, QStringLiteral("Save project"));
        QVERIFY2(message.startsWith(QStringLiteral("\"x.vcp\" was not saved.")), qPrintable(message));
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("lamp.vcp*"));
        QVERIFY(FForm->FProjectChanged);

        // The project lives under the new name: the next start opens it.
        FForm->SaveFileFunc = [](const QString &) { return QString(); };
        VocoraTest::AnswerNextModal(mrNo);
        QVERIFY(FForm->close());
        QVERIFY(ReadAll(SettingsFile()).contains("<LastProject>" + lamp.toUtf8() + "</LastProject>"));
    }

    void exportNamesTheFileInTheStatusLine()
    {
        const QString lights = Path(QStringLiteral("lights.vcp"));
        VocoraTest::WriteProjectFile(lights, {QStringLiteral("Lights on")});
        FForm = VocoraTest::ShowMainForm({lights});
        FForm->frmExportConstants->SetSaveFileFunc(
            [&](const QString &, const QString &, const QString &) { return FExportFile; });
        // A short name whole, a long one shortened to what the line can show.
        for (const QString &name : {QStringLiteral("lights.c"),
                                   QStringLiteral("the lights of the garden, the porch and the garage.c")}) {
            FExportFile = Path(name);
            VocoraTest::OnNextModal([&](TCardForm *) { FForm->frmExportConstants->ExportBtn->click(); });
            VocoraTest::TypeKey(FForm.get(), Qt::Key_F3);
            QVERIFY(QFileInfo::exists(FExportFile));
            VerifyNote(QStringLiteral("Exported ") + name);
        }
    }

    void recentProjects()
    {
        QTemporaryDir dir;
        const auto path = [&](const char *AName) { return dir.filePath(QLatin1String(AName)); };
        // Projects without commands, so that the start screen stays in view.
        VocoraTest::WriteProjectFile(path("a.vcp"), {});
        VocoraTest::WriteProjectFile(path("b.vcp"), {});
        VocoraTest::WriteProjectFile(path("full.vcp"), {QStringLiteral("One")});

        // A settings file of the older form: read as before, the list starts with what opens.
        QFile settings(SettingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("<ProjectSettings><Position><Left>10</Left><Top>10</Top></Position><LastProject>"
                       + path("a.vcp").toUtf8() + "</LastProject></ProjectSettings>");
        settings.close();
        FForm = VocoraTest::ShowMainForm({}, true);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("a.vcp"));
        QCOMPARE(ShownRows(), QStringList{QStringLiteral("a.vcp")});
        QVERIFY(Start()->RecentPanel->isVisible());

        // Opened and saved files come first.
        FForm->OpenFileFunc = [&](const QString &) { return path("b.vcp"); };
        FForm->actOpenProject->trigger();
        FForm->SaveFileFunc = [&](const QString &) { return path("c.vcp"); };
        FForm->actSaveProjectAs->trigger();
        QCOMPARE(ShownRows(), (QStringList{"c.vcp", "b.vcp", "a.vcp"}));
        for (TRecentProjectRow *row : Start()->RecentRows())
            VocoraTest::VerifyTextFits(row->OpenButton->findChild<QLabel *>(QStringLiteral("RecentName")));

        // One click opens; unsaved changes are asked about first, and closing the question
        // keeps the project.
        FForm->frmSettings->GetAlias(0)->setText(QStringLiteral("Porch"));
        VocoraTest::AnswerNextModal(mrClose);
        QTest::mouseClick(Row(QStringLiteral("a.vcp"))->OpenButton, Qt::LeftButton);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("c.vcp*"));
        VocoraTest::AnswerNextModal(mrNo);
        QTest::mouseClick(Row(QStringLiteral("a.vcp"))->OpenButton, Qt::LeftButton);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("a.vcp"));
        QCOMPARE(ShownRows(), (QStringList{"a.vcp", "c.vcp", "b.vcp"}));

        // A file deleted meanwhile: clicked, nothing opens and the row is dimmed, with a remove
        // button that takes it off the list.
        QVERIFY(QFile::remove(path("b.vcp")));
        QTest::mouseClick(Row(QStringLiteral("b.vcp"))->OpenButton, Qt::LeftButton);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("a.vcp"));
        QCOMPARE(ShownRows(), (QStringList{"a.vcp", "c.vcp", "b.vcp (gone)"}));
        QVERIFY(!Row(QStringLiteral("b.vcp"))->OpenButton->isEnabled());
        QVERIFY(Row(QStringLiteral("b.vcp"))->RemoveButton->isVisible());
        QVERIFY(!Row(QStringLiteral("a.vcp"))->RemoveButton->isVisible());
        QTest::mouseClick(Row(QStringLiteral("b.vcp"))->RemoveButton, Qt::LeftButton);
        QTRY_COMPARE(ShownRows(), (QStringList{"a.vcp", "c.vcp"}));

        // Enter on a row opens it.
        Row(QStringLiteral("c.vcp"))->OpenButton->setFocus();
        VocoraTest::TypeKey(FForm.get(), Qt::Key_Return);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("c.vcp"));

        // A project with commands covers the start screen: its rows leave the keyboard's way.
        FForm->OpenFileFunc = [&](const QString &) { return path("full.vcp"); };
        FForm->actOpenProject->trigger();
        QVERIFY(!Start()->RecentPanel->isVisible());

        // Kept for the next start, where a file gone meanwhile shows dimmed.
        QVERIFY(FForm->close());
        QVERIFY(QFile::remove(path("a.vcp")));
        FForm.reset();
        FForm = VocoraTest::ShowMainForm({}, true);
        QCOMPARE(FForm->ProjectTitle(), QStringLiteral("full.vcp"));
        FForm->CloseCurrentProject();
        QVERIFY(Start()->RecentPanel->isVisible());
        QCOMPARE(ShownRows(), (QStringList{"full.vcp", "c.vcp", "a.vcp (gone)"}));

        // A long name is shortened in its middle, its folder still in view.
        const QString longName = QStringLiteral("the lights of the garden, the porch and the garage.vcp");
        VocoraTest::WriteProjectFile(dir.filePath(longName), {});
        FForm->OpenFileFunc = [&](const QString &) { return dir.filePath(longName); };
        FForm->actOpenProject->trigger();
        QCOMPARE(ShownRows().constFirst(), longName);
        for (const char *label : {"RecentName", "RecentFolder"}) {
            auto *shown = Start()->RecentRows().constFirst()->findChild<TElidingLabel *>(QLatin1String(label));
            QVERIFY(shown->width() > 40);
            QVERIFY(shown->fontMetrics().horizontalAdvance(shown->ShownText()) <= shown->contentsRect().width());
        }
        auto *name = Start()->RecentRows().constFirst()->findChild<TElidingLabel *>(QStringLiteral("RecentName"));
        QVERIFY(name->ShownText().endsWith(QStringLiteral(".vcp")));
    }
};

QTEST_MAIN(TProjectFilesTest)
#include "tst_projectfiles.moc"
