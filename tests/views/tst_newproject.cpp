// The new project card: field checks as the user types, Create's state, the folder and
// overwrite questions, the keyboard, browse, and what the fields keep.
#include "VocoraTestSupport.h"
#include "ui/unDialogForm.h"
#include "app/unMainForm.h"
#include "views/unNewProjectForm.h"
#include "model/unProjectState.h"
#include "ui/unUtils.h"

#include <QEnterEvent>
#include <QApplication>
#include <QCheckBox>
#include <QVariantAnimation>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// One main form lives for the whole run and the card keeps its field text between slots, so most
// slots type their own name and destination first, and several end by typing "Lights" or "/tmp" so
// that the next slot starts from valid fields.
class TNewProjectTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TdRVocoraMainForm> FForm;
    // Goes through the main form on every call, so it is usable only between initTestCase, which
    // creates FForm, and cleanupTestCase, which resets it.
    TNewProjectForm *F() const { return FForm->NewProjectForm; }

    // Replaces a field's text the way typing does.
    static void Type(QLineEdit *AEdit, const QString &AText)
    {
        // Selecting everything first makes the new text replace the old rather than add to it. For
        // an empty target, one Backspace deletes the selection, because keyClicks with an empty
        // string would send no key and would leave the old text in place.
        AEdit->selectAll();
        if (AText.isEmpty())
            QTest::keyClick(AEdit, Qt::Key_Backspace);
        else
            QTest::keyClicks(AEdit, AText);
    }
    // Reads the "vcTargetOpacity" property, which is the opacity the label's fade is heading for.
    // This lets a test check where the fade ends without waiting for it; an unset property
    // converts to 0.0.
    static qreal TargetOpacity(QLabel *ALabel) { return ALabel->property("vcTargetOpacity").toReal(); }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        // The main form is shown once here and checked to be the active window, because the
        // keyboard slots later send keys that must reach the focused widget.
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->isActiveWindow());
    }
    void cleanupTestCase() { FForm.reset(); }

    // QTest runs slots in declaration order, so this slot sees the card's defaults before any
    // other slot types into it. Only the destination's presence is checked, not its path. The
    // error texts are checked while the labels are still hidden; note that the destination list
    // leaves out the backslash.
    void startsWithUntitledInDocuments()
    {
        QCOMPARE(F()->NameEdit->text(), QStringLiteral("Untitled"));
        QVERIFY(!F()->DestinationEdit->text().isEmpty());
        QVERIFY(F()->CreateButton->isEnabled());
        QCOMPARE(F()->CreateButton->text(), QStringLiteral("&Create"));
        QCOMPARE(F()->NameEdit->placeholderText(), QStringLiteral("Project Name"));
        QCOMPARE(F()->OpenSettingsCheckBox->text(), QStringLiteral("Open settings after project creation"));
        QCOMPARE(F()->NameErrorLabel->text(), QStringLiteral("Project name can not contain <>:\"/\\|?*"));
        QCOMPARE(F()->DestinationErrorLabel->text(), QStringLiteral("Destination can not contain <>:\"/|?*"));
    }

    // Each row gives the text typed into each field and the expected verdict for each. The "empty
    // name" and "empty destination" rows show that an empty field fails its check just as a
    // forbidden character does.
    void checksAsTheUserTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("nameValid");
        QTest::addColumn<bool>("destinationValid");
        QTest::newRow("both fine") << "Lights" << "/tmp/projects" << true << true;
        QTest::newRow("question mark in name") << "Lights?" << "/tmp/projects" << false << true;
        QTest::newRow("backslash in name") << "a\\b" << "/tmp" << false << true;
        QTest::newRow("empty name") << "" << "/tmp" << false << true;
        QTest::newRow("asterisk in destination") << "Lights" << "/tmp/*" << true << false;
        QTest::newRow("colon and slashes accepted") << "Lights" << "C:/Users/me" << true << true;
        QTest::newRow("empty destination") << "Lights" << "" << true << false;
        QTest::newRow("both bad") << "a|b" << "/tmp/\"x\"" << false << false;
    }
    // For each row this checks that five things agree: each field's verdict, Create's state, each
    // border colour and each error label's fade target. For the row "both bad", "a|b" and
    // "/tmp/\"x\"" both fail, so both borders take ErrorBorderColor, both labels aim at 1.0 and
    // Create is disabled.
    void checksAsTheUserTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, destination);
        QFETCH(bool, nameValid);
        QFETCH(bool, destinationValid);
        Type(F()->NameEdit, name);
        Type(F()->DestinationEdit, destination);
        QCOMPARE(F()->IsNameValid(), nameValid);
        QCOMPARE(F()->IsDestinationValid(), destinationValid);
        // Create needs both fields valid. In the row "asterisk in destination", true && false
        // leaves it disabled.
        QCOMPARE(F()->CreateButton->isEnabled(), nameValid && destinationValid);
        QCOMPARE(TEditUtils::GetEditBorderColor(F()->NameEdit).rgba(),
                 nameValid ? TNewProjectForm::NormalBorderColor : TNewProjectForm::ErrorBorderColor);
        QCOMPARE(TEditUtils::GetEditBorderColor(F()->DestinationEdit).rgba(),
                 destinationValid ? TNewProjectForm::NormalBorderColor : TNewProjectForm::ErrorBorderColor);
        QCOMPARE(TargetOpacity(F()->NameErrorLabel), nameValid ? 0.0 : 1.0);
        QCOMPARE(TargetOpacity(F()->DestinationErrorLabel), destinationValid ? 0.0 : 1.0);
        // Mending the name alone enables Create only with a valid destination.
        Type(F()->NameEdit, QStringLiteral("Lights"));
        // With the name repaired, Create follows the destination alone. In the "asterisk in
        // destination" row it stays disabled.
        QCOMPARE(F()->CreateButton->isEnabled(), destinationValid);
        // QTRY waits until the opacity effect itself reaches 0. That shows the fade really ends,
        // not only that its target was set.
        QTRY_COMPARE(qobject_cast<QGraphicsOpacityEffect *>(F()->NameErrorLabel->graphicsEffect())->opacity(), 0.0);
        // Leaves a valid destination so the next row starts clean.
        Type(F()->DestinationEdit, QStringLiteral("/tmp"));
    }

    void browseKeepsAnEarlierError()
    {
        Type(F()->DestinationEdit, QStringLiteral("/tmp/*"));
        QVERIFY(!F()->CreateButton->isEnabled());
        // Stands in for the folder dialog; the lambda ignores the starting folder it is given.
        F()->SelectFolderFunc = [](const QString &) { return QStringLiteral("/tmp"); };
        F()->browse_button->click();
        QCOMPARE(F()->DestinationEdit->text(), QStringLiteral("/tmp"));
        QVERIFY(!F()->IsDestinationValid());
        QVERIFY(!F()->CreateButton->isEnabled());
        // A cancelled picker changes nothing.
        F()->SelectFolderFunc = [](const QString &) { return QString(); };
        F()->browse_button->click();
        QCOMPARE(F()->DestinationEdit->text(), QStringLiteral("/tmp"));
        // Typing the same "/tmp" again re-runs the check, and only then is Create enabled.
        Type(F()->DestinationEdit, QStringLiteral("/tmp"));
        QVERIFY(F()->CreateButton->isEnabled());
    }

    // The same synthetic enter and leave go first to the field and then to the browse button. The
    // loop shows that either child alone turns the shared DestinationRectangle frame to the hover
    // colour and back to normal.
    void hoverColoursTheDestinationFrame()
    {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        for (QWidget *w : {static_cast<QWidget *>(F()->DestinationEdit), static_cast<QWidget *>(F()->browse_button)}) {
            QCoreApplication::sendEvent(w, &enter);
            QCOMPARE(TEditUtils::GetEditBorderColor(F()->DestinationRectangle).rgba(), TNewProjectForm::HoverBorderColor);
            QCoreApplication::sendEvent(w, &leave);
            QCOMPARE(TEditUtils::GetEditBorderColor(F()->DestinationRectangle).rgba(), TNewProjectForm::NormalBorderColor);
        }
    }

    // Each row: whether the folder and the file exist, the answers to the questions that
    // come (in order), and the dialog's result (0: still open, then closed with Esc = 8).
    void createFlow_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("folderAfter");
        // With the folder present and no file, no question comes and Create closes the card with
        // mrYes.
        QTest::newRow("fresh folder and name") << true << false << QList<int>{} << QStringList{} << int(mrYes) << true;
        // Answering Yes to the folder question creates both levels, "projects" and "new", so
        // folderAfter is true.
        QTest::newRow("missing folder, yes") << false << false << QList<int>{mrYes}
                                             << QStringList{"Folder does not exists"} << int(mrYes) << true;
        // After No the folder is not made and the card stays open, so the test's Esc ends exec
        // with mrClose.
        QTest::newRow("missing folder, no: stays open") << false << false << QList<int>{mrNo}
                                                        << QStringList{"Folder does not exists"} << int(mrClose) << false;
        QTest::newRow("missing folder, closed: stays open") << false << false << QList<int>{mrClose}
                                                            << QStringList{"Folder does not exists"} << int(mrClose) << false;
        // Yes to the overwrite question closes with mrYes. The empty file stays in place because
        // the dialog itself writes nothing.
        QTest::newRow("existing file, yes") << true << true << QList<int>{mrYes} << QStringList{"Overwrite?"} << int(mrYes) << true;
        QTest::newRow("existing file, no: stays open") << true << true << QList<int>{mrNo} << QStringList{"Overwrite?"}
                                                       << int(mrClose) << true;
        // A cancel answer to the overwrite question is treated like No: the card stays open and
        // Esc closes it.
        QTest::newRow("existing file, cancel letter: stays open") << true << true << QList<int>{mrCancel}
                                                                  << QStringList{"Overwrite?"} << int(mrClose) << true;
    }
    // exec blocks while the card is up, so every step runs inside callbacks registered before it.
    // Each callback registers the handler for the next card before it answers the current one, so
    // that handler is ready when that card appears.
    void createFlow()
    {
        QFETCH(bool, folderExists);
        QFETCH(bool, fileExists);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, captions);
        QFETCH(int, result);
        QFETCH(bool, folderAfter);
        // The temporary folder is removed at the end of the row. The target sits two levels down,
        // so a missing folder needs its parent made too.
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("projects/new"));
        if (folderExists)
            QVERIFY(QDir().mkpath(folder));
        if (fileExists) {
            // Opening for writing creates an empty file, which is closed when this block ends.
            QFile file(folder + QStringLiteral("/Lights.vcp"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Type(F()->NameEdit, QStringLiteral("Lights"));
        Type(F()->DestinationEdit, folder);

        QStringList seen;
        bool stillOpen = false;
        QObject scope; // ends the pending timer with this row
        // Answers each question as it comes; after the last one, a card still up is left with Esc.
        std::function<void(int)> answerFrom = [&](int AIndex) {
            if (AIndex < answers.size()) {
                VocoraTest::OnNextModal([&, AIndex](TCardForm *AQuestion) {
                    seen << static_cast<TDialogForm *>(AQuestion)->LabelCaption->text();
                    answerFrom(AIndex + 1);
                    AQuestion->SetModalResult(answers[AIndex]);
                });
                return;
            }
            // Create has decided once the last question is gone (or at once without one).
            VocoraTest::AfterActiveCardCloses(&scope, [&] {
                stillOpen = F()->IsModalRunning();
                if (stillOpen)
                    VocoraTest::TypeKey(F(), Qt::Key_Escape);
            });
        };
        // The first callback gets the new project card itself. It arms the question handler before
        // clicking Create, so the first question is answered as soon as it shows.
        VocoraTest::OnNextModal([&](TCardForm *) {
            answerFrom(0);
            F()->CreateButton->click();
        });
        QCOMPARE(F()->exec(), result);
        QCOMPARE(seen, captions);
        // stillOpen is true exactly when the card was closed by the test's Esc rather than by
        // Create, that is, whenever the result is not mrYes.
        QCOMPARE(stillOpen, result != mrYes);
        QCOMPARE(QFileInfo(folder).isDir(), folderAfter);
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/Lights.vcp")), fileExists); // the dialog writes nothing
        // On success the name field keeps what was typed after the card closes.
        if (result == mrYes)
            QCOMPARE(F()->NameEdit->text(), QStringLiteral("Lights"));
    }

    void folderThatCannotBeCreatedKeepsTheDialogOpen()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below a plain file can never be made, so the attempt to create the folder must
        // fail.
        const QString folder = tmp.filePath(QStringLiteral("file/sub")); // under a plain file
        Type(F()->NameEdit, QStringLiteral("Lights"));
        Type(F()->DestinationEdit, folder);
        QStringList seen;
        // Three cards nest: the project card, the folder question answered Yes, and then an
        // "Error" card answered OK. Only after the error card is gone does the test check that the
        // project card is still running, and then close it itself.
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            VocoraTest::OnNextModal([&, ACard](TCardForm *AQuestion) {
                seen << static_cast<TDialogForm *>(AQuestion)->LabelCaption->text();
                VocoraTest::OnNextModal([&, ACard](TCardForm *AError) {
                    seen << static_cast<TDialogForm *>(AError)->LabelCaption->text();
                    // The wait is scoped to the project card. The check runs once the error card
                    // has closed and before the project card is closed by hand.
                    VocoraTest::AfterActiveCardCloses(ACard, [ACard] {
                        QVERIFY(ACard->IsModalRunning());
                        ACard->SetModalResult(mrClose);
                    });
                    AError->SetModalResult(mrOk);
                });
                AQuestion->SetModalResult(mrYes);
            });
            F()->CreateButton->click();
        });
        QCOMPARE(F()->exec(), int(mrClose));
        QCOMPARE(seen, QStringList({"Folder does not exists", "Error"}));
        // The failed creation leaves nothing behind.
        QVERIFY(!QFileInfo(folder).exists());
    }

    // A folder that exists but takes no files is refused like one that cannot be created.
    void readOnlyDestinationKeepsTheDialogOpen()
    {
        QTemporaryDir tmp;
        QString folder = tmp.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        // Owner read and execute without write. Whether this took effect is not checked; the
        // IsFolderWritable test below decides.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        if (TNewProjectForm::IsFolderWritable(folder))
            folder = QStringLiteral("/proc/1"); // root writes anywhere but here
        // Holds for either path, so the refusal below is really exercised.
        QVERIFY(!TNewProjectForm::IsFolderWritable(folder));
        Type(F()->NameEdit, QStringLiteral("Lights"));
        Type(F()->DestinationEdit, folder);
        QString caption;
        QWidget *focus = nullptr;
        // The folder exists, so no folder question comes; Create goes straight to the error card.
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            VocoraTest::OnNextModal([&, ACard](TCardForm *AError) {
                caption = static_cast<TDialogForm *>(AError)->LabelCaption->text();
                VocoraTest::AfterActiveCardCloses(ACard, [&, ACard] {
                    focus = QApplication::focusWidget();
                    ACard->SetModalResult(mrClose);
                });
                AError->SetModalResult(mrOk);
            });
            F()->CreateButton->click();
        });
        QCOMPARE(F()->exec(), int(mrClose));
        QCOMPARE(caption, QStringLiteral("Error"));
        // After the error, the keyboard is back in the destination field.
        QCOMPARE(focus, F()->DestinationEdit);
        // Gives write permission back by the folder's own path, since folder may now be /proc/1.
        QFile::setPermissions(tmp.filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Type(F()->DestinationEdit, QStringLiteral("/tmp"));
    }

    // After No to a question the keyboard is back in the field that caused it, so a typed "c"
    // lands in the field instead of asking again.
    void focusBackInTheFieldAfterNo_data()
    {
        QTest::addColumn<bool>("existingFile");
        QTest::newRow("missing folder: destination") << false;
        QTest::newRow("existing project: name") << true;
    }
    void focusBackInTheFieldAfterNo()
    {
        QFETCH(bool, existingFile);
        QTemporaryDir tmp;
        // With an existing file the folder is the temporary directory itself, which triggers the
        // overwrite question. Without one, it is a missing "new" below it, which triggers the
        // folder question.
        const QString folder = existingFile ? tmp.path() : tmp.filePath(QStringLiteral("new"));
        if (existingFile) {
            QFile file(tmp.filePath(QStringLiteral("Lights.vcp")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Type(F()->NameEdit, QStringLiteral("Lights"));
        Type(F()->DestinationEdit, folder);
        QLineEdit *expected = existingFile ? F()->NameEdit : F()->DestinationEdit;
        int questions = 0;
        QString typedInto;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            VocoraTest::OnNextModal([&, ACard](TCardForm *AQuestion) {
                ++questions;
                VocoraTest::AfterActiveCardCloses(ACard, [&, ACard] {
                    QCOMPARE(QApplication::focusWidget(), expected);
                    // Moves the cursor to the end with no selection, so the "c" is appended:
                    // "Lights" becomes "Lightsc".
                    expected->end(false);
                    // A "c" that pressed Create again would ask again, inside this very key press.
                    const quint64 before = TCardForm::LastShowSerial();
                    VocoraTest::TypeKey(ACard, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
                    // LastShowSerial counts cards shown. A difference of 0 keeps questions at 1,
                    // proving the "c" did not press Create.
                    questions += int(TCardForm::LastShowSerial() - before);
                    typedInto = expected->text();
                    ACard->SetModalResult(mrClose);
                });
                AQuestion->SetModalResult(mrNo);
            });
            F()->CreateButton->click();
        });
        QCOMPARE(F()->exec(), int(mrClose));
        QCOMPARE(questions, 1);
        QVERIFY(typedInto.endsWith(QLatin1Char('c')));
        // Restores valid fields for the slots that follow.
        Type(F()->NameEdit, QStringLiteral("Lights"));
        Type(F()->DestinationEdit, QStringLiteral("/tmp"));
    }

    // The access key of "&Create" presses the button, also from inside a field.
    void altCCreates()
    {
        QTemporaryDir tmp;
        Type(F()->NameEdit, QStringLiteral("Access"));
        Type(F()->DestinationEdit, tmp.path());
        VocoraTest::OnNextModal([this](TCardForm *) {
            // Focus sits in a field, so the test shows the access key is not swallowed as text
            // there.
            F()->NameEdit->setFocus();
            VocoraTest::TypeKey(FForm.get(), Qt::Key_C, Qt::AltModifier, QStringLiteral("c"));
        });
        QCOMPARE(F()->exec(), int(mrYes));
        QCOMPARE(F()->NameEdit->text(), QStringLiteral("Access"));
    }

    // A focused field shows the accent border; an unfocused one does not.
    void focusedFieldShowsItsBorder()
    {
        Type(F()->NameEdit, QStringLiteral("Lights"));
        Type(F()->DestinationEdit, QStringLiteral("/tmp"));
        QColor focused, unfocused;
        VocoraTest::OnNextModal([&, this](TCardForm *ACard) {
            // Waits until DialogPanel has no graphics effect, so the grab below is not altered by
            // one.
            QTRY_VERIFY(ACard->DialogPanel()->graphicsEffect() == nullptr);
            const auto borderPixel = [this](QLineEdit *AEdit) -> QColor {
                // The border colour has settled.
                if (!QTest::qWaitFor([AEdit] { return !AEdit->findChild<QVariantAnimation *>(); }, 5000))
                    return QColor();
                // Samples one pixel at x = 0, halfway down the field, where the border runs. It is
                // grabbed from the main window so that everything painted there counts.
                const QPoint at = AEdit->mapTo(FForm.get(), QPoint(0, AEdit->height() / 2));
                return FForm->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
            };
            F()->NameEdit->setFocus();
            focused = borderPixel(F()->NameEdit);
            unfocused = borderPixel(F()->DestinationEdit);
            ACard->SetModalResult(mrClose);
        });
        F()->exec();
        // The focused border must be clearly blue: blue 200 with red 100 passes, since 200 > 150
        // and 200 > 160. The unfocused one needs blue below 100.
        QVERIFY2(focused.blue() > 150 && focused.blue() > focused.red() + 60,
                 qPrintable(focused.name()));
        QVERIFY2(unfocused.blue() < 100, qPrintable(unfocused.name()));
    }

    // A leading "~" expands to the home folder. A relative path resolves against Documents and is
    // cleaned, so "Vocora Projects/../Mine" becomes Documents + "/Mine", and ProjectFileName
    // appends "/Lights.vcp".
    void homeAndRelativeDestinations()
    {
        Type(F()->DestinationEdit, QStringLiteral("~/Vocora Projects"));
        QCOMPARE(F()->ResolvedDestination(), QDir::homePath() + QStringLiteral("/Vocora Projects"));
        Type(F()->DestinationEdit, QStringLiteral("Vocora Projects/../Mine"));
        QCOMPARE(F()->ResolvedDestination(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Mine"));
        Type(F()->NameEdit, QStringLiteral("Lights"));
        QCOMPARE(F()->ProjectFileName(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Mine/Lights.vcp"));
        Type(F()->DestinationEdit, QStringLiteral("/tmp"));
    }

    void keyboard()
    {
        QTemporaryDir tmp;
        // Enter with valid fields creates.
        Type(F()->NameEdit, QStringLiteral("Keys"));
        Type(F()->DestinationEdit, tmp.path());
        // Return is typed into the card itself, and the valid fields make it create, giving mrYes.
        VocoraTest::OnNextModal([](TCardForm *ACard) { VocoraTest::TypeKey(ACard, Qt::Key_Return, Qt::NoModifier, "\r"); });
        QCOMPARE(F()->exec(), int(mrYes));
        // "C" typed outside the fields creates too; inside a field it is just a letter.
        VocoraTest::OnNextModal([this](TCardForm *ACard) {
            // The checkbox is not a field, so "c" here acts as Create.
            F()->OpenSettingsCheckBox->setFocus();
            VocoraTest::TypeKey(ACard, Qt::Key_C, Qt::NoModifier, "c");
        });
        QCOMPARE(F()->exec(), int(mrYes));
        // Enter with an invalid name does nothing (the key is handled at once, so the card is
        // still up right after it); Esc then cancels.
        bool stayed = false;
        VocoraTest::OnNextModal([&, this](TCardForm *ACard) {
            // The name comes selected: typing replaces it.
            QCOMPARE(QApplication::focusWidget(), F()->NameEdit);
            // The earlier Create left "Keys", and the reopened card shows it focused and wholly
            // selected.
            QCOMPARE(F()->NameEdit->selectedText(), QStringLiteral("Keys"));
            // Replaces the selection, giving "?c", which is an invalid name.
            QTest::keyClicks(F()->NameEdit, QStringLiteral("?c"));
            VocoraTest::TypeKey(ACard, Qt::Key_Return, Qt::NoModifier, "\r");
            // stayed needs both: the card is still modal and its result is still mrNone, so Return
            // neither closed nor answered it.
            stayed = ACard->IsModalRunning() && ACard->ModalResult() == mrNone;
            VocoraTest::TypeKey(ACard, Qt::Key_Escape);
        });
        QCOMPARE(F()->exec(), int(mrClose));
        QVERIFY(stayed);
        // The fields keep what the user typed; the project keeps its name.
        QCOMPARE(F()->NameEdit->text(), QStringLiteral("?c"));
        QVERIFY(!F()->IsNameValid());
        // The project name is still "Keys", from the successful creates above. Cancelling did not
        // copy "?c" into it.
        QCOMPARE(FForm->ProjectState->Name(), QStringLiteral("Keys"));
    }

    // Only Create hands name and folder to the project; a cancelled dialog leaves the project
    // state as it was, and a project that names itself later shows in the fields.
    void projectStateOnlyOnCreate()
    {
        QTemporaryDir tmp;
        TProjectState *state = FForm->ProjectState;
        // SetIdentity shows in the fields at once, as the next check confirms.
        state->SetIdentity(QStringLiteral("Before"), tmp.path());
        QCOMPARE(F()->NameEdit->text(), QStringLiteral("Before"));
        QSignalSpy changes(state, &TProjectState::StateChanged);
        VocoraTest::OnNextModal([this](TCardForm *ACard) {
            Type(F()->NameEdit, QStringLiteral("Typed"));
            Type(F()->DestinationEdit, QStringLiteral("/somewhere/else"));
            VocoraTest::TypeKey(ACard, Qt::Key_Escape);
        });
        QCOMPARE(F()->exec(), int(mrClose));
        // The spy sees no StateChanged at all from a cancelled card, even though the fields were
        // edited.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(state->Name(), QStringLiteral("Before"));
        QCOMPARE(state->Folder(), tmp.path());
        QCOMPARE(F()->NameEdit->text(), QStringLiteral("Typed"));

        VocoraTest::OnNextModal([&, this](TCardForm *) {
            Type(F()->NameEdit, QStringLiteral("Created"));
            Type(F()->DestinationEdit, tmp.path());
            F()->CreateButton->click();
        });
        QCOMPARE(F()->exec(), int(mrYes));
        QCOMPARE(state->Name(), QStringLiteral("Created"));
        // The state folder may use native separators, so both sides are normalised before
        // comparing: separators on one side, cleanPath on the other.
        QCOMPARE(QDir::fromNativeSeparators(state->Folder()), QDir::cleanPath(tmp.path()));
        QCOMPARE(state->FileNameFromIdentity(), QDir::toNativeSeparators(QDir(tmp.path()).filePath("Created.vcp")));

        // Splitting a file name back into an identity fills the fields: "Opened.vcp" gives the
        // name "Opened", and the destination ends in a separator.
        state->SetIdentityFromFileName(QDir(tmp.path()).filePath(QStringLiteral("Opened.vcp")));
        QCOMPARE(F()->NameEdit->text(), QStringLiteral("Opened"));
        QVERIFY(F()->DestinationEdit->text().endsWith(QDir::separator()));
    }

    void shortcutsDeadWhileShown()
    {
        QSignalSpy open(FForm->actOpenProject, &QAction::triggered);
        // OnNextModal hands back a flag the test reads after the card closes. While the card is up
        // the action list reports itself suspended and Ctrl+O must not trigger actOpenProject.
        const auto ran = VocoraTest::OnNextModal([this](TCardForm *ACard) {
            QVERIFY(FForm->VocoraActionList->IsSuspended());
            VocoraTest::TypeKey(FForm.get(), Qt::Key_O, Qt::ControlModifier);
            ACard->SetModalResult(mrClose);
        });
        VocoraTest::TypeKey(FForm.get(), Qt::Key_N, Qt::ControlModifier); // the main window's command shows it
        // Checked right after TypeKey returns, so the card ran and closed inside the Ctrl+N key
        // press.
        QVERIFY(*ran);
        QCOMPARE(open.count(), 0);
        // Closing the card lifts the suspension again.
        QVERIFY(!FForm->VocoraActionList->IsSuspended());
    }
};

QTEST_MAIN(TNewProjectTest)
#include "tst_newproject.moc"
