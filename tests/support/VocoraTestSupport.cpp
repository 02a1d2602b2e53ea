/*
 * Drives the editor's widgets in GUI tests. OnNextModal and its wrappers schedule work from timers
 * that fire inside a card's modal loop, so a test arms the answer before it calls exec.
 * AfterActiveCardCloses waits on the card's Closed signal instead. The verify helpers use QTest
 * macros, which return from the helper on the first failed check and skip the rest. ProgramFolder
 * and the main-form helpers give windows a private settings folder and silent file dialogs, while
 * WriteProjectFile and RecordCommand go through the editor's own serializer and recording card.
 */
#include "VocoraTestSupport.h"

#include "app/unApplication.h"
#include "ui/unLook.h"
#include "ui/unCardForm.h"
#include "app/unMainForm.h"
#include "model/unAppSettingsFile.h"
#include "ui/unUtils.h"
#include "model/unProjectSettings.h"
#include "model/unProjectSerializer.h"
#include "audio/unRecordForm.h"
#include "ui/unHintForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace VocoraTest {

std::shared_ptr<bool> OnNextModal(std::function<void(TCardForm *)> AAction, int ATimeoutMs)
{
    auto ran = std::make_shared<bool>(false);
    // Only cards whose ShowSerial is above the last serial before this call qualify. With a last
    // serial of 4, a new card numbered 5 is taken and the open card 4 is ignored.
    const quint64 after = TCardForm::LastShowSerial();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The poll reschedules itself through a shared pointer to its own function. Timers hold copies
    // of that pointer, so the function lives until it clears itself.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        TCardForm *card = TCardForm::ActiveModal();
        // The card must be visible and inside its modal loop, so the action meets it as a user
        // would, not while it is still being set up.
        if (card && card->ShowSerial() > after && card->isVisible() && card->IsModalRunning()) {
            *ran = true;
            AAction(card);
            *poll = nullptr; // ends the cycle of the poll holding itself
            return;
        }
        if (timer->elapsed() > ATimeoutMs) {
            // The running test is marked failed and the poll stops. Nothing here closes a card.
            QTest::qFail("No modal card appeared", __FILE__, __LINE__);
            *poll = nullptr;
            return;
        }
        // Polls every 10 ms. The check on *poll turns a timer that fires after the poll was
        // cleared into a no-op.
        QTimer::singleShot(10, [poll] { if (*poll) (*poll)(); });
    };
    // The first check runs from the event loop, so it happens once the caller has entered exec or
    // otherwise runs events.
    QTimer::singleShot(0, [poll] { if (*poll) (*poll)(); });
    // The flag turns true just before the action runs, so a test can tell afterwards whether a
    // card came.
    return ran;
}

void AfterActiveCardCloses(QObject *AContext, std::function<void()> AAction)
{
    TCardForm *card = TCardForm::ActiveModal();
    if (!card) {
        // With no modal card the action still goes through the event loop and never runs
        // synchronously.
        QTimer::singleShot(0, AContext, AAction);
        return;
    }
    // The connection handle is shared into the slot so the slot can disconnect itself, which
    // limits the action to the first Closed. With AContext as the receiver, the slot is dropped if
    // the context dies first.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(card, &TCardForm::Closed, AContext, [connection, AContext, AAction] {
        QObject::disconnect(*connection);
        // Queued rather than run inside the signal, so it runs after the code that emitted Closed
        // has returned.
        QTimer::singleShot(0, AContext, AAction);
    });
}

void AnswerNextModal(int AResult)
{
    OnNextModal([AResult](TCardForm *ACard) { ACard->SetModalResult(AResult); });
}

void ClickInNextModal(const QString &AButtonText)
{
    OnNextModal([AButtonText](TCardForm *ACard) {
        // Searches every button below the card and skips hidden ones. The first exact caption
        // match is clicked, so a caption with an '&' accelerator must be given with the '&'.
        for (auto *button : ACard->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == AButtonText) {
                button->click();
                return;
            }
        // A missing button only warns; the card stays open.
        qWarning("No visible button \"%s\" on the card", qPrintable(AButtonText));
    });
}

void PressKeyInNextModal(int AKey, const QString &AText)
{
    // Sent to the card's window, so the key reaches whichever control has focus there.
    OnNextModal([AKey, AText](TCardForm *ACard) { TypeKey(ACard->window(), AKey, Qt::NoModifier, AText); });
}

