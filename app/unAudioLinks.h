#pragma once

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
    explicit TRecordFormLink(TRecordForm *AForm) : FForm(AForm) {}
    void SetTitle(const QString &ATitle) override { FForm->TitleLabel->setText(ATitle); }
    QString CmdName() const override { return FForm->CmdNameEdit->text(); }
    void SetCmdName(const QString &AName) override
    {
        FForm->CmdNameEdit->setText(AName);
        FForm->CmdNameEdit->selectAll();
    }
    QByteArray PCMData() const override { return FForm->PCMData(); }
    void SetPCMData(const QByteArray &AData) override { FForm->SetPCMData(AData); }
    QByteArray VoicePattern() const override { return FForm->VoicePattern(); }
    void SetVoicePattern(const QByteArray &AData) override { FForm->SetVoicePattern(AData); }
    bool IsRecorded() const override { return FForm->IsRecorded(); }
    void SetIsRecorded(bool AValue) override { FForm->SetIsRecorded(AValue); }
    int GetLength() const override { return FForm->GetLength(); }
    int Exec() override { return FForm->exec(); }
    int Result() const override { return FForm->ModalResult(); }
    bool OpenSettings() const override { return FForm->OpenSettings(); }

private:
    TRecordForm *FForm;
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
