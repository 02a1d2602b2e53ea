#pragma once

#include "model/unProjectSettings.h"
#include "model/unSettingsSnapshot.h"
#include "ui/unObservers.h"
#include "ui/unUtils.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QToolButton;
class THintForm;
class TSwitch;
class TCommandList;
class TUndoHistory;
struct TVocoraScratchPad;

// The project settings page: recognition and interface settings, pin aliases and initial pin
// states. It shows and edits the project's TProjectSettings, which the serializer, the upload
// and the recording read through it; every change, the user's or the program's, runs the
// controls' change handlers and is announced to the observers.
class TfrmSettings : public QWidget, public IMSubject, public ISettingsValues
{
    Q_OBJECT
public:
    static constexpr int PageWidth = 404;
    static constexpr int PinRowHeight = 28;
    static constexpr int PinFieldsX = 88;
    static constexpr int PinHiddenX = -100;

    // Shows and edits ASettings (the project document's), or settings of its own when null.
    explicit TfrmSettings(QWidget *AParent = nullptr, TProjectSettings *ASettings = nullptr);
    ~TfrmSettings() override;

    // The values shown; the page keeps them in step with its controls.
    TProjectSettings *Settings() const { return FSettings; }

    // Where the page slides in and out: the main window's start area and settings area.
    void SetLayouts(QWidget *AContentLayout, QWidget *ASettingsLayout);
    // The balloon the page's hints use.
    void SetHintForm(THintForm *AHint);

    // IMSubject.
    void RegisterObserver(IMObserver *aObserver) override { FObserverList.Register(aObserver); }
    void RemoveObserver(IMObserver *aObserver) override { FObserverList.Remove(aObserver); }
    // Every change of the settings, the user's or the program's, reaches the observers.
    void NotifyObservers() override;
    // The project's history; the page's changes become its steps (typing in one field, one step).
    void SetHistory(TUndoHistory *AHistory);

    // Getters and setters (pin indexes 0 to 11).
    QLineEdit *GetAlias(int APinIndex) const;
    QString GetPinAlias(int APinIndex) const override;
    TSwitch *GetPinState(int APinIndex) const;
    uint32_t GetPinsState() const { return FSettings->GetPinsState(); }
    uint32_t GetPinsDirection() const { return FSettings->GetPinsDirection(); }
    int32_t GetWordLengthMs() const override { return FSettings->GetWordLengthMs(); }
    int32_t GetBufferSize() const { return FSettings->GetBufferSize(); }
    void SetWordLength(int32_t val) override;
    int32_t GetTTW() const override { return FSettings->GetTTW(); }
    void SetTTW(int32_t val) override;
    float GetMaxDistance() const override { return FSettings->GetMaxDistance(); }
    void SetMaxDistance(float val) override;
    int32_t GetThreshold() const { return FSettings->GetThreshold(); }
    QString GetThresholdString() const override { return FSettings->GetThresholdString(); }
    void SetThresholdString(const QString &val) override;
    int32_t GetCommIntf() const { return FSettings->GetCommIntf(); }
    QString GetCommIntfName() const override { return FSettings->GetCommIntfName(); }
    void SetCommIntf(const QString &intf) override;
    int32_t GetDataRate() const override { return FSettings->GetDataRate(); }
    void SetDataRate(int32_t val) override;
    void SetPinAlias(int APinIndex, const QString &AAlias) override;
    bool GetPinOn(int APinIndex) const override { return FSettings->GetPinOn(APinIndex); }
    void SetPinOn(int APinIndex, bool AOn) override;
    // Every alias "IO1" to "IO12".
    void SetDefaultAliases();

    // False (after the message) when the attached board cannot record the chosen word length.
    bool ValidateWordLength();
    // Puts the shown word length through the board's rule, as a choice of the user's would be:
    // for a page built after its history was handed over, so that a reset is an undoable step.
    void CheckWordLength();
    // The same for the word length of item AWordLengthIndex, and for settings no page shows:
    // neither needs the page's controls, so that no page is built for them.
    static bool ValidateWordLength(int AWordLengthIndex);
    static bool ValidateWordLength(const TProjectSettings &ASettings);
    // The longest word the attached board takes: 1500 ms for the board limited to short words,
    // 0 when no such board is attached.
    static int32_t BoardWordLengthLimitMs();
    // The picture of the board that is attached: the variant for short words, or the standard one.
    void UpdateImage();
    // Brings a scratch pad in line with the page; true when anything changed.
    bool UpdateOptionsAndParams(TVocoraScratchPad &AScratchpad) const;
    // Sends the page's parameters and options to the board when they differ from its own.
    void SendSettingsToBrik();
    static void SendSettingsToBrik(const ISettingsValues &ASettings);
    // The word length is locked while the project holds recorded commands.
    void ForbidSettingsChange();
    void AllowSettingsChange();
    // Locks the word length whenever AList holds commands, and frees it when it holds none.
    void LockWordLengthWhileCommandsIn(TCommandList *AList);
    bool IsWordLengthLocked() const;
    void ShowSettingsPage();
    void HideSettingsPage();

    // Controls.
    QLabel *GeneralTitleLabel;
    QLineEdit *Acceptance_threshold_edit;
    QComboBox *Voice_recording_interval_cmb;
    QLabel *Buffer_size_lab;
    QComboBox *Buffer_size_cmb;
    QLabel *Treshold_lab;
    QComboBox *Threshold_edit_cmb;
    QComboBox *Notify_master_cmb;
    QComboBox *Data_rate_cmb;
    QLabel *Pin_aliases_lab;
    QToolButton *Button1;
    QWidget *PinEditLayout;
    QWidget *PinButtons_Layout;
    QLabel *BoardImageA;
    QLabel *BoardImageB;
    std::array<QLineEdit *, cPinCount> FAliases{};
    std::array<TSwitch *, cPinCount> FPinStates{};

    // Event handlers.
    void SettingsControlChange(QObject *Sender);
    void Notify_master_cmbChange();
    void SwitchClick(int APinIndex);
    void Acceptance_threshold_editChange();
    void Threshold_edit_cmbChange();
    void Button1Click();

    // Length of the pin view's slide-and-fade animations.
    static int PinAnimationMs();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // True while the constructor shows the settings: the board's rule waits for the history.
    bool FBuilding = false;
    void CreateGeneralSettings();
    void CreatePins();
    void ShowPinStates();
    void ShowPinAliases();
    void SlideAndFade(QWidget *AWidget, int AToX, qreal AToOpacity);
    static void SlideLayout(QWidget *AWidget, int AToX, QEasingCurve::Type ACurve);
    // Puts the settings' values into the controls that differ; their change handlers run.
    void ShowSettings();
    bool Acceptance_threshold_editKeyDown(QKeyEvent *AKey);
    bool Threshold_edit_cmbKeyDown(QKeyEvent *AKey);
    // Changes the settings as AChange changes a copy of them, as one step of the history.
    void Edit(const std::function<void(TProjectSettings &)> &AChange);

    TProjectSettings *FSettings;
    TMObserverList FObserverList;
    QPointer<QWidget> FContentLayout;
    QPointer<QWidget> FSettingsLayout;
    QPointer<THintForm> FHint;
    QPointer<TUndoHistory> FHistory;
};

// The program's settings page, while it exists.
extern TfrmSettings *frmSettings;
