// The project view hosted in the main window's content area, with a scripted recording card
// and playback in place of the board and the sound output.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "model/unVoiceCommand.h"
#include "ui/unHintForm.h"
#include "ui/unLook.h"
#include "ui/unUtils.h"
#include "ui/unWaveform.h"
#include "views/unActionListItem.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"
#include "views/unVoiceCommandForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QToolButton>
#include <QWheelEvent>

#include <deque>

namespace {
// The view registers this as its observer, and tests compare Count before and after a step to tell
// which steps notify.
struct TCountingObserver : IMObserver {
    int Count = 0;
    void Notify(QObject *) override { ++Count; }
};

// A recording card that answers each Exec with the next scripted result and name.
struct TFakeRecorder : IRecorder {
    // Result 1 means an accepted take. Only then are Name, PCM and LengthMs copied into the
    // recorder, while OpenSettings is copied whatever the result.
    struct TTake {
        int Result;
        QString Name;
        QByteArray PCM;
        int LengthMs;
        bool OpenSettings = false;
    };
    // Consumed from the front, one take per Exec.
    std::deque<TTake> Takes;
    QString Title, Name;
    QByteArray PCM, Pattern;
    bool Recorded = false, Settings = false;
    // ExecCount counts every Exec, even when no take is left, so a test can tell whether the card
    // was opened at all.
    int Length = 0, LastResult = 0, ExecCount = 0;

