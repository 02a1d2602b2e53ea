/*
 * Compares the voice patterns of every pair of the project's commands, shows the distances in a
 * heat map, and lists the pairs within the threshold plus the margin, each with buttons that
 * record a command again. SetProject ties the command list's and settings' signals to
 * ScheduleRefresh, whose zero-interval single-shot timer folds a burst of changes into one
 * Refresh. Refresh rebuilds the names and templates, runs commandcheck::Check, shows or hides the
 * card's parts, then calls ShowPairs. A change of margin reruns only ShowPairs and the map's
 * margin, since the distances do not depend on it. FRerecording holds refreshes back while a
 * re-recording runs, and ShowPairs puts the keyboard back on the same command after each rebuild.
 */
#include "views/unCheckCommandsForm.h"

#include "model/unCommandList.h"
#include "model/unProjectSettings.h"
#include "model/unSoundsAlike.h"
#include "model/unVoiceCommand.h"
#include "ui/unArt.h"
#include "ui/unDialogForm.h"
#include "ui/unHelp.h"
#include "views/unCommandHeatMap.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
// A project of look-alike takes could list thousands of pairs; the nearest are the ones to act on.
constexpr int MaxListedPairs = 50;
constexpr int RowHeight = 28;
constexpr QSize RecordIcon{14, 14};
// Commands without a usable recording named in the card; the rest are counted, all in the tip.
constexpr int NamedUnusable = 3;

// A re-record button showing as much of the command's name as its width allows.
class TNameButton : public QPushButton
{
public:
    // Keeps the whole name so that each resize cuts from it rather than from text that was already
    // cut.
    TNameButton(const QString &AName, QWidget *AParent) : QPushButton(AParent), FName(AName) { setText(AName); }

protected:
    void resizeEvent(QResizeEvent *AEvent) override
    {
        QPushButton::resizeEvent(AEvent);
        // Room for the icon, the gap after it and the padding on both sides.
        const int room = width() - iconSize().width() - 22;
        // Names often differ only at their end ("... lights on", "... lights off"): keep both ends.
        setText(fontMetrics().elidedText(FName, Qt::ElideMiddle, std::max(room, 0)));
    }

private:
    // Because elision always starts from this full name, widening the button brings back the
    // letters an earlier, narrower width removed.
    const QString FName;
};

// A small square in the colour's #RRGGBB name, as rich text; it only renders because the legend
// label is set to Qt::RichText.
QString Swatch(const QColor &AColor)
{
    return QStringLiteral("<span style=\"color:%1\">&#9632;</span>").arg(AColor.name());
}
} // namespace

// Builds the card top to bottom in one column; the stretch factors 3, 2 and 1 give the heat map,
// the pair list and the empty note their shares of the spare height. The timer and the margin
// connection are made last because they use widgets built above.
TCheckCommandsForm::TCheckCommandsForm(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 560))
{
    setObjectName(QStringLiteral("CheckCommandsForm"));
    setAccessibleName(QStringLiteral("Check commands"));
    DialogPanel()->setObjectName(QStringLiteral("CheckCommandsPanel"));
    QFrame *card = DialogPanel();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);

    TitleLabel = new QLabel(QStringLiteral("Check commands"), card);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setProperty("cardTitle", true);
    column->addWidget(TitleLabel);

    ThresholdLabel = new QLabel(card);
    ThresholdLabel->setObjectName(QStringLiteral("ThresholdLabel"));
    ThresholdLabel->setWordWrap(true);
    column->addWidget(ThresholdLabel);

    BuildMarginRow(card);
    column->addWidget(FMarginRow);

    HeatMap = new TCommandHeatMap(card);
    column->addWidget(HeatMap, 3);

    LegendLabel = new QLabel(card);
    LegendLabel->setObjectName(QStringLiteral("LegendLabel"));
    LegendLabel->setTextFormat(Qt::RichText);
    LegendLabel->setWordWrap(true);
    column->addWidget(LegendLabel);

    UnusableLabel = new QLabel(card);
    UnusableLabel->setObjectName(QStringLiteral("UnusableLabel"));
    UnusableLabel->setWordWrap(true);
    UnusableLabel->hide();
    column->addWidget(UnusableLabel);

    PairsLabel = new QLabel(QStringLiteral("May be confused, nearest first. Click a command to record it again:"), card);
    PairsLabel->setObjectName(QStringLiteral("PairsLabel"));
    PairsLabel->setWordWrap(true);
    column->addWidget(PairsLabel);

    BuildPairList(card);
    column->addWidget(PairList, 2);

    EmptyLabel = new QLabel(card);
    EmptyLabel->setObjectName(QStringLiteral("EmptyLabel"));
    EmptyLabel->setWordWrap(true);
    EmptyLabel->setAlignment(Qt::AlignCenter);
    EmptyLabel->hide();
    column->addWidget(EmptyLabel, 1);

    // With interval 0 and single shot, any number of model signals in one pass of the event loop
    // give one Refresh; start() on a running timer simply restarts it.
    FRefreshTimer = new QTimer(this);
    FRefreshTimer->setSingleShot(true);
    FRefreshTimer->setInterval(0);
    connect(FRefreshTimer, &QTimer::timeout, this, &TCheckCommandsForm::Refresh);
    // Only the map's margin and the listed pairs depend on the margin, so the costly comparison is
    // not run again here.
    connect(MarginEdit, &QDoubleSpinBox::valueChanged, this, [this](double AMargin) {
        HeatMap->SetMargin(AMargin);
        ShowPairs();
    });
    // Widgets created after the close button stack above it; raising it keeps it visible and
    // clickable over the column.
    CloseButton()->raise();
}