void TypeKey(QWidget *AWindow, int AKey, Qt::KeyboardModifiers AModifiers, const QString &AText)
{
    // Through the window handle, so that shortcut overrides and shortcuts are processed as
    // for a real key press.
    QWidget *window = AWindow->window();
    // A widget without a native window handle gets the key through QTest::keyClick instead, and
    // AText is not passed on in that case.
    if (window->windowHandle()) {
        QTest::sendKeyEvent(QTest::Press, window->windowHandle(), Qt::Key(AKey), AText, AModifiers);
        QTest::sendKeyEvent(QTest::Release, window->windowHandle(), Qt::Key(AKey), AText, AModifiers);
    } else {
        QTest::keyClick(window, Qt::Key(AKey), AModifiers);
    }
}

void VerifyHintOnScreen(THintForm *AHint, QWidget *AControl)
{
    QVERIFY(AHint->isVisible());
    QVERIFY(AHint->isWindow());
    QCOMPARE(AHint->Control(), AControl);
    QScreen *screen = AControl->screen();
    QVERIFY(screen);
    const QRect balloon = AHint->frameGeometry();
    // The available geometry excludes the desktop's panels, so a balloon under a taskbar fails as
    // well.
    QVERIFY2(screen->availableGeometry().contains(balloon),
             qPrintable(QStringLiteral("balloon %1,%2 %3x%4 leaves the screen")
                            .arg(balloon.x()).arg(balloon.y()).arg(balloon.width()).arg(balloon.height())));
    QLabel *label = AHint->HintLabel();
    // The text is measured in a 10000-px box without word wrapping, so a hint's lines must fit its
    // label as written.
    const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft, label->text());
    QVERIFY2(text.width() <= label->contentsRect().width() && text.height() <= label->contentsRect().height(),
             qPrintable(QStringLiteral("\"%1\" does not fit its balloon").arg(label->text())));
    QVERIFY(AHint->rect().contains(label->geometry()));
    const QRect control(AControl->mapToGlobal(QPoint(0, 0)), AControl->size());
    const auto &placement = AHint->Placement();
    // The balloon touches the control with no gap. It sits one pixel below the control's bottom
    // row when its arrow points up, and one pixel above its top row otherwise, since QRect's
    // bottom() is the last row inside.
    if (placement.ArrowUp)
        QCOMPARE(balloon.top(), control.bottom() + 1);
    else
        QCOMPARE(balloon.bottom(), control.top() - 1);
    // ArrowX is the arrow's offset from the balloon's left edge. One pixel of slack covers the
    // rounding of center().
    QVERIFY(qAbs(balloon.left() + placement.ArrowX - control.center().x()) <= 1);
}

void VerifyTextFits(QLabel *ALabel)
{
    QVERIFY(ALabel->isVisible());
    const QRect area = ALabel->contentsRect();
    QTextLayout layout(ALabel->text(), ALabel->font());
    QTextOption option;
    option.setWrapMode(ALabel->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    qreal height = 0;
    // Each paragraph split at '\n' is laid out on its own. Lines break at the contents width only
    // when the label wraps words.
    for (const QString &paragraph : ALabel->text().split(QLatin1Char('\n'))) {
        QTextLayout lines(paragraph, ALabel->font());
        lines.setTextOption(option);
        lines.beginLayout();
        for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
            line.setLineWidth(area.width());
            // Half a pixel of slack absorbs fractional widths. A word too long to wrap shows up
            // here as a line wider than the label.
            QVERIFY2(line.naturalTextWidth() <= area.width() + 0.5,
                     qPrintable(QStringLiteral("a line of \"%1\" runs past the label").arg(paragraph)));
            height += line.height();
        }
        lines.endLayout();
    }
    // The summed line heights must fit the contents height: three 17-px lines need 51 px.
    QVERIFY2(height <= area.height() + 0.5,
             qPrintable(QStringLiteral("%1 px of text in %2 px: lines are cut off").arg(height).arg(area.height())));
    // The label's rectangle in window coordinates must lie inside the window, so a label pushed
    // past the edge fails even if its text fits the label.
    const QRect inWindow(ALabel->mapTo(ALabel->window(), QPoint(0, 0)), ALabel->size());
    QVERIFY(ALabel->window()->rect().contains(inWindow));
}

QString ProgramFolder()
{
    // The editor keeps its settings file and untitled projects beside itself; a test gets a
    // folder of its own, so that runs never see each other's (or a developer's) files.
    static QTemporaryDir folder;
    // The folder is set again only when it differs, so a test that pointed the settings elsewhere
    // gets the private folder back on its next call. The static folder lives until the program
    // exits.
    if (TAppSettingsFile::ProgramFolder() != folder.path())
        TAppSettingsFile::SetProgramFolder(folder.path());
    return folder.path();
}