    void SetTitle(const QString &ATitle) override { Title = ATitle; }
    QString CmdName() const override { return Name; }
    void SetCmdName(const QString &AName) override { Name = AName; }
    QByteArray PCMData() const override { return PCM; }
    void SetPCMData(const QByteArray &AData) override { PCM = AData; }
    QByteArray VoicePattern() const override { return Pattern; }
    void SetVoicePattern(const QByteArray &AData) override { Pattern = AData; }
    bool IsRecorded() const override { return Recorded; }
    void SetIsRecorded(bool AValue) override { Recorded = AValue; }
    int GetLength() const override { return Length; }
    // An empty queue returns 8 and keeps the current data. The take {1, "C", pcm, 2340} sets Name
    // "C", PCM, Pattern "P-C" and Length 2340, while any other result leaves the previous data but
    // still sets Settings.
    int Exec() override
    {
        ++ExecCount;
        if (Takes.empty())
            return LastResult = 8;
        const TTake take = Takes.front();
        Takes.pop_front();
        if (take.Result == 1) {
            Name = take.Name;
            PCM = take.PCM;
            // Deriving the pattern from the name lets a test tell which take filled a command, as
            // the "P-C" check does.
            Pattern = "P-" + take.Name.toUtf8();
            Length = take.LengthMs;
        }
        Settings = take.OpenSettings;
        return LastResult = take.Result;
    }
    int Result() const override { return LastResult; }
    bool OpenSettings() const override { return Settings; }
};

// A playback that finishes when the test says so.
struct TFakePlaybackState {
    QByteArray Data;
    uint32_t Position = 0;
    bool Finished = false, Started = false, Stopped = false;
    int Created = 0;
};
struct TFakePlayback : IPlayback {
    // Keeps only a pointer; the state lives in the test object.
    TFakePlaybackState *State;
    explicit TFakePlayback(TFakePlaybackState *AState) : State(AState) {}
    void SetSoundData(const QByteArray &AData) override { State->Data = AData; }
    void Start() override { State->Started = true; }
    uint32_t PositionMs() const override { return State->Position; }
    bool Finished() const override { return State->Finished; }
    void Stop() override { State->Stopped = true; }
};

void SendWheel(QWidget *AWidget, int ADelta, bool *AAccepted)
{
    // A vertical wheel step of ADelta at local (100, 10). It is marked unaccepted before sending,
    // so the flag read afterwards shows whether the widget took it.
    QWheelEvent event(QPointF(100, 10), AWidget->mapToGlobal(QPointF(100, 10)), QPoint(), QPoint(0, ADelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QCoreApplication::sendEvent(AWidget, &event);
    *AAccepted = event.isAccepted();
}
} // namespace

// One main form serves the whole run, while init and cleanup build and drop a new view, recorder
// state, sound state and observer count for every test.
class TProjectViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TdRVocoraMainForm> FForm;
    std::unique_ptr<TProjectViewForm> FView;
    TFakeRecorder FRecorder;
    TFakePlaybackState FSound;
    TCountingObserver FObserver;

    TVoiceCommandTabCtrl *Tabs() const { return FView->VoiceCommandTabCtrl; }

    void Record(const QString &AName, int ALengthMs = 1560)
    {
        // The PCM is 64 bytes, each equal to the name's length, so "C" gives 64 bytes of value 1.
        // ShowRecordForm then consumes the queued take.
        FRecorder.Takes.push_back({1, AName, QByteArray(64, char(AName.size())), ALengthMs});
        FView->ShowRecordForm();
    }
    // The three sequences correspond, and each command's index is its position.
    void VerifyInStep(const QStringList &ANames)
    {
        QCOMPARE(int(FView->GetVoiceCommandsList().size()), ANames.size());
        QCOMPARE(Tabs()->TabCount(), ANames.size());
        QCOMPARE(FView->TabListCombo->count(), ANames.size());
        for (int i = 0; i < ANames.size(); ++i) {
            QCOMPARE(FView->GetVoiceCommand(i)->GetName(), ANames[i]);
            QCOMPARE(Tabs()->Tab(i)->text(), ANames[i]);
            QCOMPARE(FView->TabListCombo->itemText(i), ANames[i]);
            // The index must equal the position, so after a removal the remaining commands have
            // been renumbered.
            QCOMPARE(FView->GetVoiceCommand(i)->GetVIndex(), i);
        }
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        FForm = VocoraTest::ShowMainForm();
    }
    void cleanupTestCase() { FForm.reset(); }

    void init()
    {
        FRecorder = TFakeRecorder();
        FSound = TFakePlaybackState();
        FObserver.Count = 0;
        FView = std::make_unique<TProjectViewForm>(FForm.get());
        // The view is placed into the main form's content area, and PlayDisableLayout serves as
        // the layer shown during playback.
        FView->SetMainFormContainters(FForm->ContentLayout, FForm->PlayDisableLayout);
        FView->SetRecorder(&FRecorder);
        // A ready check that always passes lets the recording card open.
        // reRecordingKeepsIndexDescriptionAndActions swaps in a failing one.
        FView->SetReadyCheck([] { return true; });
        FView->SetHintForm(FForm->HintForm);
        FView->SetPlaybackFactory([this] {
            ++FSound.Created;
            return std::make_unique<TFakePlayback>(&FSound);
        });
        FView->RegisterObserver(&FObserver);
        FView->SetSettingsPage(FForm->frmSettings);
        // Ties the word-length lock to whether this view's list holds commands, which the add and
        // remove tests check.
        frmSettings->LockWordLengthWhileCommandsIn(FView->CommandList());
    }
    void cleanup()
    {
        FView.reset();
        // Hides the playback layer in case a test left it up, since the main form outlives each
        // test.
        FForm->PlayDisableLayout->hide();
    }

    // The view takes only its share of the style sheet, and looks just as it would under the
    // whole sheet: tabs, page, rows, fields, and a row's list dropped down.
    void viewLooksTheSameUnderItsShareOfTheSheet()
    {
        Record(QStringLiteral("lights on"));
        Record(QStringLiteral("Lights-off"), 1500);
        QWidget *layout = FView->ProjectViewLayout;
        QCOMPARE(layout->styleSheet(), VocoraStyleSheet(TSheet::View));
        // The share must be under two thirds of the whole sheet: if the whole were 30000
        // characters, the share would have to stay below 20000.
        QVERIFY(VocoraStyleSheet(TSheet::View).size() * 3 < VocoraStyleSheet().size() * 2);
        QComboBox *list = FView->Page()->Row(0)->Action();
        const auto pictures = [&] {
            list->showPopup();
            QWidget *popup = list->view()->window();
            // QTRY_VERIFY returns from its enclosing function on failure, and the outer lambda
            // returns a list, so it is wrapped in a lambda of its own that returns nothing.
            [&] { QTRY_VERIFY(popup->isVisible()); }();
            const QList<QImage> shot{layout->grab().toImage(), popup->grab().toImage()};
            list->hidePopup();
            return shot;
        };
        const QList<QImage> share = pictures();
        // Restyles the same widgets with the whole sheet, so the second pair of pictures can be
        // compared pixel for pixel with the first.
        ApplyVocoraStyle(layout, TSheet::Whole);
        const QList<QImage> whole = pictures();
        QCOMPARE(share.size(), whole.size());
        for (int i = 0; i < share.size(); ++i)
            QVERIFY2(share[i] == whole[i], i == 0 ? "the view" : "the dropped-down list");
    }

    void addAndRemoveRenumbersAndSelects()
    {
        // The view is placed in the content area only while the project holds commands, and the
        // word length is locked only then too.
        QVERIFY(!FView->IsViewPlaced());
        Record(QStringLiteral("A"));
        QVERIFY(FView->IsViewPlaced());
        QVERIFY(frmSettings->IsWordLengthLocked());
        Record(QStringLiteral("B"));
        Record(QStringLiteral("C"), 2340);
        VerifyInStep({"A", "B", "C"});
        QCOMPARE(Tabs()->TabIndex(), 2);
        QCOMPARE(FView->Page()->IndexEdit->text(), QStringLiteral("2"));
        // 2340 ms shows as seconds and hundredths, "02.34".
        QCOMPARE(FView->Page()->LengthEdit->text(), QStringLiteral("02.34"));
        QCOMPARE(FView->GetVoiceCommand(2)->GetPCMData(), QByteArray(64, char(1)));
        QCOMPARE(FView->GetVoiceCommand(2)->GetVoicePattern(), QByteArray("P-C"));
        QVERIFY(FObserver.Count >= 3);

        // A cancelled recording changes nothing.
        FRecorder.Takes.push_back({8, QString(), {}, 0});
        const int before = FObserver.Count;
        FView->ShowRecordForm();
        VerifyInStep({"A", "B", "C"});
        QCOMPARE(FObserver.Count, before);

        // Removing the middle tab selects the one now at index 1, formerly "C", and renumbers its
        // shown index to "1". Each removal notifies once.
        FView->RemoveTab(Tabs()->Tab(1));
        VerifyInStep({"A", "C"});
        QCOMPARE(Tabs()->TabIndex(), 1);
        QCOMPARE(FView->Page()->IndexEdit->text(), QStringLiteral("1"));
        QCOMPARE(FObserver.Count, before + 1);

        FView->RemoveTab(Tabs()->Tab(1));
        VerifyInStep({"A"});
        QCOMPARE(Tabs()->TabIndex(), 0);
        QCOMPARE(FView->SelectedCommand()->GetName(), QStringLiteral("A"));
        // The page survived its tab.
        QVERIFY(FView->Page()->VoiceCommandLayout->isVisibleTo(FView->ProjectViewLayout));

        // Removing the last tab unplaces the view and unlocks the word length. By then three
        // removals have notified, giving before + 3.
        FView->RemoveTab(Tabs()->Tab(0));
        VerifyInStep({});
        QVERIFY(!FView->IsViewPlaced());
        QVERIFY(!frmSettings->IsWordLengthLocked());
        QCOMPARE(FObserver.Count, before + 3);
    }

    void removeAllTabsLeavesAnEmptyProjectSilently()
    {
        Record(QStringLiteral("A"));
        Record(QStringLiteral("B"));
        const int before = FObserver.Count;
        // Unlike RemoveTab, clearing everything notifies nobody, though it still unplaces the view
        // and unlocks the word length.
        FView->RemoveAllTabs();
        VerifyInStep({});
        QVERIFY(!FView->IsViewPlaced());
        QVERIFY(!frmSettings->IsWordLengthLocked());
        QCOMPARE(FObserver.Count, before);
        Record(QStringLiteral("Again"));
        VerifyInStep({"Again"});
        QVERIFY(FView->IsViewPlaced());
    }

    void openedProjectTakesNamesFromTheList()
    {
        // An opened project replaces the whole list at once; its last command is shown.
        TVoiceCommandList opened;
        for (const char *name : {"Lights", "Fan", "Door"}) {
            auto cmd = std::make_unique<TVoiceCommand>();
            cmd->SetName(QString::fromLatin1(name));
            cmd->SetVIndex(7);
            opened.push_back(std::move(cmd));
        }
        // Reset replaces the list in one step, and the strip and combo follow it with the last
        // command selected.
        FView->CommandList()->Reset(std::move(opened));
        QCOMPARE(Tabs()->TabCount(), 3);
        QCOMPARE(Tabs()->TabIndex(), 2);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Tabs()->Tab(i)->text(), FView->GetVoiceCommand(i)->GetName());
            QCOMPARE(FView->TabListCombo->itemText(i), FView->GetVoiceCommand(i)->GetName());
        }
        // The stored index is shown as it is until the list is renumbered.
        QCOMPARE(FView->Page()->IndexEdit->text(), QStringLiteral("7"));
    }

    // Another project's list in place of one shown: the page shows the new last command wholly,
    // and its rows edit that command.
    void anotherProjectReplacesWhatThePageShows()
    {
        // Builds two commands, C0 and C1, with lengths 0 and 1560 ms. Row AOnRow is set to ON and
        // row 3 to PULSE in each.
        const auto project = [](const QString &ADescription, int AOnRow) {
            TVoiceCommandList commands;
            for (int i = 0; i < 2; ++i) {
                auto command = std::make_unique<TVoiceCommand>();
                command->SetVIndex(i);
                command->SetName(QStringLiteral("C%1").arg(i));
                command->SetDescription(ADescription);
                command->SetLength(1560 * i);
                command->GetAction(AOnRow).SetActCode(acOn);
                command->GetAction(3).SetActCode(acPulse);
                commands.push_back(std::move(command));
            }
            return commands;
        };
        FView->CommandList()->Reset(project(QStringLiteral("old"), 5));
        // The same page object is kept across both Resets, so the checks below show it rebinding
        // to the new command rather than a new page being made.
        TVoiceCommandForm *page = FView->Page();
        QCOMPARE(page->DescriptionEdit->text(), QStringLiteral("old"));
        FView->CommandList()->Reset(project(QString(), 6));
        TVoiceCommand *shown = FView->GetVoiceCommand(1);
        QCOMPARE(page->Command(), shown);
        // The description from the first project does not linger; the page shows C1's empty one.
        QCOMPARE(page->DescriptionEdit->text(), QString());
        QCOMPARE(page->LengthEdit->text(), QStringLiteral("01.56"));
        for (int row = 0; row < TVoiceCommandForm::RowCount; ++row) {
            QCOMPARE(page->Row(row)->VoiceAction(), &shown->GetAction(row));
            QCOMPARE(page->Row(row)->ActionComboText(),
                     row == 6 ? QStringLiteral("ON") : row == 3 ? QStringLiteral("PULSE") : QStringLiteral("NONE"));
        }
        QVERIFY(page->Row(3)->PulseButton()->isVisible());
        // The combo's index is the action code, so choosing acToggle writes it into the shown
        // command's action 7.
        page->Row(7)->Action()->setCurrentIndex(acToggle);
        QCOMPARE(shown->GetAction(7).GetActCode(), int32_t(acToggle));
    }

    void movingTheSelectionNeverNotifies()
    {
        for (const QString &name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")})
            Record(name);
        FView->GetVoiceCommand(0)->SetDescription(QStringLiteral("first"));
        const int before = FObserver.Count;

        // A press and release on tab 0 selects it, and the page shows that command's description.
        QTest::mousePress(Tabs()->Tab(0), Qt::LeftButton);
        QTest::mouseRelease(Tabs()->Tab(0), Qt::LeftButton);
        QCOMPARE(Tabs()->TabIndex(), 0);
        QCOMPARE(FView->Page()->DescriptionEdit->text(), QStringLiteral("first"));

        // Emits activated directly, as if the user had picked item 1 from the list.
        emit FView->TabListCombo->activated(1);
        QCOMPARE(Tabs()->TabIndex(), 1);
        // The list button drops down the list of every command (built on this first drop), with
        // the current one chosen.
        QTest::mouseClick(FView->TabListCombo, Qt::LeftButton);
        QAbstractItemView *list = FView->TabListCombo->view();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(list->currentIndex().row(), 1);
        // The dropped-down list uses the combo's pixel size.
        QCOMPARE(list->font().pixelSize(), FView->TabListCombo->font().pixelSize());
        FView->TabListCombo->hidePopup();
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(Tabs()->TabIndex(), 1);

        bool accepted = false;
        // A positive delta moves one tab right, a negative one moves one tab left, and a zero
        // delta moves nothing. None of these moves notifies.
        SendWheel(Tabs(), 120, &accepted);
        QCOMPARE(Tabs()->TabIndex(), 2);
        // Past the last tab the wheel does nothing, and is still consumed.
        SendWheel(Tabs(), 120, &accepted);
        QCOMPARE(Tabs()->TabIndex(), 2);
        QVERIFY(accepted);
        SendWheel(Tabs(), -120, &accepted);
        QCOMPARE(Tabs()->TabIndex(), 1);
        SendWheel(Tabs(), 0, &accepted);
        QCOMPARE(Tabs()->TabIndex(), 1);
        QCOMPARE(FObserver.Count, before);
    }

    void editsNotify()
    {
        Record(QStringLiteral("One"));
        Record(QStringLiteral("Two"));
        int before = FObserver.Count;

        QLineEdit *description = FView->Page()->DescriptionEdit;
        description->setFocus();
        // Each keystroke is an edit of its own: "go" gives two notifications.
        QTest::keyClicks(description, QStringLiteral("go"));
        QCOMPARE(FView->GetVoiceCommand(1)->GetDescription(), QStringLiteral("go"));
        QCOMPARE(FObserver.Count, before + 2);

        before = FObserver.Count;
        TActionListItem *row = FView->Page()->Row(4);
        // Only the selected command (index 1) changes, and command 0 keeps acNone.
        row->Action()->setCurrentIndex(acToggle);
        QCOMPARE(FView->GetVoiceCommand(1)->GetAction(4).GetActCode(), acToggle);
        QCOMPARE(FView->GetVoiceCommand(0)->GetAction(4).GetActCode(), acNone);
        QCOMPARE(FObserver.Count, before + 1);

        // A row whose pulse timing was saved.
        TVoiceActionTime timing = FView->GetVoiceCommand(1)->GetAction(4).GetActTime();
        const TVoiceActionTime before4 = timing;
        timing.base += 10;
        // Emits the signal as if the row's timing card had saved base + 10. The view copies the
        // new timing into the command and notifies once.
        emit row->TimingSaved(before4, timing);
        QCOMPARE(FView->GetVoiceCommand(1)->GetAction(4).GetActTime(), timing);
        QCOMPARE(FObserver.Count, before + 2);
        // Anyone else is ignored.
        FView->Notify(FForm.get());
        QCOMPARE(FObserver.Count, before + 2);
    }

    void settingsPageRefreshesAliases()
    {
        Record(QStringLiteral("One"));
        const QString old = frmSettings->GetPinAlias(2);
        // Pin aliases live on the settings page that outlives each test, so the old alias is
        // restored at the end. Each change reaches the row only through NotifyObservers.
        frmSettings->SetPinAlias(2, QStringLiteral("Pump"));
        frmSettings->NotifyObservers();
        QCOMPARE(FView->Page()->Row(2)->AliasShownText(), QStringLiteral("Pump"));
        frmSettings->SetPinAlias(2, old);
        frmSettings->NotifyObservers();
        QCOMPARE(FView->Page()->Row(2)->AliasShownText(), old);
    }

    void reRecordingKeepsIndexDescriptionAndActions()
    {
        Record(QStringLiteral("Lamp"));
        Record(QStringLiteral("Fan"));
        TVoiceCommand *fan = FView->GetVoiceCommand(1);
        fan->SetDescription(QStringLiteral("cools"));
        fan->GetAction(3).SetActCode(acPulse);
        const int before = FObserver.Count;

        // An accepted take of 990 ms renames "Fan" to "Ceiling fan" and replaces its PCM and
        // length. The description and the PULSE action on row 3 stay as they were.
        FRecorder.Takes.push_back({1, QStringLiteral("Ceiling fan"), QByteArray(10, 'x'), 990});
        // Returns false for a normal finish. true is reserved for leaving through the settings
        // link, as the take below shows.
        QVERIFY(!FView->EditVoiceCmd());
        QCOMPARE(FRecorder.Title, QStringLiteral("Edit Voice Command"));
        QVERIFY(FRecorder.Recorded);
        VerifyInStep({"Lamp", "Ceiling fan"});
        QCOMPARE(fan->GetPCMData(), QByteArray(10, 'x'));
        QCOMPARE(fan->GetLength(), 990);
        QCOMPARE(fan->GetDescription(), QStringLiteral("cools"));
        QCOMPARE(fan->GetAction(3).GetActCode(), acPulse);
        // 990 ms is shown as "00.99".
        QCOMPARE(FView->Page()->LengthEdit->text(), QStringLiteral("00.99"));
        QVERIFY(!FView->EditVoice());
        QVERIFY(FObserver.Count > before);
        // The caption's tab was refitted to the longer name.
        QVERIFY(Tabs()->Tab(1)->width() > Tabs()->Tab(0)->width());

        // Left through the settings link: the caller opens the settings page.
        FRecorder.Takes.push_back({8, QString(), {}, 0, true});
        QVERIFY(FView->EditVoiceCmd());
        QVERIFY(!FView->EditVoice());
        VerifyInStep({"Lamp", "Ceiling fan"});

        // No board: the card never opens.
        const int execs = FRecorder.ExecCount;
        // With the check failing, Exec is never called and ExecCount stays the same.
        FView->SetReadyCheck([] { return false; });
        QVERIFY(!FView->EditVoiceCmd());
        QCOMPARE(FRecorder.ExecCount, execs);
    }

    // With more tabs than the window holds, the selected tab shows with as many left
    // neighbours as fit, then right neighbours; the first shown is indented 46.
    void scrollingTheStrip_data()
    {
        QTest::addColumn<int>("select");
        QTest::newRow("last") << 11;
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 6;
        QTest::newRow("second") << 1;
    }
    void scrollingTheStrip()
    {
        QFETCH(int, select);
        // Twelve commands with "Command N" captions overflow the strip.
        for (int i = 0; i < 12; ++i)
            Record(QStringLiteral("Command %1").arg(i + 1));
        // activated is called like a plain function to select the tab.
        FView->TabListCombo->activated(select);
        QCOMPARE(Tabs()->TabIndex(), select);

        // Collects the visible tabs and requires them to form one unbroken run that contains the
        // selected tab.
        int first = -1, last = -1;
        for (int i = 0; i < Tabs()->TabCount(); ++i) {
            if (Tabs()->Tab(i)->isHidden())
                continue;
            if (first < 0)
                first = i;
            else
                QCOMPARE(i, last + 1); // the shown tabs are one run
            last = i;
        }
        QVERIFY(first <= select && select <= last);
        auto width = [this](int AFrom, int ATo) {
            int sum = 0;
            for (int i = AFrom; i <= ATo; ++i)
                sum += Tabs()->Tab(i)->width();
            return sum;
        };
        QVERIFY(width(first, last) <= TProjectViewForm::TabWindowWidth);
        // The run must be as large as it can be. With tabs 100 wide and a 400 window, selecting 6
        // shows tabs 3 to 6: adding tab 2 gives 500, and adding tab 7 gives 500.
        if (first > 0)
            QVERIFY(width(first - 1, select) > TProjectViewForm::TabWindowWidth);
        if (last < Tabs()->TabCount() - 1)
            QVERIFY(width(first, last + 1) > TProjectViewForm::TabWindowWidth);
        QCOMPARE(Tabs()->Tab(first)->x(), TProjectViewForm::TabWindowLeft);
        QCOMPARE(Tabs()->Tab(first)->MarginLeft(), TProjectViewForm::TabWindowLeft);
        // Visible tabs follow each other with no gap: each one starts where the previous one ends.
        for (int i = first + 1; i <= last; ++i)
            QCOMPARE(Tabs()->Tab(i)->x(), Tabs()->Tab(i - 1)->x() + Tabs()->Tab(i - 1)->width());
        QVERIFY(Tabs()->Tab(last)->x() + Tabs()->Tab(last)->width() <= TProjectViewForm::TabWindowRight);
        QVERIFY(first > 0 || last < 11); // twelve tabs never all fit
    }

    // A project of many commands opens with the buttons of the tabs in view alone; a tab
    // scrolled into view comes with its caption and its place.
    void manyCommandsMakeOnlyTheTabsInView()
    {
        TVoiceCommandList commands;
        for (int i = 0; i < 60; ++i) {
            auto command = std::make_unique<TVoiceCommand>();
            command->SetVIndex(i);
            command->SetName(QStringLiteral("Command %1").arg(i + 1));
            commands.push_back(std::move(command));
        }
        // Resetting to 60 commands builds buttons only for the tabs in view, at most 10 here, each
        // captioned by its own index.
        FView->CommandList()->Reset(std::move(commands));
        QCOMPARE(Tabs()->TabCount(), 60);
        QCOMPARE(Tabs()->TabIndex(), 59);
        const auto made = [this] { return Tabs()->findChildren<TVoiceCommandTab *>().size(); };
        QVERIFY2(made() > 0 && made() <= 10, qPrintable(QString::number(made())));
        for (TVoiceCommandTab *tab : Tabs()->findChildren<TVoiceCommandTab *>()) {
            QVERIFY(!tab->isHidden());
            QCOMPARE(tab->text(), QStringLiteral("Command %1").arg(Tabs()->IndexOf(tab) + 1));
        }
        FView->TabListCombo->activated(0);
        QCOMPARE(Tabs()->TabIndex(), 0);
        TVoiceCommandTab *first = Tabs()->Tab(0);
        QVERIFY(!first->isHidden());
        QVERIFY(first->isChecked());
        QCOMPARE(first->text(), QStringLiteral("Command 1"));
        QCOMPARE(first->x(), TProjectViewForm::TabWindowLeft);
        // A tab scrolled into view gets the width of its caption plus TabTextMargin.
        QCOMPARE(first->width(), Tabs()->CaptionWidth(first->text(), TProjectViewForm::TabTextMargin));
        // Jumping from the end to the start builds at most 20 buttons in all, not one per command.
        QVERIFY(made() <= 20);
        // Gone and renamed tabs keep the strip and its buttons in step.
        FView->CommandList()->Take(0);
        QCOMPARE(Tabs()->TabCount(), 59);
        QCOMPARE(Tabs()->Tab(0)->text(), QStringLiteral("Command 2"));
        QVERIFY(!Tabs()->Tab(0)->isHidden());
    }

    void tabListWidensAndShrinks()
    {
        Record(QStringLiteral("A"));
        Record(QStringLiteral("B"));
        FView->SetFocusToTab(0);
        // Dropped down, the list button widens to the left: x 256 and width 142, ending at 398.
        // Closed, it is x 380 and width 18, which also ends at 398, so its right edge never moves.
        FView->TabListButtonClick();
        QCOMPARE(FView->TabListCombo->geometry().topLeft(), QPoint(256, 2));
        QCOMPARE(FView->TabListCombo->width(), 142);
        QCOMPARE(FView->TabListCombo->currentIndex(), 0);
        QCOMPARE(FView->TabListCombo->maxVisibleItems(), 15);
        FView->TabListCombo->hidePopup();
        QCOMPARE(FView->TabListCombo->geometry().topLeft(), QPoint(380, 2));
        QCOMPARE(FView->TabListCombo->width(), 18);
    }

    // A clicked tab is the selected one and shows as such; the one before no longer does.
    void clickedTabShowsSelected()
    {
        Record(QStringLiteral("A"));
        Record(QStringLiteral("B"));
        Record(QStringLiteral("C"));
        // The repeated click on 1 shows that clicking the selected tab keeps it checked rather
        // than toggling it off.
        for (const int clicked : {0, 1, 1}) {
            QTest::mouseClick(Tabs()->Tab(clicked), Qt::LeftButton);
            QCOMPARE(Tabs()->TabIndex(), clicked);
            for (int i = 0; i < Tabs()->TabCount(); ++i)
                QCOMPARE(Tabs()->Tab(i)->isChecked(), i == clicked);
        }
    }

    // "List all voice commands" drops down with every command in view, and its balloon goes
    // when the list comes.
    void tabListShowsEveryCommand_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
        // Fifteen equals the 15 visible items set when the list drops down, so every row must
        // still fit without scrolling.
        QTest::newRow("fifteen") << 15;
    }
    void tabListShowsEveryCommand()
    {
        QFETCH(int, count);
        for (int i = 0; i < count; ++i)
            Record(QStringLiteral("Command %1").arg(i + 1));
        QComboBox *list = FView->TabListCombo;
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        // The synthetic enter brings up the hint balloon over the list button, and the click that
        // drops the list hides it.
        QCoreApplication::sendEvent(list, &enter);
        QVERIFY(FForm->HintForm->isVisible());
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("List all voice commands"));
        QTest::mouseClick(list, Qt::LeftButton);
        QAbstractItemView *view = list->view();
        QTRY_VERIFY(view->isVisible());
        QVERIFY(!FForm->HintForm->isVisible());
        const QRect shown = view->viewport()->rect();
        for (int i = 0; i < count; ++i) {
            const QRect row = view->visualRect(list->model()->index(i, 0));
            QVERIFY2(shown.contains(row), qPrintable(QStringLiteral("row %1 at %2..%3 of 0..%4")
                                                         .arg(i).arg(row.top()).arg(row.bottom()).arg(shown.bottom())));
        }
        // Dark from edge to edge: no light strip above or below the items.
        const QImage shot = view->window()->grab().toImage();
        for (int y = 0; y < shot.height(); ++y) {
            int light = 0;
            for (int x = 0; x < shot.width(); ++x)
                light += QColor(shot.pixel(x, y)).lightnessF() > 0.85 ? 1 : 0;
            // Each line of the popup must have fewer than four fifths of its pixels with lightness
            // above 0.85. For a width of 142, that allows at most 113 light pixels.
            QVERIFY2(light * 5 < shot.width() * 4, qPrintable(QStringLiteral("light line %1").arg(y)));
        }
        list->hidePopup();
        QTRY_VERIFY(!view->isVisible());
    }

    // A row lit by the mouse goes dark when its list is dismissed with a click elsewhere (the
    // row never hears the mouse leave while its list is down); the pulse balloon goes with the
    // click that drops the list down, and lets clicks through to the fields under it.
    void hoverEndsWithTheDismissedList()
    {
        Record(QStringLiteral("A"));
        TActionListItem *row = FView->Page()->Row(0);
        QComboBox *combo = row->Action();
        // PULSE is chosen so that hovering the combo raises the pulse hint.
        combo->setCurrentIndex(acPulse);
        // The hint window is transparent for input, so clicks pass through it to the fields below.
        QVERIFY(FForm->HintForm->windowFlags().testFlag(Qt::WindowTransparentForInput));

        // Moves the real cursor onto the combo as well, so it agrees with the synthetic enter
        // events.
        QCursor::setPos(combo->mapToGlobal(combo->rect().center()));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(row, &enter);
        QCoreApplication::sendEvent(combo, &enter);
        QVERIFY(row->IsLit());
        QTRY_VERIFY(FForm->HintForm->isVisible());
        QCOMPARE(FForm->HintForm->Control(), combo);

        QTest::mouseClick(combo, Qt::LeftButton);
        QWidget *popup = combo->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(!FForm->HintForm->isVisible());

        // The click lands well away from the row and the list.
        const QPoint elsewhere = FForm->mapToGlobal(QPoint(FForm->width() / 2, FForm->height() - 30));
        QVERIFY(!row->rect().contains(row->mapFromGlobal(elsewhere)));
        QCursor::setPos(elsewhere);
        // The click is delivered to the popup at a point outside it, which dismisses the list. The
        // row must then turn dark even though it never got a leave event.
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->mapFromGlobal(elsewhere));
        QTRY_VERIFY(!popup->isVisible());
        QVERIFY(!row->IsLit());
        // The unlit alias colour is 0xB8B8B8.
        QCOMPARE(row->AliasTextColor(), QColor(0xB8B8B8));
        QVERIFY(!FForm->HintForm->isVisible());
    }

    // A long alias ends in an ellipsis before the Action column; the whole of it is its tool tip.
    void longAliasIsCutWithAnEllipsis()
    {
        Record(QStringLiteral("A"));
        const QString old = frmSettings->GetPinAlias(1);
        const QString alias = QStringLiteral("Kitchen lamp over the big dining table");
        frmSettings->SetPinAlias(1, alias);
        frmSettings->NotifyObservers();
        TActionListItem *row = FView->Page()->Row(1);
        const QString shown = row->AliasShownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // The text's right edge is the alias area's left plus the shown text's advance, and it
        // must stay left of the Action combo.
        const int textRight = TActionListItem::AliasRect().left() + row->fontMetrics().horizontalAdvance(shown);
        QVERIFY(textRight < row->Action()->geometry().left());
        QCOMPARE(row->AliasLabelText(), alias);
        // The tool tip over the alias tells the whole of it; over the list, nothing of it.
        const auto askTipAt = [row](QPoint AAt) {
            // Delivers a tool tip request at a given point on the row, the same way a hovering
            // mouse would.
            QHelpEvent help(QEvent::ToolTip, AAt, row->mapToGlobal(AAt));
            QCoreApplication::sendEvent(row, &help);
        };
        askTipAt(TActionListItem::AliasRect().center());
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), alias);
        askTipAt(row->Action()->geometry().center());
        QTRY_VERIFY(!QToolTip::isVisible());
        frmSettings->SetPinAlias(1, old);
        frmSettings->NotifyObservers();
        QCOMPARE(row->AliasShownText(), old);
        // Once a short alias is back, no tool tip appears over it.
        askTipAt(TActionListItem::AliasRect().center());
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void playbackBlocksInputUntilFinished()
    {
        Record(QStringLiteral("Hello"));
        QToolButton *play = FView->Page()->PlayButton;
        play->click();
        QCOMPARE(FSound.Created, 1);
        QVERIFY(FSound.Started);
        QCOMPARE(FSound.Data, FView->GetVoiceCommand(0)->GetPCMData());
        // Tag 1 on the play button marks a running playback, and the disable layer is shown
        // meanwhile.
        QCOMPARE(TControlUtils::GetTag(play), 1);
        QVERIFY(FForm->PlayDisableLayout->isVisible());

        FSound.Position = 1234;
        // The field follows the position: 1234 ms shows as "01.23".
        QTRY_COMPARE(FView->Page()->LengthEdit->text(), QStringLiteral("01.23"));
        FSound.Finished = true;
        QTRY_VERIFY(!FView->IsPlaying());
        QCOMPARE(TControlUtils::GetTag(play), 0);
        QVERIFY(!play->isChecked());
        QVERIFY(!FForm->PlayDisableLayout->isVisible());
        // Played to its end, the length field keeps the last position.
        QCOMPARE(FView->Page()->LengthEdit->text(), QStringLiteral("01.23"));

        // The button again stops a playback part way: the sound is told, and the field shows
        // the command's length again.
        FSound = TFakePlaybackState();
        FSound.Position = 300;
        play->click();
        QTRY_COMPARE(FView->Page()->LengthEdit->text(), QStringLiteral("00.30"));
        play->click();
        QVERIFY(FSound.Stopped);
        QVERIFY(!FView->IsPlaying());
        QCOMPARE(TControlUtils::GetTag(play), 0);
        QVERIFY(!FForm->PlayDisableLayout->isVisible());
        // Stopped part way, the field shows the command's 1560 ms again as "01.56".
        QCOMPARE(FView->Page()->LengthEdit->text(), QStringLiteral("01.56"));
    }

    // The waveform beside the play button shows the selected command; a click on it plays, the
    // cursor follows the sound, and a second click (through the layer that blocks the window
    // meanwhile) stops it.
    void waveformClickPlaysAndStops()
    {
        Record(QStringLiteral("Hi"));
        Record(QStringLiteral("World"));
        TWaveformView *wave = FView->Page()->Waveform;
        QCOMPARE(wave->Pcm(), FView->GetVoiceCommand(1)->GetPCMData());
        QTest::mouseClick(Tabs()->Tab(0), Qt::LeftButton);
        QCOMPARE(Tabs()->TabIndex(), 0);
        QCOMPARE(wave->Pcm(), FView->GetVoiceCommand(0)->GetPCMData());
        QVERIFY(wave->isVisible());

        const auto clickWaveform = [&] {
            // Where the user clicks: whatever lies over the waveform's middle gets the click.
            QWidget *window = FForm.get();
            const QPoint at = wave->mapTo(window, wave->rect().center());
            // childAt finds whatever widget lies on top at that point. On the second click that is
            // the disable layer, and the click there still stops the sound.
            QWidget *target = window->childAt(at);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
        };
        clickWaveform();
        QCOMPARE(FSound.Created, 1);
        QVERIFY(FSound.Started);
        QCOMPARE(FSound.Data, FView->GetVoiceCommand(0)->GetPCMData());
        QVERIFY(FForm->PlayDisableLayout->isVisible());
        FSound.Position = 1;
        QTRY_COMPARE(wave->CursorMs(), 1);
        clickWaveform();
        QVERIFY(FSound.Stopped);
        QVERIFY(!FView->IsPlaying());
        // Stopping creates no second playback.
        QCOMPARE(FSound.Created, 1);
        // After the stop the waveform's cursor returns to -1.
        QCOMPARE(wave->CursorMs(), -1);
        QCOMPARE(TControlUtils::GetTag(FView->Page()->PlayButton), 0);
    }

    // A new recording over a running playback stops it first: the card records and plays.
    void recordingStopsThePlayback()
    {
        Record(QStringLiteral("Hello"));
        FView->Page()->PlayButton->click();
        QVERIFY(FView->IsPlaying());
        Record(QStringLiteral("World"));
        QVERIFY(FSound.Stopped);
        QVERIFY(!FView->IsPlaying());
        QVERIFY(!FForm->PlayDisableLayout->isVisible());
    }

    void playbackThatCannotStartReleasesTheButton()
    {
        Record(QStringLiteral("Hello"));
        struct TBroken : IPlayback {
            void SetSoundData(const QByteArray &) override {}
            // Start throws. The click still returns, and the button, the layer and the playing
            // state are all released.
            void Start() override { throw std::runtime_error("no output device"); }
            uint32_t PositionMs() const override { return 0; }
            bool Finished() const override { return false; }
            void Stop() override {}
        };
        FView->SetPlaybackFactory([] { return std::make_unique<TBroken>(); });
        FView->Page()->PlayButton->click();
        QCOMPARE(TControlUtils::GetTag(FView->Page()->PlayButton), 0);
        QVERIFY(!FForm->PlayDisableLayout->isVisible());
        QVERIFY(!FView->IsPlaying());
    }

    // The hint over a PULSE action shows that row's own timing.
    void pulseHintShowsTheRowsOwnValues()
    {
        Record(QStringLiteral("One"));
        TVoiceCommand *cmd = FView->GetVoiceCommand(0);
        cmd->GetAction(5).GetActTime() = TVoiceActionTime{700, 20, 9};
        cmd->GetAction(5).SetActCode(acPulse);
        // Refreshes the page after the command was changed directly.
        FView->UpdateVoiceCommandForm();
        TActionListItem *row = FView->Page()->Row(3);
        row->Action()->setCurrentIndex(acPulse);

        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(row->Action(), &enter);
        QTRY_VERIFY(FForm->HintForm->isVisible());
        // Row 3 was just set to PULSE and shows that action's default timing.
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("T = 100 ms  D = 50 %  N = 0"));
        QCOMPARE(FForm->HintForm->Control(), row->Action());
        QVERIFY(row->IsLit());

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row->Action(), &leave);
        QTRY_VERIFY(!FForm->HintForm->isVisible());
        QVERIFY(!row->IsLit());

        // Another row's own values.
        QCoreApplication::sendEvent(FView->Page()->Row(5)->Action(), &enter);
        QTRY_VERIFY(FForm->HintForm->isVisible());
        // The hint shows the row's own timing: {700, 20, 9} reads as T 700 ms, D 20 % and N 9.
        QCOMPARE(FForm->HintForm->HintLabel()->text(), QStringLiteral("T = 700 ms  D = 20 %  N = 9"));
        QCoreApplication::sendEvent(FView->Page()->Row(5)->Action(), &leave);

        // No hint over any other action.
        QTRY_VERIFY(!FForm->HintForm->isVisible());
        QCoreApplication::sendEvent(FView->Page()->Row(0)->Action(), &enter);
        // Row 0 is not PULSE, so the hint is never tied to its combo.
        QVERIFY(FForm->HintForm->Control() != FView->Page()->Row(0)->Action());
    }
};

QTEST_MAIN(TProjectViewTest)
#include "tst_projectview.moc"
