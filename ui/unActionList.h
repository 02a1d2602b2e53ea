#pragma once

#include <QAction>
#include <QObject>
#include <QList>
#include <QPointer>
#include <functional>

// The main window's command map. Every dialog suspends it while it is shown, so that the
// window's shortcuts cannot run a command behind the card; a suspended list neither runs
// nor updates its commands.
class TActionList : public QObject
{
    Q_OBJECT
public:
    enum class TState { Normal, Suspended };

    explicit TActionList(QObject *AParent = nullptr);
    ~TActionList() override;

    // Creates an action owned by the list; AExecute runs on trigger unless the list is suspended.
    QAction *AddAction(const QString &AName, const QString &AText, const QKeySequence &AShortcut,
                       std::function<void()> AExecute);
    // AUpdate decides the action's enabled state each time the list is updated.
    void SetUpdateHandler(QAction *AAction, std::function<bool()> AUpdate);

    const QList<QAction *> &Actions() const { return FActions; }
    QAction *Find(const QString &AName) const;

    TState State() const { return FState; }
    // Suspensions nest (a wait card over the recording card): the list returns to normal
    // when every suspension has been matched by a return to normal.
    void SetState(TState AState);
    bool IsSuspended() const { return FState == TState::Suspended; }

    // Re-evaluates every update handler (skipped while suspended).
    void UpdateActions();

signals:
    void StateChanged(TActionList::TState AState);
    // A command is about to run (never while suspended): one place for what every command
    // does first, such as taking the hint balloon away.
    void Executing(QAction *AAction);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    struct TEntry { QAction *Action; std::function<void()> Execute; std::function<bool()> Update; };
    QList<QAction *> FActions;
    QList<TEntry> FEntries;
    TState FState = TState::Normal;
    int FSuspendDepth = 0;
};

// Suspends an action list for the scope it lives in, however the scope is left (a return, an
// exception out of a card's caller). A null or vanished list is left alone.
class TActionListSuspension
{
public:
    explicit TActionListSuspension(TActionList *AList) : FList(AList)
    {
        if (FList)
            FList->SetState(TActionList::TState::Suspended);
    }
    ~TActionListSuspension()
    {
        if (FList)
            FList->SetState(TActionList::TState::Normal);
    }
    TActionListSuspension(const TActionListSuspension &) = delete;
    TActionListSuspension &operator=(const TActionListSuspension &) = delete;

private:
    QPointer<TActionList> FList;
};