std::unique_ptr<TdRVocoraMainForm> CreateMainForm(const QStringList &AArguments, bool AKeepSettings)
{
    const QString folder = ProgramFolder();
    // Removing the settings file makes each window start from defaults. With AKeepSettings, a
    // window sees what an earlier window saved there.
    if (!AKeepSettings)
        QFile::remove(QDir(folder).filePath(QStringLiteral("settings.xml")));
    auto form = std::make_unique<TdRVocoraMainForm>(nullptr, AArguments);
    // No platform file dialog may wait for a user who is not there: they answer "cancelled"
    // unless a test gives its own.
    form->OpenFileFunc = [](const QString &) { return QString(); };
    form->SaveFileFunc = [](const QString &) { return QString(); };
    return form;
}

std::unique_ptr<TdRVocoraMainForm> ShowMainForm(const QStringList &AArguments, bool AKeepSettings)
{
    auto form = CreateMainForm(AArguments, AKeepSettings);
    form->show();
    // Without a window manager the window is not activated by showing it.
    form->activateWindow();
    // A window that never becomes active only warns, and the form is still returned.
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("The main window did not become active");
    return form;
}

std::vector<TVoiceCommand> WriteProjectFile(const QString &AFile, const QStringList &ANames)
{
    TProjectSettings settings;
    TProjectSerializer serializer(settings);
    serializer.CreateNewProject();
    std::vector<TVoiceCommand> commands;
    for (const QString &name : ANames) {
        TVoiceCommand command;
        // Indices follow the order of ANames, starting at 0.
        command.SetVIndex(int32_t(commands.size()));
        command.SetName(name);
        command.SetLength(1000);
        command.SetDescription(QStringLiteral("about ") + name);
        // The name's UTF-8 bytes repeated four times form the sound: "on" gives "onononon".
        command.SetPCMData(name.toUtf8().repeated(4));
        QByteArray pattern("\x01\x00\x00\x00\x01\x00\x00\x00", 8);
        // The name is cut or padded with '.' to four bytes and appended after the eight fixed
        // bytes: "go" gives "go..", and "hello" gives "hell".
        pattern.append(name.toUtf8().leftJustified(4, '.', true));
        command.SetVoicePattern(pattern);
        command.GetAction(3).SetActCode(acPulse);
        // The third timing value is the command's index, so no two commands have the same action.
        command.GetAction(3).SetActTime({250, 40, uint32_t(commands.size())});
        commands.push_back(std::move(command));
    }
    serializer.SerializeSettings(settings);
    TVoiceCommandList written;
    // The serializer takes owning pointers, so copies are written and the originals go back to the
    // caller.
    for (const TVoiceCommand &command : commands)
        written.push_back(std::make_unique<TVoiceCommand>(command));
    serializer.SerializeVoiceCommands(written);
    serializer.SaveToFile(AFile);
    return commands;
}

bool RecordCommand(TdRVocoraMainForm *AForm, const QString &AName, const std::function<void()> &ATrigger)
{
    bool saved = false;
    // The action runs inside the modal loop that ATrigger starts, so saved is set by the time
    // ATrigger returns.
    OnNextModal([&](TCardForm *ACard) {
        AForm->RecordForm->RecordButtonClick();
        // Each QTRY macro runs events for up to 15 s. On failure it returns from this action only,
        // not from RecordCommand.
        QTRY_VERIFY_WITH_TIMEOUT(AForm->RecordForm->IsRecorded(), 15000);
        // The card plays the word back at once; it saves once that is over.
        QTRY_COMPARE_WITH_TIMEOUT(TControlUtils::GetTag(AForm->RecordForm->PlayButton), 0, 15000);
        AForm->RecordForm->CmdNameEdit->setText(AName);
        AForm->RecordForm->SaveButtonClick();
        // A card that ended with mrOk counts as saved. In any other case the card is given
        // mrClose, so that its modal loop returns.
        saved = ACard->ModalResult() == mrOk;
        if (!saved)
            ACard->SetModalResult(mrClose);
    });
    ATrigger();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("SoundPlaybackErrorBox"))
            window->close();
    AForm->activateWindow();
    if (!QTest::qWaitForWindowActive(AForm))
        qWarning("The main window did not become active again");
    return saved;
}

void ApplyLook()
{
    // Does nothing when the application is only a QCoreApplication.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ApplyVocoraLook(*app);
}

} // namespace VocoraTest

QByteArray VocoraTest::ReadAll(const QString &AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString VocoraTest::StatusText(TdRVocoraMainForm *AForm)
{
    QString text1, text2;
    TStatusLabel::GetText(AForm->StatusLabel, text1, text2);
    // The parts are joined by one space and then trimmed, so "Saved" and "" give "Saved".
    return (text1 + QLatin1Char(' ') + text2).trimmed();
}
