// Saving a project on a disk that is full, as the user meets it: a project on a small disk, the
// rest of the disk taken, a change that makes the project longer, Ctrl+S. The user is told that
// the disk is full, is not offered to write over the file, and the file stays as it was.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "views/unSettingsForm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using VocoraTest::ReadAll;

// Fills the disk under AFolder to its last byte.
bool FillDisk(const QString &AFolder)
{
    const int fd = ::open(QFile::encodeName(QDir(AFolder).filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    for (qsizetype size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.constData(), size_t(size)) == ssize_t(size)) {
        }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

} // namespace

class TFullDiskTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FMountPoint;
    bool FMounted = false;

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        const QByteArray point = QFile::encodeName(FMountPoint.path());
        if (::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            QSKIP(qPrintable(QStringLiteral("a small disk cannot be mounted here (%1); the writer's own tests cover "
                                            "the full disk with an injected failure")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        FMounted = true;
    }

    void cleanupTestCase()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FMountPoint.path()).constData(), MNT_DETACH);
    }

    void ctrlSOnAFullDiskKeepsTheProject()
    {
        const QString file = QDir(FMountPoint.path()).filePath(QStringLiteral("demo.vcp"));
        VocoraTest::WriteProjectFile(file, {QStringLiteral("Lights on")});
        const QByteArray old = ReadAll(file);
        QVERIFY(!old.isEmpty());
        QVERIFY(FillDisk(FMountPoint.path()));

        auto form = VocoraTest::ShowMainForm();
        QVERIFY(form->OpenProject(file));
        form->frmSettings->GetAlias(0)->setText(QString(200, QLatin1Char('L')));
        QVERIFY(form->FProjectChanged);
        // The window was started untitled: its first save asks where, and the user keeps the file.
        form->SaveFileFunc = [&](const QString &) { return file; };

        QStringList messages;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            messages << qobject_cast<TDialogForm *>(ACard)->Message();
            // Were it the question about writing directly, No keeps the file.
            ACard->SetModalResult(mrNo);
        });
        VocoraTest::TypeKey(form.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("\"demo.vcp\" was not saved.")), qPrintable(messages[0]));
        QVERIFY2(messages[0].contains(QStringLiteral("the disk is full")), qPrintable(messages[0]));
        QVERIFY2(!messages[0].contains(QStringLiteral("directly")), qPrintable(messages[0]));
        QCOMPARE(ReadAll(file), old);
        QCOMPARE(QDir(FMountPoint.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("demo.vcp"), QStringLiteral("filler")}));
        QVERIFY(form->FProjectChanged);

        // Room made again: the same save succeeds.
        QVERIFY(QFile::remove(QDir(FMountPoint.path()).filePath(QStringLiteral("filler"))));
        VocoraTest::TypeKey(form.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!form->FProjectChanged);
        QVERIFY(ReadAll(file).contains(QString(200, QLatin1Char('L')).toUtf8()));
    }
};

QTEST_MAIN(TFullDiskTest)
#include "tst_fulldisk.moc"