// The margin field allows 0 to 50 with one decimal and steps of 1; both step buttons go through
// stepBy, so they stay within that range.
void TCheckCommandsForm::BuildMarginRow(QWidget *ACard)
{
    FMarginRow = new QWidget(ACard);
    auto *marginRow = new QHBoxLayout(FMarginRow);
    marginRow->setContentsMargins(0, 0, 0, 0);
    marginRow->setSpacing(6);
    auto *marginCaption = new QLabel(QStringLiteral("&Margin:"), FMarginRow);
    marginCaption->setObjectName(QStringLiteral("MarginCaption"));
    MarginEdit = new QDoubleSpinBox(FMarginRow);
    MarginEdit->setObjectName(QStringLiteral("MarginEdit"));
    MarginEdit->setRange(0, 50);
    MarginEdit->setDecimals(1);
    MarginEdit->setSingleStep(1);
    MarginEdit->setValue(commandcheck::DEFAULT_MARGIN);
    MarginEdit->setFixedWidth(56);
    // Buttons of the card's own size beside the field; the keyboard has the arrow keys.
    MarginEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    MarginEdit->setAlignment(Qt::AlignCenter);
    MarginEdit->setAccessibleName(QStringLiteral("Margin above the threshold"));
    marginCaption->setBuddy(MarginEdit);
    // The step buttons take no focus, so clicking them leaves the keyboard in the field;
    // auto-repeat keeps stepping while a button is held.
    const auto stepButton = [this](const QString &AText, const QString &AHint, int ASteps) {
        auto *button = new QToolButton(FMarginRow);
        button->setObjectName(ASteps < 0 ? QStringLiteral("MarginDown") : QStringLiteral("MarginUp"));
        button->setText(AText);
        button->setToolTip(AHint);
        button->setAccessibleName(AHint);
        button->setFixedSize(26, 26);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, MarginEdit, [this, ASteps] { MarginEdit->stepBy(ASteps); });
        return button;
    };
    marginRow->addWidget(marginCaption);
    marginRow->addWidget(stepButton(QStringLiteral("\u2212"), QStringLiteral("Smaller margin"), -1));
    marginRow->addWidget(MarginEdit);
    marginRow->addWidget(stepButton(QStringLiteral("+"), QStringLiteral("Larger margin"), 1));
    marginRow->addStretch(1);
}

