#pragma once

#include <QPointer>

#include <functional>
#include <utility>

// A card of the main window built the first time something uses it: most sessions never show
// most cards, and each card built at start delays the first frame. Used like the pointer it
// replaces; once built it is never built again, so a card gone with its window stays gone.
//
// The card counts as built once its maker has returned it: a maker that throws leaves nothing
// behind, and the next use tries again. The optional set-up runs after that, so that what it
// calls may use the card already; a use while the maker itself runs gets no card (and starts no
// second one). Once the window is being torn down (Retire) nothing more is built.
template <class T>
class TLazyCard
{
public:
    void SetFactory(std::function<T *()> AMake, std::function<void(T *)> ASetUp = {})
    {
        FMake = std::move(AMake);
        FSetUp = std::move(ASetUp);
    }
    T *Get() const
    {
        if (FBuilt || FMaking || FRetired || !FMake)
            return FCard.data();
        T *card = nullptr;
        {
            const TFlag making(FMaking);
            card = FMake();
        }
        if (!card)
            return nullptr;
        FCard = card;
        FBuilt = true;
        if (FSetUp) {
            try {
                FSetUp(card);
            } catch (...) {
                // Half set up is no card: the next use builds it afresh.
                FBuilt = false;
                FCard = nullptr;
                delete card;
                throw;
            }
        }
        return FCard.data();
    }
    // The card if it has been built, without building it.
    T *IfBuilt() const { return FCard.data(); }
    // The window is going: a card not built by now never is.
    void Retire() { FRetired = true; }
    T *operator->() const { return Get(); }
    operator T *() const { return Get(); }

private:
    struct TFlag {
        explicit TFlag(bool &AFlag) : Flag(AFlag) { Flag = true; }
        ~TFlag() { Flag = false; }
        bool &Flag;
    };
    std::function<T *()> FMake;
    std::function<void(T *)> FSetUp;
    mutable QPointer<T> FCard;
    mutable bool FBuilt = false;
    mutable bool FMaking = false;
    bool FRetired = false;
};
