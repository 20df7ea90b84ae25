#pragma once
// The program's message window: a text (a language key is shown translated) with a confirm
// button and, when asked, a cancel button, shown modally over its owner. One at a time: a
// message window still open is closed before the next one shows.
#include <functional>
#include <string>

#include "platform/winmsg/messages.h"

struct MessageBoxRequest {
    tolv::Hwnd owner = tolv::kNullHwnd;
    std::wstring title;
    std::wstring text;
    int dpi = 96;
    bool withCancel = false;
};

// Shows the message and waits until it is closed; nonzero when the user confirmed.
int ShowMessageBox(tolv::Hwnd owner, const std::wstring& title, const std::wstring& text, int dpi,
                   bool withCancel, const void* extra);

// Takes the place of the window (tests answer the messages); empty restores the window.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
