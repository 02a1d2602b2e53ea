#pragma once

#include <QObject>

// Something that can tell whether the device is ready for commands.
class IWait
{
public:
    virtual ~IWait() = default;
    virtual bool IsReady() = 0;
};

// Ready while the device interface reports a connected board. A cheap state read: the wait
// card polls it on the UI thread.
class TUsbWaitObject : public QObject, public IWait
{
    Q_OBJECT
public:
    explicit TUsbWaitObject(QObject *AOwner = nullptr) : QObject(AOwner) {}
    bool IsReady() override;
};

// The program's wait object, registered by the main window; nothing in this folder reads it.
extern TUsbWaitObject *UsbWaitObject;
