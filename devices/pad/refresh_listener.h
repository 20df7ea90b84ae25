#pragma once
// The listening channel of the kinds whose notification interface only asks for a re-read of
// the settings (the mouse pad and the headset): one thread blocks on the interface, logs every
// code and arms the page's re-read timer for a refresh code. UI thread unless said otherwise.
#include <cstdint>
#include <functional>

#include "core/quandrel_usb_device.h"
#include "devices/mouse/mouse_listening.h"

class RefreshListener {
public:
    // page and channel outlive the listener; refreshDelayMs: how much later a refresh code
    // re-reads the settings (a burst of codes re-arms the one timer); stopWaitMs: how long a stop
    // waits for the thread.
    RefreshListener(CQuandrelUSBDevice& page, CUsbHidComm& channel, const wchar_t* kindName, uint32_t refreshDelayMs,
                    uint32_t stopWaitMs);
    ~RefreshListener();
    RefreshListener(const RefreshListener&) = delete;
    RefreshListener& operator=(const RefreshListener&) = delete;

    // Codes other than the refresh code, on the listening thread (set before the first start).
    void SetOtherCodeHandler(std::function<void(uint16_t)> handler) { otherCode_ = std::move(handler); }

    // Opens the notification interface and starts the thread (a running one is stopped first).
    // Nothing while the channel is open. A failed open leaves the channel closed and the thread
    // waiting.
    void Open(const wchar_t* path);
    // Stops the thread (its blocked read is cut short) and closes the interface.
    void Close();
    void Start();
    void Stop();
    bool IsRunning() const { return link_.thread.Running(); }

private:
    void Run(tolv::Event& stop);

    CQuandrelUSBDevice& page_;
    CUsbHidComm& channel_;
    const wchar_t* kindName_;
    uint32_t refreshDelayMs_;
    uint32_t stopWaitMs_;
    std::function<void(uint16_t)> otherCode_;
    SyncLink link_;
};
