#pragma once

#include <QList>

class QObject;

// Observer pair through which pages report their changes to one another.
class IMObserver
{
public:
    virtual ~IMObserver() = default;
    virtual void Notify(QObject *Sender) = 0;
};

class IMSubject
{
public:
    virtual ~IMSubject() = default;
    virtual void RegisterObserver(IMObserver *aObserver) = 0;
    virtual void RemoveObserver(IMObserver *aObserver) = 0;
    virtual void NotifyObservers() = 0;
};

// The observer list a subject keeps: registration order, duplicates allowed (each one
// notified), removal of the first occurrence only.
class TMObserverList
{
public:
    void Register(IMObserver *AObserver) { FObservers.append(AObserver); }
    void Remove(IMObserver *AObserver) { FObservers.removeOne(AObserver); }
    void NotifyAll(QObject *ASender) const
    {
        // A copy, so that an observer may register or remove observers while being notified.
        const auto observers = FObservers;
        for (auto *observer : observers)
            observer->Notify(ASender);
    }
    int Count() const { return int(FObservers.size()); }

private:
    QList<IMObserver *> FObservers;
};
