#pragma once

// Work handed to an object's thread through its Qt event queue. Qt is not built with
// ThreadSanitizer here, so the hand-over inside its queue is invisible to it; the event marks it
// itself, which keeps the sanitizer's reports to races of our own.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *AAddress);
extern "C" void __tsan_release(void *AAddress);
#define VOCORA_HANDED_OVER(p) __tsan_release(p)
#define VOCORA_TAKEN_OVER(p) __tsan_acquire(p)
#else
#define VOCORA_HANDED_OVER(p) ((void)(p))
#define VOCORA_TAKEN_OVER(p) ((void)(p))
#endif

namespace vocproto {

class TPostedCall : public QEvent
{
public:
    static constexpr QEvent::Type TYPE = QEvent::Type(QEvent::User + 0x56);
    explicit TPostedCall(std::function<void()> AWork) : QEvent(TYPE), FWork(std::move(AWork)) {}
    // Freed where it was delivered, or where its receiver went before that.
    ~TPostedCall() override { VOCORA_TAKEN_OVER(this); }
    void Run() { FWork(); }

private:
    std::function<void()> FWork;
};

// A receiver of posted calls.
class TCallTarget : public QObject
{
public:
    using QObject::QObject;
    // Runs AWork on this object's thread, queued; dropped if the object goes first.
    void Post(std::function<void()> AWork)
    {
        auto *call = new TPostedCall(std::move(AWork));
        VOCORA_HANDED_OVER(call);
        QCoreApplication::postEvent(this, call);
    }

protected:
    bool event(QEvent *AEvent) override
    {
        VOCORA_TAKEN_OVER(AEvent);  // before the event is read at all
        if (AEvent->type() != TPostedCall::TYPE)
            return QObject::event(AEvent);
        static_cast<TPostedCall *>(AEvent)->Run();
        return true;
    }
};

} // namespace vocproto
