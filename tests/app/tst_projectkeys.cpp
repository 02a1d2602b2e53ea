// The project view from the keyboard and by dragging, as the user meets it in the main window:
// moving the selected command (one step each, the indexes, the export and the uploaded state
// following), selecting its neighbours, playing and stopping it, and the Tab key's way through
// the view.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "app/unMainPanels.h"
#include "ui/unCardForm.h"
#include "device/unTestForm.h"
#include "model/unConstantsGenerator.h"
#include "views/unActionListItem.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"
#include "views/unUndoHistory.h"
#include "views/unVoiceCommandForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>

namespace {
// A playback that runs until the test ends it, or the view stops it.
struct TPlaybackState {
    int Created = 0;
    bool Stopped = false;
    bool Finished = false;
    QByteArray Data;
};
struct TFakePlayback : IPlayback {
    TPlaybackState *State;
    explicit TFakePlayback(TPlaybackState *AState) : State(AState) {}
    void SetSoundData(const QByteArray &AData) override { State->Data = AData; }
    void Start() override {}
    uint32_t PositionMs() const override { return 420; }
    bool Finished() const override { return State->Finished; }
    void Stop() override { State->Stopped = true; }
};
} // namespace

class TProjectKeysTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    std::unique_ptr<TdRVocoraMainForm> FForm;
    TPlaybackState FSound;

    TProjectViewForm *View() const { return FForm->ProjectViewForm; }
    TVoiceCommandTabCtrl *Tabs() const { return View()->VoiceCommandTabCtrl; }
    QUndoStack *Stack() const { return FForm->History()->Stack(); }
    static QWidget *Focus() { return QApplication::focusWidget(); }
    void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier, const QString &AText = QString())
    {
        VocoraTest::TypeKey(FForm.get(), AKey, AModifiers, AText);
    }

    // The names in list order, checked against the tabs, the list button and the indexes.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Tabs()->TabCount(); ++i) {
            const TVoiceCommand *command = View()->GetVoiceCommand(i);
            QString name = command->GetName();
            if (Tabs()->Tab(i)->text() != name || View()->TabListCombo->itemText(i) != name
                || command->GetVIndex() != i)
                name += QStringLiteral("(tab %1, list %2, index %3)")
                            .arg(Tabs()->Tab(i)->text(), View()->TabListCombo->itemText(i))
                            .arg(command->GetVIndex());
            names.append(name);
        }
        return names;
    }
    // The C export's constants, in file order.
    QStringList Constants() const
    {
        const QStringList lines = ConstantsGenerator::Lines(lngC, QStringLiteral("lights.c"),
                                                            ConstantsCommandsOf(View()->GetVoiceCommandsList()),
                                                            QStringLiteral("d"), QStringLiteral("t"));
        return lines.filter(QStringLiteral("VCMD_"));
    }
    void Select(int AIndex)
    {
        QTest::mouseClick(Tabs()->Tab(AIndex), Qt::LeftButton);
        QCOMPARE(Tabs()->TabIndex(), AIndex);
    }