// The inner widget holds the note label and a trailing stretch; rows are later inserted before the
// stretch so they stay packed at the top. With the horizontal scroll bar off and the widget
// resizable, rows fit the viewport's width and their buttons cut names instead of scrolling.
void TCheckCommandsForm::BuildPairList(QWidget *ACard)
{
    PairList = new QScrollArea(ACard);
    PairList->setObjectName(QStringLiteral("PairList"));
    PairList->setWidgetResizable(true);
    PairList->setFrameShape(QFrame::NoFrame);
    PairList->setFocusPolicy(Qt::NoFocus);
    PairList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FPairRows = new QWidget(PairList);
    FPairRows->setObjectName(QStringLiteral("PairRows"));
    FPairLayout = new QVBoxLayout(FPairRows);
    FPairLayout->setContentsMargins(0, 0, 0, 0);
    FPairLayout->setSpacing(4);
    FNoPairsLabel = new QLabel(FPairRows);
    FNoPairsLabel->setObjectName(QStringLiteral("NoPairsLabel"));
    FNoPairsLabel->setWordWrap(true);
    FPairLayout->addWidget(FNoPairsLabel);
    FPairLayout->addStretch(1);
    PairList->setWidget(FPairRows);
}


TCheckCommandsForm::~TCheckCommandsForm() = default;

// Every connection from the old list and settings to this card is dropped first, so a previous
// project can no longer trigger refreshes. The destroyed handlers clear the pointers, so Refresh
// treats a vanished list as zero commands.
void TCheckCommandsForm::SetProject(const TCommandList *ACommands, const TProjectSettings *ASettings)
{
    if (FCommands)
        disconnect(FCommands, nullptr, this, nullptr);
    if (FSettings)
        disconnect(FSettings, nullptr, this, nullptr);
    FCommands = ACommands;
    FSettings = ASettings;
    if (FCommands) {
        connect(FCommands, &TCommandList::Inserted, this, &TCheckCommandsForm::ScheduleRefresh);
        connect(FCommands, &TCommandList::Removed, this, &TCheckCommandsForm::ScheduleRefresh);
        connect(FCommands, &TCommandList::Moved, this, &TCheckCommandsForm::ScheduleRefresh);
        connect(FCommands, &TCommandList::Changed, this, &TCheckCommandsForm::ScheduleRefresh);
        connect(FCommands, &TCommandList::WasReset, this, &TCheckCommandsForm::ScheduleRefresh);
        connect(FCommands, &QObject::destroyed, this, [this] { FCommands = nullptr; });
    }
    if (FSettings) {
        connect(FSettings, &TProjectSettings::Changed, this, &TCheckCommandsForm::ScheduleRefresh);
        connect(FSettings, &QObject::destroyed, this, [this] { FSettings = nullptr; });
    }
    // Does nothing while the card is hidden; FormShow refreshes when it next appears.
    ScheduleRefresh();
}

double TCheckCommandsForm::Margin() const
{
    return MarginEdit->value();
}

QList<QPushButton *> TCheckCommandsForm::RerecordButtons() const
{
    return FButtons;
}

// Zero or fewer commands and exactly one get their own sentences; an empty result for two or more
// means the commands can be compared.
QString TCheckCommandsForm::NothingToCompareText(int ACount)
{
    if (ACount <= 0)
        return QStringLiteral("This project has no commands yet. Record two or more, and this card shows whether "
                              "the board can tell them apart.");
    if (ACount == 1)
        return QStringLiteral("This project has one command, so there is nothing it could be confused with yet. "
                              "Record another, and this card shows whether the board can tell them apart.");
    return QString();
}

void TCheckCommandsForm::ScheduleRefresh()
{
    // Hidden, the next showing compares afresh; during a re-recording the card waits for its end.
    if (isVisible() && !FRerecording)
        FRefreshTimer->start();
}

