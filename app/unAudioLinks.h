/*
 * Adapts the recording card and a sound player to the IRecorder and IPlayback interfaces that the
 * project view uses. TRecordFormLink forwards each call to the card held in a TLazyCard, whose Get
 * builds it on first use. When no card can be had, getters return an empty value, 0 or false, and
 * setters do nothing. TSoundLink owns its TSound and forwards playback calls to it.
 */
#pragma once

#include "app/unLazyCard.h"
#include "audio/unRecordForm.h"
#include "audio/unSound.h"
#include "views/unProjectViewForm.h"

#include <QLineEdit>
#include <QLabel>

#include <memory>

// The project view reaches the recording card and playback through interfaces of its own
// layer; these links hand it the real ones.
class TRecordFormLink : public IRecorder
{
public:
    // The card is built at the link's first use; a window going away has none to give.
    explicit TRecordFormLink(const TLazyCard<TRecordForm> &AForm) : FForm(AForm) {}
    void SetTitle(const QString &ATitle) override
    {
        if (TRecordForm *form = FForm.Get())
            form->TitleLabel->setText(ATitle);
    }
    // Get is called twice here, once in the test and once through operator->; once the card is
    // built, both return the same card.
    QString CmdName() const override { return FForm.Get() ? FForm->CmdNameEdit->text() : QString(); }
    void SetCmdName(const QString &AName) override
    {
        if (TRecordForm *form = FForm.Get()) {
            form->CmdNameEdit->setText(AName);
            // The whole name is selected so that typing replaces it.
            form->CmdNameEdit->selectAll();
        }
    }
    QByteArray PCMData() const override { return FForm.Get() ? FForm->PCMData() : QByteArray(); }
    void SetPCMData(const QByteArray &AData) override
    {
        if (TRecordForm *form = FForm.Get())
            form->SetPCMData(AData);
    }
    QByteArray VoicePattern() const override { return FForm.Get() ? FForm->VoicePattern() : QByteArray(); }
    void SetVoicePattern(const QByteArray &AData) override
    {
        if (TRecordForm *form = FForm.Get())
            form->SetVoicePattern(AData);
    }
    bool IsRecorded() const override { return FForm.Get() && FForm->IsRecorded(); }
    void SetIsRecorded(bool AValue) override
    {
        if (TRecordForm *form = FForm.Get())
            form->SetIsRecorded(AValue);
    }
    int GetLength() const override { return FForm.Get() ? FForm->GetLength() : 0; }
    // With no card, Exec returns 0, the same value Result gives.
    int Exec() override { return FForm.Get() ? FForm->exec() : 0; }
    int Result() const override { return FForm.Get() ? FForm->ModalResult() : 0; }
    bool OpenSettings() const override { return FForm.Get() && FForm->OpenSettings(); }

private:
    // This is a reference to the main window's lazy card, so the link must not outlive that card.
    const TLazyCard<TRecordForm> &FForm;
};

class TSoundLink : public IPlayback
{
public:
    void SetSoundData(const QByteArray &AData) override { FSound.SetSoundData(AData); }
    void Start() override { FSound.start(); }
    uint32_t PositionMs() const override { return FSound.PositionMs(); }
    bool Finished() const override { return FSound.isFinished(); }
    void Stop() override { FSound.Stop(); }

private:
    TSound FSound;
};