private slots:
    void initTestCase() { VocoraTest::ApplyLook(); }
    void init()
    {
        FSound = TPlaybackState();
        FForm = VocoraTest::ShowMainForm();
        const QString file = FDir.filePath(QStringLiteral("keys.vcp"));
        VocoraTest::WriteProjectFile(file, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QVERIFY(FForm->OpenProject(file));
        View()->SetPlaybackFactory([this] {
            ++FSound.Created;
            return std::make_unique<TFakePlayback>(&FSound);
        });
        FForm->setFocus();
    }
    void cleanup() { FForm.reset(); }

    // Ctrl+Shift+PgUp moves the selected command one place left as one step: the tabs, the
    // list and the indexes follow, the page shows the new index, the export numbers it anew,
    // and the board's upload is out of date; undone, all of it is as before.
    void moveLeftThenUndo()
    {
        TTestForm card(FForm.get());
        card.NoteUpload(FForm->Document->Commands(), FForm->frmSettings);
        QVERIFY(!card.ProjectChangedSinceUpload());
        const QStringList exported = Constants();
        QVERIFY2(exported.value(1).startsWith(QStringLiteral("const VCMD_B = 1")), qPrintable(exported.join('|')));

        Select(1);
        Key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Names(), QStringList({"B", "A", "C"}));
        QCOMPARE(Tabs()->TabIndex(), 0);
        QCOMPARE(View()->Page()->IndexEdit->text(), QStringLiteral("0"));
        QCOMPARE(Stack()->count(), 1);
        QCOMPARE(FForm->History()->UndoText(), QStringLiteral("Move command B"));
        QVERIFY(FForm->FProjectChanged);
        QVERIFY2(Constants().value(0).startsWith(QStringLiteral("const VCMD_B = 0")), qPrintable(Constants().join('|')));
        QVERIFY(Constants().value(1).startsWith(QStringLiteral("const VCMD_A = 1")));
        QVERIFY(card.ProjectChangedSinceUpload());

        // At the left end there is nowhere to go: no step.
        Key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Names(), QStringList({"B", "A", "C"}));
        QCOMPARE(Stack()->count(), 1);

        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Names(), QStringList({"A", "B", "C"}));
        QCOMPARE(Tabs()->TabIndex(), 1);
        QCOMPARE(View()->Page()->IndexEdit->text(), QStringLiteral("1"));
        QCOMPARE(Constants(), exported);
        QVERIFY(!FForm->FProjectChanged);
        QVERIFY(!card.ProjectChangedSinceUpload());

        // Right, twice, up to the right end.
        for (const QStringList &after : {QStringList{"A", "C", "B"}, QStringList{"A", "C", "B"}}) {
            Key(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(Names(), after);
            QCOMPARE(Tabs()->ActiveTab()->text(), QStringLiteral("B"));
        }
        QCOMPARE(Stack()->count(), 1);
    }

    // A tab dragged past the middle of a neighbour takes its place, one step per drop; short
    // of it, the tab goes back where it was and nothing changes.
    void draggingATab_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("over");  // the tab whose middle the dragged one's middle nears
        QTest::addColumn<int>("past");  // how far past that middle, negative: short of it
        QTest::addColumn<QStringList>("after");
        QTest::newRow("right, short of the neighbour") << 0 << 1 << -4 << QStringList{"A", "B", "C"};
        QTest::newRow("right past one") << 0 << 1 << 4 << QStringList{"B", "A", "C"};
        QTest::newRow("right past two") << 0 << 2 << 4 << QStringList{"B", "C", "A"};
        QTest::newRow("left past one") << 2 << 1 << 4 << QStringList{"A", "C", "B"};
        QTest::newRow("left, short of the neighbour") << 2 << 1 << -4 << QStringList{"A", "B", "C"};
    }
    void draggingATab()
    {
        QFETCH(int, from);
        QFETCH(int, over);
        QFETCH(int, past);
        QFETCH(QStringList, after);
        TVoiceCommandTab *tab = Tabs()->Tab(from);
        const QPoint home = tab->pos();
        const int direction = over > from ? 1 : -1;
        const int dx = Tabs()->Tab(over)->geometry().center().x() - tab->geometry().center().x() + direction * past;
        QWindow *window = FForm->windowHandle();
        const QPoint start = tab->mapTo(FForm.get(), tab->rect().center());
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(window, start + QPoint(direction * 12, 0));
        QTest::mouseMove(window, start + QPoint(dx, 0));
        // The tab follows the mouse.
        QCOMPARE(tab->x(), home.x() + dx);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));

        QCOMPARE(Names(), after);
        const bool moved = after != QStringList({"A", "B", "C"});
        QCOMPARE(Stack()->count(), moved ? 1 : 0);
        QCOMPARE(Tabs()->ActiveTab(), tab);
        QCOMPARE(View()->Page()->IndexEdit->text(), QString::number(Tabs()->IndexOf(tab)));
        if (!moved)
            QCOMPARE(tab->pos(), home);
        // Back in the strip's flow, side by side.
        for (int i = 1; i < Tabs()->TabCount(); ++i)
            QCOMPARE(Tabs()->Tab(i)->x(), Tabs()->Tab(i - 1)->geometry().right() + 1);
    }

    // Ctrl+PgDn and Ctrl+Tab select the next command, Ctrl+PgUp and Ctrl+Shift+Tab the previous,
    // going round at the ends; selecting is no edit.
    void selectionKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("visits");  // from the last command
        const QList<int> forward{0, 1, 2, 0};
        const QList<int> backward{1, 0, 2, 1};
        QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << forward;
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << forward;
        QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << backward;
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                        << backward;
    }
    void selectionKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, visits);
        QCOMPARE(Tabs()->TabIndex(), 2);
        // In the description field too: the keys are the window's.
        View()->Page()->DescriptionEdit->setFocus();
        for (const int expected : visits) {
            Key(key, Qt::KeyboardModifiers(modifiers));
            QCOMPARE(Tabs()->TabIndex(), expected);
            QCOMPARE(View()->Page()->DescriptionEdit->text(), View()->GetVoiceCommand(expected)->GetDescription());
        }
        QCOMPARE(Stack()->count(), 0);
        QVERIFY(!FForm->FProjectChanged);
    }

    // Space or Ctrl+P plays the selected command; Esc, the key again or a click on the play
    // button (through the layer that blocks the window meanwhile) stops it, and the page shows
    // the command's length again. Space in a field or on a button is theirs.
    void playAndStop()
    {
        QToolButton *play = View()->Page()->PlayButton;
        QLineEdit *length = View()->Page()->LengthEdit;
        const QString full = length->text();
        struct TCase {
            const char *name;
            std::function<void()> start, stop;
        };
        const auto clickPlay = [&] {
            QTest::mouseClick(FForm->windowHandle(), Qt::LeftButton, Qt::NoModifier, play->mapTo(FForm.get(), play->rect().center()));
        };
        const std::vector<TCase> cases{
            {"Space, Esc", [&] { Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")); }, [&] { Key(Qt::Key_Escape); }},
            {"Ctrl+P, Ctrl+P", [&] { Key(Qt::Key_P, Qt::ControlModifier); }, [&] { Key(Qt::Key_P, Qt::ControlModifier); }},
            {"Space, play button", [&] { Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")); }, clickPlay},
            {"play button, play button", clickPlay, clickPlay},
        };
        for (const TCase &c : cases) {
            const int created = FSound.Created;
            FSound.Stopped = false;
            c.start();
            QVERIFY2(View()->IsPlaying(), c.name);
            QCOMPARE(FSound.Created, created + 1);
            QCOMPARE(FSound.Data, View()->SelectedCommand()->GetPCMData());
            QVERIFY(FForm->PlayDisableLayout->isVisible());
            QTRY_COMPARE(length->text(), QStringLiteral("00.42"));
            // The layer still holds off every other click.
            QTest::mouseClick(FForm->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              Tabs()->Tab(0)->mapTo(FForm.get(), QPoint(5, 5)));
            QCOMPARE(Tabs()->TabIndex(), 2);
            c.stop();
            QVERIFY2(!View()->IsPlaying(), c.name);
            QVERIFY(FSound.Stopped);
            QCOMPARE(TControlUtils::GetTag(play), 0);
            QVERIFY(!FForm->PlayDisableLayout->isVisible());
            QCOMPARE(length->text(), full);
        }
        // Esc with nothing playing does nothing.
        Key(Qt::Key_Escape);
        QVERIFY(!View()->IsPlaying());

        // Space in the description types a space; on the list button it opens the list.
        QLineEdit *description = View()->Page()->DescriptionEdit;
        description->setFocus();
        description->end(false);
        const QString text = description->text();
        Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCOMPARE(description->text(), text + QLatin1Char(' '));
        View()->TabListCombo->setFocus();
        Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QTRY_VERIFY(View()->TabListCombo->view()->isVisible());
        View()->TabListCombo->hidePopup();
        QVERIFY(!View()->IsPlaying());
        QCOMPARE(FSound.Created, int(cases.size()));
    }

    // Tab goes from the add button through the selected tab, the list button, play, edit,
    // delete, the description and the rows, each one seen, and Shift+Tab back; on the tab,
    // Left and Right select its neighbours and keep the keyboard on the strip, which shows it.
    void tabWalkThroughTheView()
    {
        QList<QWidget *> chain;
        TVoiceCommandForm *page = View()->Page();
        chain << View()->AddVoiceCmdButton << Tabs()->ActiveTab() << View()->TabListCombo << page->PlayButton << page->EditButton << page->DeleteButton << page->DescriptionEdit;
        for (int i = 0; i < TVoiceCommandForm::RowCount; ++i)
            chain << page->Row(i)->Action();
        View()->AddVoiceCmdButton->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < chain.size(); ++i) {
            Key(Qt::Key_Tab);
            QVERIFY2(Focus() == chain[i], qPrintable(QStringLiteral("step %1: %2").arg(i).arg(Focus() ? Focus()->objectName() : QString())));
            QVERIFY(Focus()->isVisible());
        }
        for (qsizetype i = chain.size() - 2; i >= 0; --i) {
            Key(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(Focus(), chain[i]);
        }

        Key(Qt::Key_Tab);
        TVoiceCommandTab *tab = Tabs()->ActiveTab();
        QCOMPARE(Focus(), tab);
        // The tab with the keyboard is marked.
        const QImage focused = tab->grab().toImage();
        for (const auto &[key, selected] : {std::pair{Qt::Key_Left, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0},
                                            {Qt::Key_Right, 1}}) {
            Key(key);
            QCOMPARE(Tabs()->TabIndex(), selected);
            QCOMPARE(Focus(), Tabs()->ActiveTab());
        }
        QCOMPARE(Stack()->count(), 0);
        Key(Qt::Key_Right);
        QCOMPARE(Focus(), tab);
        View()->TabListCombo->setFocus();
        QVERIFY(tab->grab().toImage() != focused);
    }

    // A start still reading its project builds the command page first. The project opened
    // then shows in that page as in one built for it, and Tab still ends on the status line's
    // links.
    void pageBuiltAheadOfTheFirstProject()
    {
        FForm.reset();
        FForm = VocoraTest::ShowMainForm();
        TVoiceCommandForm *page = View()->Page();
        QVERIFY(!page->isVisible());
        const QString file = FDir.filePath(QStringLiteral("ahead.vcp"));
        VocoraTest::WriteProjectFile(file, {QStringLiteral("X"), QStringLiteral("Y")});
        QVERIFY(FForm->OpenProject(file));
        QCOMPARE(View()->Page(), page);
        QCOMPARE(Names(), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
        QTRY_VERIFY(page->isVisible());
        QCOMPARE(page->Command()->GetName(), QStringLiteral("Y"));
        QCOMPARE(page->DescriptionEdit->text(), QStringLiteral("about Y"));
        QList<QWidget *> tabbed;
        for (QWidget *w = FForm->nextInFocusChain(); w && w != FForm.get(); w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                tabbed << w;
        QVERIFY(tabbed.size() > 3);
        QCOMPARE(tabbed.mid(tabbed.size() - 3),
                 (QList<QWidget *>{FForm->F1HelpLabel, FForm->F2AboutLabel, FForm->F3ExpartLabel}));
    }

    // From the window, Tab reaches the title bar's and the menu bar's buttons in the order they
    // stand, then the view, then the status line's key links; each visible, and Space on a link
    // follows it like a click.
    void tabWalkThroughTheWindow()
    {
        QList<QWidget *> chain{FForm->HelpButton, FForm->MinimizeButton1, FForm->CloseButton,
                               FForm->NewProjectButton, FForm->SaveProjectButton, FForm->SaveAsButton,
                               FForm->OpenProjectButton, FForm->UploadProjectButton, FForm->UndoButton,
                               FForm->ImportButton, FForm->OpenSettingsButton, View()->AddVoiceCmdButton,
                               View()->Page()->PlayButton, FForm->F1HelpLabel, FForm->F2AboutLabel,
                               FForm->F3ExpartLabel};
        QList<QWidget *> reached;
        FForm->setFocus();
        for (int i = 0; i < 80 && reached.size() < 2 * chain.size(); ++i) {
            Key(Qt::Key_Tab);
            QWidget *focus = Focus();
            QVERIFY(focus);
            QVERIFY2(focus->isVisible(), qPrintable(focus->objectName()));
            if (chain.contains(focus) && !reached.contains(focus))
                reached << focus;
            if (focus == FForm->F3ExpartLabel)
                break;
        }
        for (QWidget *w : chain)
            if (w->isEnabled())
                QVERIFY2(reached.contains(w), qPrintable(w->objectName()));
        // In the order they stand: the title bar, the menu bar, the view, the status line.
        qsizetype last = -1;
        for (QWidget *w : chain)
            if (reached.contains(w)) {
                QVERIFY2(reached.indexOf(w) > last, qPrintable(w->objectName()));
                last = reached.indexOf(w);
            }
        // Space on the F2 link shows the about card, as a click does.
        FForm->F2AboutLabel->setFocus(Qt::TabFocusReason);
        bool shown = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            shown = true;
            ACard->SetModalResult(mrClose);
        });
        Key(Qt::Key_Space);
        QTRY_VERIFY(shown);
    }
};

QTEST_MAIN(TProjectKeysTest)
#include "tst_projectkeys.moc"
