#pragma once

#include <QPointer>

#include <functional>
#include <utility>

// A card of the main window built the first time something uses it: most sessions never show
// most cards, and each card built at start delays the first frame. Used like the pointer it
// replaces; once built it is never built again, so a card gone with its window stays gone.
template <class T>
class TLazyCard
{
public:
    void SetFactory(std::function<T *()> AMake) { FMake = std::move(AMake); }
    T *Get() const
    {
        if (!FBuilt && FMake) {
            FBuilt = true;
            FCard = FMake();
        }
        return FCard.data();
    }
    // The card if it has been built, without building it.
    T *IfBuilt() const { return FCard.data(); }
    T *operator->() const { return Get(); }
    operator T *() const { return Get(); }

private:
    std::function<T *()> FMake;
    mutable QPointer<T> FCard;
    mutable bool FBuilt = false;
};