// Stops the timer first so that a refresh already pending does not run again right after this one.
void TCheckCommandsForm::Refresh()
{
    FRefreshTimer->stop();
    const int count = FCommands ? FCommands->Count() : 0;
    // The threshold falls back to the project default when no settings are set.
    FThreshold = FSettings ? double(FSettings->GetMaxDistance()) : double(TProjectSettings::DefaultMaxDistance);
    QStringList names;
    std::vector<commandcheck::TTemplateBytes> templates;
    templates.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const TVoiceCommand *command = FCommands->At(i);
        names << command->GetName();
        const QByteArray &pattern = command->GetVoicePattern();
        // Each template is only a pointer and length over the command's pattern bytes, handed
        // straight to Check within this call.
        templates.push_back({reinterpret_cast<const uint8_t *>(pattern.constData()), size_t(pattern.size())});
    }
    QString problem;
    try {
        FMatrix = commandcheck::Check(templates);
    } catch (const std::exception &AError) {
        // Out of memory on a huge project: say so rather than end the program.
        FMatrix = commandcheck::TMatrix();
        problem = QStringLiteral("The commands could not be compared: %1").arg(QString::fromUtf8(AError.what()));
    }

    // A failed comparison wins over the count: its message replaces the map and the list just as
    // the empty-project sentences do. For example, one command gives a non-empty text, so compared
    // is false and only EmptyLabel shows.
    const QString nothing = problem.isEmpty() ? NothingToCompareText(count) : problem;
    const bool compared = nothing.isEmpty();
    EmptyLabel->setText(nothing);
    EmptyLabel->setVisible(!compared);
    for (QWidget *part : {static_cast<QWidget *>(ThresholdLabel), static_cast<QWidget *>(FMarginRow),
                          static_cast<QWidget *>(HeatMap),
                          static_cast<QWidget *>(LegendLabel), static_cast<QWidget *>(PairsLabel),
                          static_cast<QWidget *>(PairList)})
        part->setVisible(compared);

    HeatMap->SetData(names, FMatrix, FThreshold, Margin());
    QStringList unusable;
    // Lists, in quotes, each command whose template Check marked as unusable.
    for (int i = 0; i < FMatrix.Count(); ++i)
        if (!FMatrix.Usable(i))
            unusable << QStringLiteral("\"%1\"").arg(names.value(i));
    // With no unusable commands the else branch still sets a text, but the visibility line below
    // keeps the label hidden. With five, the first three are named, " and 2 more" follows, and the
    // tool tip lists all five.
    if (unusable.size() == 1) {
        UnusableLabel->setText(QStringLiteral("Not compared: %1 has no usable recording. Record it again to check it.")
                                   .arg(unusable.first()));
        UnusableLabel->setToolTip(QString());
    } else {
        // A fixed card: a long list of names would squeeze the map and the pairs away.
        QString named = unusable.mid(0, NamedUnusable).join(QStringLiteral(", "));
        if (unusable.size() > NamedUnusable)
            named += QStringLiteral(" and %1 more").arg(unusable.size() - NamedUnusable);
        UnusableLabel->setText(QStringLiteral("Not compared: %1 have no usable recording. Record them again to check "
                                              "them.")
                                   .arg(named));
        UnusableLabel->setToolTip(unusable.size() > NamedUnusable
                                      ? QStringLiteral("No usable recording:\n%1").arg(unusable.join(QLatin1Char('\n')))
                                      : QString());
    }
    UnusableLabel->setVisible(compared && !unusable.isEmpty());
    // The "not compared" swatch joins the legend only when some command is unusable, so the legend
    // matches what the map shows.
    QString legend = QStringLiteral("%1 risky &nbsp; %2 close &nbsp; %3 far")
                         .arg(Swatch(TCommandHeatMap::WarningColor), Swatch(TCommandHeatMap::NearColor),
                              Swatch(TCommandHeatMap::FarColor));
    if (!unusable.isEmpty())
        legend += QStringLiteral(" &nbsp; %1 not compared").arg(Swatch(TCommandHeatMap::UnusableColor));
    LegendLabel->setText(legend);
    ShowPairs();
    // The control that had the keyboard may have gone with the change (or there was none):
    // the keyboard goes where the user works first, never behind the card.
    QWidget *focus = QApplication::focusWidget();
    // Focus moves only when this card is the active modal and the keyboard is on the card itself
    // or on a widget of the same window outside the card; focus already inside the card is left
    // alone.
    if (isVisible() && ActiveModal() == this
        && (focus == this || (focus && focus->window() == window() && !isAncestorOf(focus))))
        FocusFirst();
    // Sent after all labels, the map and the pair rows show the new comparison.
    emit Refreshed();
}

