// The main window as the user meets it: size and title, the command map, hints, help,
// about, shortcuts while a card is up, closing.
#include "VocoraTestSupport.h"
#include "app/unAboutForm.h"
#include "device/unBrikWaitForm.h"
#include "export/unExportConstantsForm.h"
#include "ui/unActionList.h"
#include "ui/unArt.h"
#include "ui/unDialogForm.h"
#include "ui/unHelp.h"
#include "ui/unHintForm.h"
#include "app/unMainForm.h"
#include "ui/unLook.h"
#include <QImage>
#include <QRegularExpression>
#include "audio/unRecordForm.h"
#include "ui/unWinFolderSelectUtils.h"
#include "app/unMainLayout.h"
#include "app/unMainPanels.h"
#include "views/unNewProjectForm.h"
#include "views/unProjectViewForm.h"
#include "views/unActionListItem.h"
#include "views/unPulseParametersForm.h"
#include "views/unVoiceCommandForm.h"

#include <QEnterEvent>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QAccessible>
#include <QTextBrowser>
#include <QToolButton>
#include <QToolTip>

class TMainFormTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TdRVocoraMainForm> FForm;

    void ShowForm()
    {
        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->isActiveWindow());
    }

private slots:
    void initTestCase() { VocoraTest::ApplyLook(); }
    void init() { ShowForm(); }
    void cleanup() { FForm.reset(); }

    void windowShape()
    {
        QCOMPARE(FForm->size(), QSize(404, 720));
        QCOMPARE(FForm->minimumSize(), QSize(404, 720));
        QCOMPARE(FForm->maximumSize(), QSize(404, 720));
        QVERIFY(FForm->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(FForm->TitleLabel->text(), QStringLiteral("Vocora 1.1.0"));
        QCOMPARE(dRVocoraMainForm, FForm.get());
        // Showing again does not append the version twice.
        FForm->hide();
        FForm->show();
        QCOMPARE(FForm->TitleLabel->text(), QStringLiteral("Vocora 1.1.0"));
        QCOMPARE(FForm->TitlePanel->geometry(), MainLayout::TitleBar);
        QCOMPARE(FForm->MenuPanel->geometry(), MainLayout::MenuPanel);
        QCOMPARE(FForm->ContentArea->geometry(), MainLayout::ContentArea);
        QCOMPARE(FForm->SettingsLayout->x(), MainLayout::FormWidth);
        QCOMPARE(FForm->StatusPanel->geometry(), MainLayout::StatusPanel);
        // The panels tile the window from top to bottom.
        QCOMPARE(MainLayout::MenuPanel.top(), MainLayout::TitleBar.bottom() + 1);
        QCOMPARE(MainLayout::ContentArea.top(), MainLayout::MenuPanel.bottom() + 1);
        QCOMPARE(MainLayout::StatusPanel.top(), MainLayout::ContentArea.bottom() + 1);
        QCOMPARE(MainLayout::StatusPanel.bottom() + 1, FForm->height());
        // The USB indicator's mouse panel lies exactly over the indicator.
        QCOMPARE(FForm->USBStatusButtonPanel->geometry(), FForm->UsbStatusButton->geometry());
        QVERIFY(!FForm->ProgressPanel->isVisible());
        QString t1, t2;
        TStatusLabel::GetText(FForm->StatusLabel, t1, t2);
        QCOMPARE(t1, QStringLiteral("Device disconnected"));
        QVERIFY(!QFontInfo(FForm->font()).family().isEmpty());
        // Every drawing the window and its cards show came pre-rendered: starting drew no SVG.
        QCOMPARE(TArt::RenderedAtRunTime(), 0);
        // Every image the style sheet names is in the program (the drop-downs' arrow, the
        // check boxes' mark).
        const QRegularExpression url(QStringLiteral("url\\((:[^)]+)\\)"));
        int named = 0;
        for (const auto &match : url.globalMatch(VocoraStyleSheet())) {
            ++named;
            QVERIFY2(!QImage(match.captured(1)).isNull(), qPrintable(match.captured(1)));
        }
        QVERIFY(named > 0);
        QVERIFY(!FForm->NewProjectButton->icon().pixmap(MainLayout::MenuButtonIcon).isNull());
    }

    void centring_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("full hd") << QSize(1920, 1080) << QPoint(758, 180);
        QTest::newRow("odd sizes") << QSize(1025, 769) << QPoint(310, 24);
        QTest::newRow("too small: clamped") << QSize(300, 600) << QPoint(0, 0);
        QTest::newRow("too short only") << QSize(1024, 700) << QPoint(310, 0);
    }
    void centring()
    {
        QFETCH(QSize, screen);
        QFETCH(QPoint, topLeft);
        QCOMPARE(TdRVocoraMainForm::CenteredPosition(screen, QSize(404, 720)), topLeft);
    }

    void commandMap()
    {
        struct TRow { QAction *action; const char *text; QKeySequence key; };
        const TRow rows[] = {
            {FForm->actNewProject, "New Project", QKeySequence(Qt::CTRL | Qt::Key_N)},
            {FForm->actOpenProject, "Open Project", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {FForm->actSaveProject, "Save Project", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {FForm->actAddNewVoiceCmd, "Add New Voice Command", QKeySequence(Qt::CTRL | Qt::Key_Insert)},
            {FForm->actRemoveVoiceCmd, "Remove Voice Commad", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
            {FForm->actEditVoiceCmd, "Edit Voice Command", QKeySequence(Qt::CTRL | Qt::Key_E)},
            {FForm->actShowSettings, "Settings.", QKeySequence(Qt::CTRL | Qt::Key_T)},
            {FForm->actExportConstants, "", QKeySequence(Qt::Key_F3)},
            {FForm->actShowHelp, "", QKeySequence(Qt::Key_F1)},
            {FForm->actShowAbout, "", QKeySequence(Qt::Key_F2)},
            {FForm->actUpload, "", QKeySequence(Qt::CTRL | Qt::Key_U)},
        };
        for (const auto &row : rows) {
            QCOMPARE(row.action->text(), QString::fromUtf8(row.text));
            QCOMPARE(row.action->shortcut(), row.key);
        }
        // Every command starts enabled but save: the untitled project is open and unchanged.
        QVERIFY(!FForm->actSaveProject->isEnabled());
        QVERIFY(!FForm->SaveProjectButton->isEnabled());
        QVERIFY(FForm->actShowSettings->isEnabled());
        QVERIFY(FForm->actNewProject->isEnabled());
        QVERIFY(FForm->actAddNewVoiceCmd->isEnabled());

        QObject settingsPage, projectView, stranger;
        FForm->SetObservedSubjects(&settingsPage, &projectView);
        FForm->Notify(&stranger);
        QVERIFY(!FForm->FProjectChanged);
        FForm->Notify(&projectView);
        QVERIFY(FForm->FProjectChanged);
        QVERIFY(FForm->ProjectState->IsChanged());
        FForm->SetProjectChanged(false);
        FForm->Notify(&settingsPage);
        QVERIFY(FForm->actSaveProject->isEnabled());
    }

    // The commands' enabled states follow the project state's signals, with no refresh call.
    void commandsFollowProjectState_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("changed");
        QTest::newRow("no project, unchanged") << false << false;
        QTest::newRow("no project, changed") << false << true;
        QTest::newRow("open, unchanged") << true << false;
        QTest::newRow("open, changed") << true << true;
    }
    void commandsFollowProjectState()
    {
        QFETCH(bool, open);
        QFETCH(bool, changed);
        // A command to upload, so that the upload too follows the project's openness.
        FForm->ProjectViewForm->AddNewTab(QStringLiteral("one"));
        FForm->ProjectState->SetOpen(open);
        FForm->ProjectState->SetChanged(changed);
        struct TRow { QAction *action; QAbstractButton *button; bool enabled; };
        const TRow rows[] = {
            {FForm->actSaveProject, FForm->SaveProjectButton, changed},
            {FForm->actShowSettings, FForm->OpenSettingsButton, open},
            {FForm->actExportConstants, nullptr, open},
            {FForm->actUpload, FForm->UploadProjectButton, open},
            {FForm->actNewProject, FForm->NewProjectButton, true},
            {FForm->actOpenProject, FForm->OpenProjectButton, true},
        };
        for (const auto &row : rows) {
            QCOMPARE(row.action->isEnabled(), row.enabled);
            if (row.button)
                QCOMPARE(row.button->isEnabled(), row.enabled);
        }
        // The main window's fields are the project state's.
        QCOMPARE(bool(FForm->FProjectOpen), open);
        QCOMPARE(bool(FForm->FProjectChanged), changed);
        FForm->FNeedSaveDialog = true;
        QVERIFY(FForm->ProjectState->NeedsSaveDialog());
    }

    // A disabled command looks disabled: its button's drawing fades as a whole, and a key label
    // whose command is unavailable dims and stops looking clickable.
    void disabledCommandsLookDisabled()
    {
        // How far a widget's pixels, as the window shows them, stand out from its background
        // (its corner pixel).
        const auto ink = [this](QWidget *AWidget) {
            const QImage image = FForm->grab(QRect(AWidget->mapTo(FForm.get(), QPoint(0, 0)), AWidget->size())).toImage();
            const QColor ground = image.pixelColor(1, 1);
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    sum += qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue());
                }
            return sum;
        };
        FForm->ProjectViewForm->AddNewTab(QStringLiteral("one")); // something to upload
        for (QWidget *button : {static_cast<QWidget *>(FForm->SaveProjectButton), static_cast<QWidget *>(FForm->UploadProjectButton),
                                static_cast<QWidget *>(FForm->OpenSettingsButton)}) {
            FForm->ProjectState->SetOpen(false);
            FForm->ProjectState->SetChanged(false);
            QVERIFY(!button->isEnabled());
            const qint64 disabled = ink(button);
            FForm->ProjectState->SetOpen(true);
            FForm->ProjectState->SetChanged(true);
            QVERIFY(button->isEnabled());
            const qint64 enabled = ink(button);
            QVERIFY2(disabled * 2 < enabled, qPrintable(button->objectName()));
        }
        FForm->ProjectState->SetOpen(false);
        QVERIFY(!FForm->F3ExpartLabel->isEnabled());
        QCOMPARE(FForm->F3ExpartLabel->cursor().shape(), Qt::ArrowCursor);
        const qint64 off = ink(FForm->F3ExpartLabel);
        FForm->ProjectState->SetOpen(true);
        QVERIFY(FForm->F3ExpartLabel->isEnabled());
        QCOMPARE(FForm->F3ExpartLabel->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(off < ink(FForm->F3ExpartLabel));
    }

    void hints_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("hint");
        QTest::newRow("new") << "NewProjectButton" << "Create new project (Ctrl + N)";
        QTest::newRow("save") << "SaveProjectButton" << "Save project (Ctrl + S)";
        QTest::newRow("open") << "OpenProjectButton" << "Open project (Ctrl + O)";
        QTest::newRow("upload") << "UploadProjectButton" << "Upload project (Ctrl + U)";
        QTest::newRow("settings") << "OpenSettingsButton" << "Open project settings (Ctrl + T)";
        QTest::newRow("add") << "AddVoiceCmdButton" << "Add voice command (Ctrl + Ins)";
    }
    void hints()
    {
        QFETCH(QString, button);
        QFETCH(QString, hint);
        auto *control = FForm->findChild<QWidget *>(button);
        QVERIFY(control);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(control, &enter);
        QVERIFY(FForm->HintForm->isVisible());
        QCOMPARE(FForm->HintForm->HintLabel()->text(), hint);
        QCOMPARE(FForm->HintForm->Control(), control);
        VocoraTest::VerifyHintOnScreen(FForm->HintForm, control);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(control, &leave);
        QVERIFY(!FForm->HintForm->isVisible());
    }

    // The folder picker is the platform's dialog in its own look: none of the editor's dark
    // sheet reaches it (white text on its white lists), and its confirm button says "Select".
    void folderPickerIsReadable()
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            seen = true;
            const auto luminance = [](QColor c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); };
            for (auto *view : dialog->findChildren<QAbstractItemView *>()) {
                const QPalette p = view->palette();
                QVERIFY2(qAbs(luminance(p.color(QPalette::Text)) - luminance(p.color(QPalette::Base))) > 0.4,
                         qPrintable(view->objectName()));
            }
            for (auto *edit : dialog->findChildren<QLineEdit *>()) {
                const QPalette p = edit->palette();
                QVERIFY(qAbs(luminance(p.color(QPalette::Text)) - luminance(p.color(QPalette::Base))) > 0.4);
            }
            auto *box = dialog->findChild<QDialogButtonBox *>();
            QVERIFY(box);
            QStringList accept;
            for (auto *button : box->buttons())
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    accept << button->text();
            QCOMPARE(accept, QStringList{QStringLiteral("Select")});
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select a directory"));
            dialog->reject();
        });
        poll.start();
        QCOMPARE(SelectFolder(QDir::tempPath()), QString()); // cancelled: no folder
        QVERIFY(seen);
    }

    // A second start while a card is up is answered at once and brings the editor forward; its
    // file reaches OpenForwardedFile once the card has closed, not behind the question.
    void forwardedFileWaitsForTheCard()
    {
        QSignalSpy opened(FForm.get(), &TdRVocoraMainForm::ForwardedFileOpened);
        bool answeredAtOnce = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            answeredAtOnce = FForm->CommandLineReceived({QStringLiteral("/p/a.vcp"), QStringLiteral("/p/b.vcp")});
            QCOMPARE(FForm->PendingForwardedFile(), QStringLiteral("/p/a.vcp"));
            QCoreApplication::processEvents();
            QCOMPARE(opened.count(), 0); // not behind the question
            ACard->SetModalResult(mrNo);
        });
        FForm->DialogForm->SetDialog(QStringLiteral("Save project"), QStringLiteral("Save previous project?"), {dbYes, dbNo});
        QCOMPARE(FForm->DialogForm->exec(), int(mrNo));
        QVERIFY(answeredAtOnce);
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("/p/a.vcp"));
        QVERIFY(FForm->PendingForwardedFile().isEmpty());
        // Without a card the file goes on from the event loop, after the answer.
        QVERIFY(FForm->CommandLineReceived({QStringLiteral("/p/c.vcp")}));
        QCOMPARE(opened.count(), 1);
        QTRY_COMPARE(opened.count(), 2);
    }

    // A second start restores a minimised editor.
    void secondStartRestoresAMinimisedEditor()
    {
        FForm->showMinimized();
        QTRY_VERIFY(FForm->isMinimized());
        FForm->ActivationRequested();
        QTRY_VERIFY(!FForm->isMinimized());
        QVERIFY(FForm->isVisible());
    }

    void helpTopics()
    {
        FForm->actShowHelp->trigger();
        QTextBrowser *viewer = FForm->Help()->Viewer();
        QVERIFY(viewer && viewer->isVisible());
        QCOMPARE(viewer->source(), QUrl(QStringLiteral("qrc:/help/index.htm")));
        QVERIFY(viewer->toPlainText().contains(QStringLiteral("Vocora")));
        // With the settings page open, the settings topic.
        TControlUtils::SetTag(FForm->OpenSettingsButton, 1);
        VocoraTest::TypeKey(FForm.get(), Qt::Key_F1);
        QCOMPARE(viewer->source(), QUrl(QStringLiteral("qrc:/help/project_settings.htm")));
        for (const char *topic : {"recording_command.htm", "export_constants.htm", "project_settings.htm"}) {
            FForm->Help()->ShowHelp(QString::fromLatin1(topic));
            QVERIFY2(!viewer->toPlainText().trimmed().isEmpty(), topic);
        }
        // Closing the main window closes the help.
        QPointer<QTextBrowser> guard(viewer);
        FForm->close();
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

    // The start builds none of the cards the first frame does not show; the command that needs
    // one builds it, in the window, and it opens as usual.
    void cardsAreBuiltWhenFirstNeeded()
    {
        QVERIFY(!FForm->findChild<TfrmAbout *>());
        QVERIFY(!FForm->findChild<TNewProjectForm *>());
        QVERIFY(!FForm->findChild<TfrmExportConstants *>());
        QVERIFY(!FForm->findChild<TPulseParamtersForm *>());
        QVERIFY(!FForm->findChild<TBrikWaitForm *>());
        QVERIFY(!FForm->findChild<TDialogForm *>());
        QVERIFY(!FForm->findChild<TRecordForm *>());
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        FForm->actShowAbout->trigger();
        auto *about = FForm->findChild<TfrmAbout *>();
        QVERIFY(about);
        QCOMPARE(static_cast<TfrmAbout *>(FForm->frmAbout), about);
        QCOMPARE(about->ModalResult(), int(mrClose));
        QVERIFY(!FForm->findChild<TNewProjectForm *>());
        // The message card too: the first question builds it in the window.
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        FForm->DialogForm->SetDialog(QStringLiteral("Delete voice command"), QStringLiteral("Sure?"), {dbYes, dbNo});
        FForm->DialogForm->exec();
        QVERIFY(FForm->DialogForm.IfBuilt());
        QCOMPARE(FForm->findChild<TDialogForm *>(), FForm->DialogForm.IfBuilt());
    }

    // An opened project shows its command page, but the pulse card waits for the first row
    // that opens it; then it is built in the window and edits that row's timing.
    void pulseCardComesWithTheFirstRowThatOpensIt()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pulse.vcp"));
        VocoraTest::WriteProjectFile(file, {QStringLiteral("lamp"), QStringLiteral("fan")});
        FForm->CloseCurrentProject();
        QVERIFY(FForm->OpenProject(file));
        TVoiceCommandForm *page = FForm->ProjectViewForm->Page();
        QVERIFY(page->isVisible());
        QVERIFY(!FForm->findChild<TPulseParamtersForm *>());

        TActionListItem *row = page->Row(2);
        row->Action()->setCurrentIndex(acPulse);
        QVERIFY(row->PulseButton()->isVisible());
        TCardForm *shown = nullptr;
        VocoraTest::OnNextModal([&shown](TCardForm *ACard) {
            shown = ACard;
            auto *card = static_cast<TPulseParamtersForm *>(ACard);
            card->T_Edit->setText(QStringLiteral("250"));
            card->SaveBtnClick();
        });
        QTest::mouseClick(row->PulseButton(), Qt::LeftButton);
        QVERIFY(shown);
        QCOMPARE(shown, FForm->findChild<TPulseParamtersForm *>());
        QCOMPARE(page->Command()->GetAction(2).GetActTime().base, 250u);
    }

    void aboutBoxClosesWithOkEscAndO()
    {
        VocoraTest::ClickInNextModal(QStringLiteral("Ok"));
        FForm->actShowAbout->trigger();
        QVERIFY(!FForm->frmAbout->isVisible());
        VocoraTest::PressKeyInNextModal(Qt::Key_O, QStringLiteral("o"));
        VocoraTest::TypeKey(FForm.get(), Qt::Key_F2);
        QVERIFY(!FForm->frmAbout->isVisible());
        QCOMPARE(FForm->frmAbout->ModalResult(), int(mrOk));
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        FForm->actShowAbout->trigger();
        QCOMPARE(FForm->frmAbout->ModalResult(), int(mrClose));
        QCOMPARE(TfrmAbout::LinkTarget(QStringLiteral("support@vocora.example.org")),
                 QUrl(QStringLiteral("mailto:support@vocora.example.org")));
        QCOMPARE(TfrmAbout::LinkTarget(QStringLiteral("https://vocora.example.org")),
                 QUrl(QStringLiteral("https://vocora.example.org")));
    }

    void shortcutsDeadWhileCardShownAndAliveAfter()
    {
        QSignalSpy openProject(FForm->actOpenProject, &QAction::triggered);
        int helpShown = 0;
        const auto ran = VocoraTest::OnNextModal([&](TCardForm *ACard) {
            QVERIFY(FForm->VocoraActionList->IsSuspended());
            VocoraTest::TypeKey(FForm.get(), Qt::Key_O, Qt::ControlModifier);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_F1);
            helpShown = FForm->Help()->Viewer() ? 1 : 0;
            ACard->SetModalResult(mrOk);
        });
        VocoraTest::TypeKey(FForm.get(), Qt::Key_F2);
        QVERIFY(*ran); // F2 did show the About card
        QCOMPARE(openProject.count(), 0);
        QCOMPARE(helpShown, 0);
        QVERIFY(!FForm->VocoraActionList->IsSuspended());
        VocoraTest::TypeKey(FForm.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(openProject.count(), 1);
    }

    void closeButtonWaitsForUpload()
    {
        TControlUtils::SetTag(FForm->UploadProjectButton, 1);
        FForm->CloseButton->click();
        QVERIFY(FForm->isVisible());
        TControlUtils::SetTag(FForm->UploadProjectButton, 0);
        FForm->CloseButton->click();
        QVERIFY(!FForm->isVisible());
    }

    void windowStaysWhileACardIsUp()
    {
        bool stayed = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            FForm->close();
            stayed = FForm->isVisible();
            ACard->SetModalResult(mrOk);
        });
        FForm->actShowAbout->trigger();
        QVERIFY(stayed);
        FForm->close();
        QVERIFY(!FForm->isVisible());
    }

    // The first frame's controls draw the dark look themselves, under no style sheet (a sheet
    // costs each control it styles a search through its rules at start); the cards and the
    // project view, built later, carry the sheet.
    void barsDrawThemselvesAndLaterSurfacesCarryTheSheet()
    {
        const auto underSheet = [](const QWidget *AWidget) {
            return QByteArray(AWidget->style()->metaObject()->className()) == "QStyleSheetStyle";
        };
        for (const QWidget *widget : FForm->findChildren<QWidget *>())
            if (widget->isVisible())
                QVERIFY2(!underSheet(widget), qPrintable(widget->objectName()));
        // The colour the window shows at a point of a control.
        const auto colourAt = [this](QWidget *AWidget, QPoint APoint) {
            return FForm->grab(QRect(AWidget->mapTo(FForm.get(), APoint), QSize(1, 1))).toImage().pixelColor(0, 0);
        };
        QCOMPARE(colourAt(FForm->TitlePanel, QPoint(250, 5)), QColor(0x0f1318));
        QCOMPARE(colourAt(FForm->MenuPanel, QPoint(1, 1)), QColor(0x1c222b));
        QCOMPARE(colourAt(FForm->StatusPanel, QPoint(1, 0)), QColor(0x232a33));
        QCOMPARE(colourAt(FForm->ContentPanel, QPoint(1, 1)), QColor(0x161b22));
        // A menu button's face in each state, beside its picture; its edge with the focus.
        QToolButton *button = FForm->OpenProjectButton;
        const QPoint face(5, button->height() / 2);
        QCOMPARE(colourAt(button, face), QColor(0x1c222b));
        QTest::mouseMove(button);
        QTRY_VERIFY(button->underMouse());
        QTRY_COMPARE(colourAt(button, face), QColor(0x262e39));
        QTest::mouseMove(FForm->TitleLabel);
        QTRY_COMPARE(colourAt(button, face), QColor(0x1c222b));
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(colourAt(button, QPoint(0, button->height() / 2)), QColor(0x2f9bdc));
        FForm->setFocus();
        button->setCheckable(true);
        button->setChecked(true);
        QTRY_COMPARE(colourAt(button, face), QColor(0x173a55));
        button->setChecked(false);
        button->setCheckable(false);

        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        FForm->actShowAbout->trigger();
        QVERIFY(underSheet(FForm->frmAbout->DialogPanel()));
        FForm->ProjectViewForm->AddNewTab(QStringLiteral("one"));
        QVERIFY(underSheet(FForm->ProjectViewForm->ProjectViewLayout));
        QVERIFY(underSheet(FForm->ProjectViewForm->Page()));
    }

    // A tooltip's text stands out from its ground, on a card (under the sheet) as on the bars.
    void tooltipsAreReadable()
    {
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        FForm->actShowAbout->trigger();
        for (QWidget *owner : {static_cast<QWidget *>(FForm->frmAbout->CloseButton()),
                               static_cast<QWidget *>(FForm->NewProjectButton)}) {
            QToolTip::showText(owner->mapToGlobal(QPoint(2, 2)), QStringLiteral("Close"), owner);
            const auto shownTip = []() -> QWidget * {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->inherits("QTipLabel") && w->isVisible())
                        return w;
                return nullptr;
            };
            QPointer<QWidget> tip;
            QTRY_VERIFY((tip = shownTip()));
            const QImage image = tip->grab().toImage();
            const QColor ground = image.pixelColor(image.width() - 3, image.height() / 2);
            int contrast = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    contrast = qMax(contrast, qAbs(qGray(image.pixel(x, y)) - qGray(ground.rgb())));
            QVERIFY2(contrast > 120, qPrintable(owner->objectName()));
            // Hidden, the tip deletes itself.
            QToolTip::hideText();
            QTRY_VERIFY(!tip || !tip->isVisible());
        }
    }

    // The key labels turn blue under the mouse and with the focus, text and all, and grey again
    // when both have left.
    void keyLabelsLightUpUnderMouseAndFocus()
    {
        QWidget *label = FForm->F2AboutLabel;
        // Blue pixels of the text, above the focus line.
        const auto blueText = [label] {
            const QImage image = label->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height() - 2; ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    count += c.blue() > 150 && c.blue() - c.red() > 80;
                }
            return count;
        };
        QCOMPARE(blueText(), 0);
        label->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(blueText() > 10);
        FForm->setFocus();
        QTRY_COMPARE(blueText(), 0);
        QTest::mouseMove(label);
        QTRY_VERIFY(label->underMouse());
        QTRY_VERIFY(blueText() > 10);
        QTest::mouseMove(FForm->TitleLabel);
        QTRY_COMPARE(blueText(), 0);
    }

    // By the mouse, and by the press of assistive technology, to which each is a named link.
    void labelsRunTheirCommands()
    {
        VocoraTest::AnswerNextModal(mrOk);
        QTest::mouseClick(FForm->F2AboutLabel, Qt::LeftButton);
        QCOMPARE(FForm->frmAbout->ModalResult(), int(mrOk));
        QTest::mouseClick(FForm->F1HelpLabel, Qt::LeftButton);
        QVERIFY(FForm->Help()->Viewer() && FForm->Help()->Viewer()->isVisible());
        FForm->Help()->CloseHelp();
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(FForm->F1HelpLabel);
        QVERIFY(link && link->actionInterface());
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral("F1 Help"));
        QVERIFY(!FForm->Help()->Viewer() || !FForm->Help()->Viewer()->isVisible());
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(FForm->Help()->Viewer() && FForm->Help()->Viewer()->isVisible());
        FForm->Help()->CloseHelp();
        // A link whose command is unavailable offers no press.
        QVERIFY(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        FForm->F1HelpLabel->setEnabled(false);
        QVERIFY(!link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        FForm->F1HelpLabel->setEnabled(true);
    }
};

QTEST_MAIN(TMainFormTest)
#include "tst_mainform.moc"
