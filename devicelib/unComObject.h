#pragma once

// The COM-style life both device libraries give their one object: reference counting, the
// interface query and the library's single instance. Header only, so that each library keeps
// its own copy (their symbols are hidden).
//
// A count reaches 0 only under the instance's lock, so a caller fetching the object never gets
// one that is being freed; TryAddRef lets code outside that lock (a queued notification) take a
// reference only while the object is still alive.

#include "device/unHIDIntf.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vocproto {

// The library's one live object. TObject is a TComObject.
template <class TObject>
class TLibraryInstance
{
public:
    // Another reference to the live object, or a new object from AMake.
    template <class TMake>
    TObject *Get(TMake AMake)
    {
        std::lock_guard lock(FMutex);
        if (FObject)
            FObject->AddRef();
        else
            FObject = AMake();
        return FObject;
    }

    // The library is about to go: AEnd makes the live object inert, and the object is no longer
    // handed out. A caller that still holds it frees it with its last release.
    template <class TEnd>
    void End(TEnd AEnd)
    {
        std::lock_guard lock(FMutex);
        if (FObject) {
            AEnd(*FObject);
            FObject = nullptr;
        }
    }

    // Counts one reference of AObject down; true when it was the last.
    bool Drop(std::atomic<uint32_t> &ARefs, const TObject *AObject, uint32_t &ALeft)
    {
        std::lock_guard lock(FMutex);
        ALeft = --ARefs;
        if (ALeft == 0 && FObject == AObject)
            FObject = nullptr;
        return ALeft == 0;
    }

private:
    std::mutex FMutex;
    TObject *FObject = nullptr;
};

// TIntf is the interface implemented, AIid its identifier. TSelf (final) provides
// `static TLibraryInstance<TSelf> &Library()`.
template <class TIntf, class TSelf, const TVocoraIID &AIid>
class TComObject : public TIntf
{
public:
    int32_t QueryInterface(const TVocoraIID *AQueried, void **AObj) override
    {
        if (!AObj)
            return VOCORA_E_POINTER;
        *AObj = nullptr;
        if (!AQueried)
            return VOCORA_E_POINTER;
        if (*AQueried == IID_IVocoraUnknown || *AQueried == AIid) {
            AddRef();
            *AObj = static_cast<TIntf *>(this);
            return VOCORA_S_OK;
        }
        return VOCORA_E_NOINTERFACE;
    }

    uint32_t AddRef() override { return ++FRefs; }

    uint32_t Release() override
    {
        uint32_t left = 0;
        if (TSelf::Library().Drop(FRefs, static_cast<TSelf *>(this), left))
            delete static_cast<TSelf *>(this);
        return left;
    }

    // A reference, unless the object is already on its way out.
    bool TryAddRef()
    {
        uint32_t refs = FRefs.load();
        while (refs != 0)
            if (FRefs.compare_exchange_weak(refs, refs + 1))
                return true;
        return false;
    }

protected:
    TComObject() = default;
    ~TComObject() = default;

private:
    std::atomic<uint32_t> FRefs{1};
};

} // namespace vocproto