// The two buttons go into FButtons in pair order, first command then second, so button i belongs
// to pair i / 2, and i % 2 tells which of its commands it records.
void TCheckCommandsForm::AddPairRow(const commandcheck::TPair &APair, const QStringList &ANames)
{
    auto *row = new QWidget(FPairRows);
    row->setObjectName(QStringLiteral("PairRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *distance = new QLabel(DistanceText(APair.distance), row);
    distance->setProperty("pairDistance", true);
    distance->setFixedWidth(34);
    distance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    distance->setToolTip(HeatMap->CellToolTip(APair.first, APair.second));
    line->addWidget(distance);
    for (const int pos : {APair.first, APair.second}) {
        const QString name = ANames.value(pos);
        auto *button = new TNameButton(name, row);
        button->setProperty("rerecord", true);
        button->setIcon(TArt::Icon(QStringLiteral(":/icons/record.svg"), RecordIcon));
        button->setIconSize(RecordIcon);
        button->setFixedHeight(RowHeight);
        button->setMinimumWidth(60);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setAutoDefault(false);
        button->setToolTip(QStringLiteral("Record \"%1\" again").arg(name));
        button->setAccessibleName(QStringLiteral("Record \"%1\" again").arg(name));
        button->setAccessibleDescription(HeatMap->CellToolTip(APair.first, APair.second));
        // Captures the command's position, which is what the owner's re-record callback receives.
        connect(button, &QPushButton::clicked, this, [this, pos] { RerecordClicked(pos); });
        // However the button got the keyboard (Tab goes round the card by setFocus), the
        // list scrolls to it.
        button->installEventFilter(this);
        line->addWidget(button, 1);
        FButtons << button;
    }
    // Inserted before the trailing stretch so the row follows the earlier rows.
    FPairLayout->insertWidget(FPairLayout->count() - 1, row);
    row->show();
    FRows << row;
}

void TCheckCommandsForm::ShowPairs()
{
    // Where the keyboard was in the list, to put it back on the same command after the rebuild.
    int focusedButton = -1;
    for (int i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->hasFocus())
            focusedButton = i;
    // The focused pair is read from FPairs before the rebuild replaces it; for example, focus on
    // button 5 means pair 2, second command.
    const commandcheck::TPair focusedPair =
        focusedButton >= 0 ? FPairs[size_t(focusedButton / 2)] : commandcheck::TPair{};

    // The risk limit is derived from the threshold and the current margin; the label shows both
    // numbers.
    const double limit = commandcheck::RiskLimit(FThreshold, Margin());
    ThresholdLabel->setText(QStringLiteral("The board accepts a word up to distance %1 from its command (project "
                                           "settings). Pairs at most %2 apart (the threshold plus the margin) may be confused.")
                                .arg(DistanceText(FThreshold), DistanceText(limit)));
    FPairs = FMatrix.Within(limit);
    // A row may hold the button whose click got here: it goes once that click has returned.
    for (QWidget *row : std::as_const(FRows)) {
        row->hide();
        row->deleteLater();
    }
    FRows.clear();
    FButtons.clear();

    // The names are read again from the list, since a margin change reaches here without a
    // Refresh.
    const QStringList names = [this] {
        QStringList all;
        for (int i = 0; FCommands && i < FCommands->Count(); ++i)
            all << FCommands->At(i)->GetName();
        return all;
    }();
    // For example, 73 risky pairs give 50 rows and a note saying 23 more are within the limit.
    const int listed = std::min<int>(int(FPairs.size()), MaxListedPairs);
    for (int p = 0; p < listed; ++p) {
        AddPairRow(FPairs[size_t(p)], names);
    }

    const QString limitText = DistanceText(limit);
    int usable = 0;
    for (int i = 0; i < FMatrix.Count(); ++i)
        usable += FMatrix.Usable(i) ? 1 : 0;
    // isHidden tests the margin row's own hidden flag, which Refresh sets, so the answer holds
    // even while the card itself is not shown.
    PairsLabel->setVisible(!FPairs.empty() && !FMarginRow->isHidden());
    // The note covers three cases: no pairs because fewer than two commands are usable, no pairs
    // within the limit, or more pairs than are listed.
    if (FPairs.empty() && usable < 2)
        FNoPairsLabel->setText(QStringLiteral("Nothing could be compared: fewer than two commands have a usable "
                                              "recording."));
    else if (FPairs.empty())
        FNoPairsLabel->setText(QStringLiteral("No two commands are within %1 of each other: the board should tell "
                                              "them apart.")
                                   .arg(limitText));
    else if (int(FPairs.size()) > listed)
        FNoPairsLabel->setText(QStringLiteral("And %1 more pairs within %2; the nearest are listed above.")
                                   .arg(int(FPairs.size()) - listed)
                                   .arg(limitText));
    FNoPairsLabel->setVisible(FPairs.empty() || int(FPairs.size()) > listed);
    // The note goes below the rows, the empty note stands alone.
    FPairLayout->removeWidget(FNoPairsLabel);
    FPairLayout->insertWidget(FPairLayout->count() - 1, FNoPairsLabel);
    // Tab goes from the margin down the list as it reads.
    QWidget *previous = MarginEdit;
    for (QPushButton *button : std::as_const(FButtons)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }

    // Focus goes back to the same side of the same pair, found at its new place in the list.
    // Failing that, it goes to the button at the old index, clamped to the list; failing that,
    // FocusFirst. For example, focus on button 5 whose pair has gone, with four buttons left,
    // lands on button 3.
    if (focusedButton < 0)
        return;
    int target = -1;
    for (int i = 0; i < FButtons.size() && target < 0; ++i) {
        const commandcheck::TPair &pair = FPairs[size_t(i / 2)];
        if (pair.first == focusedPair.first && pair.second == focusedPair.second && i % 2 == focusedButton % 2)
            target = i;
    }
    if (target < 0 && !FButtons.isEmpty())
        target = std::min(focusedButton, int(FButtons.size()) - 1);
    if (target >= 0) {
        FButtons[target]->setFocus(Qt::OtherFocusReason);
        PairList->ensureWidgetVisible(FButtons[target]);
    } else {
        FocusFirst();
    }
}

// Ignored with no callback, or while a re-recording is running, for instance a second click
// reaching here from a dialog's event loop inside FRerecord.
void TCheckCommandsForm::RerecordClicked(int APos)
{
    if (!FRerecord || FRerecording)
        return;
    FRerecording = true;
    // The destructor runs on every way out, a normal return or a caught exception, so the flag is
    // always cleared and the refresh held back during the re-recording always follows.
    struct TDone
    {
        TCheckCommandsForm *Form;
        ~TDone()
        {
            Form->FRerecording = false;
            // After the click that got here has returned: the rows and their buttons are rebuilt.
            Form->FRefreshTimer->start();
        }
    } done{this};
    try {
        FRerecord(APos);
    } catch (const std::exception &AError) {
        // Nothing escapes into the event loop; the project keeps what the history holds.
        if (DialogForm) {
            DialogForm->SetDialog(QStringLiteral("Check commands"),
                                  QStringLiteral("The command could not be recorded again: %1")
                                      .arg(QString::fromUtf8(AError.what())),
                                  {dbOK});
            DialogForm->exec();
        }
    }
}

// The nearest pair's first button comes first, then the margin field when it is shown, and the
// card itself otherwise, so the keyboard always lands somewhere on the card.
void TCheckCommandsForm::FocusFirst()
{
    if (!FButtons.isEmpty())
        FButtons.first()->setFocus(Qt::OtherFocusReason);
    else if (FMarginRow->isVisible())
        MarginEdit->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Refreshes before the card appears, since changes made while it was hidden were not scheduled;
// focus is set after the base class has shown the card.
void TCheckCommandsForm::FormShow()
{
    Refresh();
    TCardForm::FormShow();
    FocusFirst();
}

// Watches the re-record buttons, where AddPairRow installs it; a button gaining focus is scrolled
// into view, and the event is then passed on rather than consumed.
bool TCheckCommandsForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::FocusIn && AWatched->isWidgetType()) {
        auto *button = static_cast<QWidget *>(AWatched);
        if (PairList->isAncestorOf(button))
            PairList->ensureWidgetVisible(button);
    }
    return TCardForm::eventFilter(AWatched, AEvent);
}

// F1 uses the help given by SetHelp, or else a help object the card makes once and keeps in
// FOwnHelp. Enter clicks the focused pair button; any other key, such as Esc, goes to the base
// class.
void TCheckCommandsForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_F1) {
        if (!FHelp) {
            if (!FOwnHelp)
                FOwnHelp = std::make_unique<THelp>(QStringLiteral("Vocora.chm"));
            FHelp = FOwnHelp.get();
        }
        FHelp->ShowHelp(QStringLiteral("check_commands.htm"));
        return;
    }
    // Enter on a pair's button records, as Space and a click do.
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        for (QPushButton *button : std::as_const(FButtons))
            if (button->hasFocus()) {
                button->click();
                return;
            }
    }
    TCardForm::keyPressEvent(AEvent);
}
