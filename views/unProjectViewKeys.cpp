// The project view's keyboard and playback: selecting and moving commands from the keys, the
// Tab key's way through the view, playing the selected command and stopping it.

#include "views/unProjectViewForm.h"

#include "views/unActionListItem.h"
#include "views/unVoiceCommandForm.h"
#include "ui/unWaveform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

// Space plays the selected command, but a focused button or list keeps Space as its own key;
// and a click on the play button (or the waveform beside it) gets through the layer that blocks
// the window while the command plays, to stop it.
class TProjectViewKeys : public QObject
{
public:
    explicit TProjectViewKeys(TProjectViewForm *AView) : QObject(AView), FView(AView) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        const QEvent::Type type = AEvent->type();
        if (type == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(AEvent);
            if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
                && TakesSpace(AWatched)) {
                // Accepted, the key is no shortcut: it reaches the control as a key press.
                AEvent->accept();
                return true;
            }
            return false;
        }
        if (AWatched == FView->FPlayDisableLayout && FView->IsPlaying()
            && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                || type == QEvent::MouseButtonDblClick)) {
            const auto *mouse = static_cast<QMouseEvent *>(AEvent);
            if (!FView->FPage || mouse->button() != Qt::LeftButton)
                return false;
            for (QWidget *stop : {static_cast<QWidget *>(FView->FPage->PlayButton), static_cast<QWidget *>(FView->FPage->Waveform)}) {
                if (stop->isVisible() && stop->rect().contains(stop->mapFromGlobal(mouse->globalPosition().toPoint()))) {
                    if (type == QEvent::MouseButtonRelease)
                        FView->CancelPlayback();
                    return true;
                }
            }
        }
        return false;
    }

private:
    bool TakesSpace(QObject *AWatched) const
    {
        auto *widget = qobject_cast<QWidget *>(AWatched);
        if (!widget || !widget->hasFocus() || widget->window() != FView->window())
            return false;
        // A focused tab is the command itself: Space plays it.
        if (qobject_cast<TVoiceCommandTab *>(widget))
            return false;
        // Controls of other kinds that act on Space say so with the "takesSpace" property.
        return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
               || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QAbstractSlider *>(widget)
               || widget->property("takesSpace").toBool();
    }

    TProjectViewForm *FView;
};

void TProjectViewForm::InitKeys()
{
    auto *keys = new TProjectViewKeys(this);
    FKeys = keys;
    qApp->installEventFilter(keys);
    connect(VoiceCommandTabCtrl, &TVoiceCommandTabCtrl::StepKey, this,
            [this](int ADelta) { SelectNeighbour(ADelta, false); });
    connect(VoiceCommandTabCtrl, &TVoiceCommandTabCtrl::TabDropped, this, &TProjectViewForm::MoveCommand);
}

bool TProjectViewForm::IsViewShown() const
{
    return IsViewPlaced() && ProjectViewLayout->isVisible();
}

void TProjectViewForm::MoveSelectedCommand(int ADelta)
{
    const int index = VoiceCommandTabCtrl->TabIndex();
    if (IsViewShown() && index >= 0)
        MoveCommand(index, index + ADelta);
}

void TProjectViewForm::SelectNeighbour(int ADelta, bool AWrap)
{
    const int count = VoiceCommandTabCtrl->TabCount();
    const int index = VoiceCommandTabCtrl->TabIndex();
    if (!IsViewShown() || index < 0)
        return;
    int next = index + ADelta;
    if (AWrap)
        next = (next % count + count) % count;
    if (next != index && next >= 0 && next < count)
        ChangeSelection(next);
}

void TProjectViewForm::UpdateTabOrder()
{
    QList<QWidget *> order{AddVoiceCmdButton};
    if (TVoiceCommandTab *tab = VoiceCommandTabCtrl->ActiveTab())
        order.append(tab);
    order.append(TabListCombo);
    // The page counts once it is made: it lies in the strip's body, shown with a selected tab.
    if (FPage) {
        order << FPage->PlayButton << FPage->EditButton << FPage->DeleteButton << FPage->DescriptionEdit;
        for (int i = 0; i < TVoiceCommandForm::RowCount; ++i)
            order.append(FPage->Row(i)->Action());
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TProjectViewForm::PlayOrStop()
{
    if (IsPlaying())
        CancelPlayback();
    else if (IsViewShown())
        PagePlayButtonClick();
}

void TProjectViewForm::CancelPlayback()
{
    if (!FSoundThread)
        return;
    StopPlayback();
    // Stopped part way, the position shown is no length of anything.
    if (TVoiceCommand *command = FPage ? FPage->Command() : nullptr)
        FPage->SetLength(command->GetLength());
}

void TProjectViewForm::PagePlayButtonClick()
{
    QToolButton *button = Page()->PlayButton;
    // The button again stops the sound.
    if (TControlUtils::GetTag(button) == 1) {
        CancelPlayback();
        return;
    }
    TVoiceCommand *cmd = SelectedCommand();
    if (!cmd || !FPlaybackFactory)
        return;
    TButtonUtils::SetButtonPressedState(button, true, 1);
    if (FPlayDisableLayout) {
        FPlayDisableLayout->installEventFilter(FKeys);
        FPlayDisableLayout->show();
        FPlayDisableLayout->raise();
    }
    try {
        FSoundThread = FPlaybackFactory();
        if (!FSoundThread)
            throw std::runtime_error("no playback");
        FSoundThread->SetSoundData(cmd->GetPCMData());
        Timer1->start();
        FSoundThread->Start();
    } catch (const std::exception &) {
        // A sound that cannot start must not leave the window blocked behind the layer.
        StopPlayback();
    }
}

void TProjectViewForm::Timer1Timer()
{
    if (!FSoundThread) {
        Timer1->stop();
        return;
    }
    Page()->SetLength(int32_t(FSoundThread->PositionMs()));
    Page()->SetPlaybackPosition(int(FSoundThread->PositionMs()));
    if (FSoundThread->Finished())
        StopPlayback();
}

void TProjectViewForm::StopPlayback()
{
    Timer1->stop();
    if (FSoundThread)
        FSoundThread->Stop();
    FSoundThread.reset();
    if (FPlayDisableLayout) {
        FPlayDisableLayout->lower();
        FPlayDisableLayout->hide();
    }
    TButtonUtils::SetButtonPressedState(Page()->PlayButton, false, 0);
    Page()->SetPlaybackPosition(-1);
}
