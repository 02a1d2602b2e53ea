#pragma once

#include "recognition/unCommandCheck.h"
#include "ui/unCardForm.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QDoubleSpinBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TCommandHeatMap;
class TCommandList;
class TProjectSettings;
class THelp;

// "Check commands": which of the open project's commands the board may confuse. A heat map of
// every pair's distance, the acceptance threshold with a margin the user can change, and the
// risky pairs, nearest first, each with a button per command that records it again. The card
// follows the project while it is up: a re-recording or any change of the commands shows at once.
// Esc or the close button closes it (result 8); F1 opens its help topic.
class TCheckCommandsForm : public TCardForm
{
    Q_OBJECT
public:
    explicit TCheckCommandsForm(QWidget *AOwner);
    ~TCheckCommandsForm() override;

    // The open project's commands and settings; both must outlive the card.
    void SetProject(const TCommandList *ACommands, const TProjectSettings *ASettings);
    // Records the command at a position again; the owner's re-recording path.
    void SetRerecord(std::function<void(int APos)> ARerecord) { FRerecord = std::move(ARerecord); }
    void SetHelp(THelp *AHelp) { FHelp = AHelp; }

    // Compares the commands again and shows the result.
    void Refresh();
    double Threshold() const { return FThreshold; }
    double Margin() const;
    // The pairs at most the threshold plus the margin apart, nearest first.
    const std::vector<commandcheck::TPair> &RiskyPairs() const { return FPairs; }
    // The buttons of the risky pairs as listed: the first and the second command of each pair.
    QList<QPushButton *> RerecordButtons() const;

    QLabel *TitleLabel;
    QLabel *ThresholdLabel;
    QDoubleSpinBox *MarginEdit;
    TCommandHeatMap *HeatMap;
    QLabel *LegendLabel;
    // Says which commands have no usable template; hidden when all have one.
    QLabel *UnusableLabel;
    QLabel *PairsLabel;
    QScrollArea *PairList;
    // Instead of the map and the list when there is nothing to compare.
    QLabel *EmptyLabel;

    // The sentence for a project of ACount commands when there is nothing to compare, else empty.
    static QString NothingToCompareText(int ACount);

signals:
    // The commands were compared again and the card shows the result.
    void Refreshed();

protected:
    void FormShow() override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    // Parts of the card, built once by the constructor.
    void BuildMarginRow(QWidget *ACard);
    void BuildPairList(QWidget *ACard);
    // One listed pair: its distance and a button to record each of its commands again.
    void AddPairRow(const commandcheck::TPair &APair, const QStringList &ANames);
    void ScheduleRefresh();
    void ShowPairs();
    void RerecordClicked(int APos);
    // Focus where the user works first: the nearest pair's first button, else the margin.
    void FocusFirst();

    const TCommandList *FCommands = nullptr;
    const TProjectSettings *FSettings = nullptr;
    std::function<void(int)> FRerecord;
    THelp *FHelp = nullptr;
    std::unique_ptr<THelp> FOwnHelp;
    commandcheck::TMatrix FMatrix;
    std::vector<commandcheck::TPair> FPairs;
    double FThreshold = 15;
    QWidget *FMarginRow;
    QWidget *FPairRows;
    QVBoxLayout *FPairLayout;
    QLabel *FNoPairsLabel;
    QList<QWidget *> FRows;
    QList<QPushButton *> FButtons;
    QTimer *FRefreshTimer;
    bool FRerecording = false;
};
