// Skin layouts and language files are files a user can replace: build a tree from the bytes,
// lay it out, hit-test and paint it, drive it with a few clicks and keys while handlers remove
// the controls that notify, hide and remove controls, and read the bytes as a language file
// and a resource list.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string_view>

#include "platform/ui/container.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/render.h"
#include "platform/ui/resource_manager.h"

namespace {

using namespace tolv;
using namespace tolv::ui;

// Removes the sender of some notifications from its container, as program handlers do.
struct Remover : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        if (!msg.pSender) return;
        if (msg.sType != L"click" && msg.sType != L"killfocus" && msg.sType != L"itemselect" &&
            msg.sType != L"selectchanged" && msg.sType != L"dropdown") {
            return;
        }
        RemoveFromParent(msg.pSender);
    }
    static void RemoveFromParent(CControlUI* c) {
        CControlUI* parent = c->GetParent();
        if (auto* box = parent ? static_cast<CContainerUI*>(parent->GetInterface(L"Container")) : nullptr) box->Remove(c);
    }
};

void Send(CPaintManagerUI& pm, UINT msg, POINT pt, WParam w = 0) {
    LResult r = 0;
    pm.MessageHandler(msg, w, MakeLParam(pt.x, pt.y), r);
}

void Key(CPaintManagerUI& pm, UINT msg, WParam key) {
    LResult r = 0;
    pm.MessageHandler(msg, key, 0, r);
}

void Click(CPaintManagerUI& pm, POINT pt) {
    Send(pm, WM_MOUSEMOVE, pt);
    Send(pm, WM_LBUTTONDOWN, pt, MK_LBUTTON);
    Send(pm, WM_MOUSEMOVE, {pt.x + 3, pt.y + 3}, MK_LBUTTON);
    Send(pm, WM_LBUTTONUP, pt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ParseLanguageXml(bytes);
    ParseResourceXml(bytes);
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromBuffer(bytes, nullptr, &pm);
    if (!root) return 0;
    pm.AttachDialog(root);
    pm.SetClientSize({640, 480});
    pm.UpdateLayout();
    pm.FindControl(POINT{10, 10});
    pm.FindControl(L"root");
    CRecordingRenderEngine render;
    pm.Paint(render);

    Remover remover;
    pm.AddNotifier(&remover);
    const unsigned sum = std::accumulate(data, data + size, 0u);
    const POINT points[] = {{10, 10}, {320, 240}, {static_cast<int>(sum % 640), static_cast<int>(size % 480)}};
    for (const POINT pt : points) {
        Click(pm, pt);
        Key(pm, WM_CHAR, L'7');
        Key(pm, WM_CHAR, L'x');
        Key(pm, WM_CHAR, VK_BACK);
        Key(pm, WM_KEYDOWN, VK_RETURN);
        Key(pm, WM_KEYDOWN, VK_DOWN);  // a focused combo browses (its list may be open)
        Key(pm, WM_KEYDOWN, VK_ESCAPE);
        Send(pm, WM_LBUTTONDBLCLK, pt);
        Send(pm, WM_LBUTTONUP, pt);
        Send(pm, WM_RBUTTONDOWN, pt);
        Send(pm, WM_RBUTTONUP, pt);
        Send(pm, WM_CONTEXTMENU, pt);
        Send(pm, WM_MOUSEWHEEL, pt, static_cast<WParam>(static_cast<uint16_t>(-120)) << 16);
    }
    // Hidden while hot and pressed, then removed outside any message.
    const POINT last = points[2];
    Send(pm, WM_MOUSEMOVE, last);
    Send(pm, WM_LBUTTONDOWN, last, MK_LBUTTON);
    if (CControlUI* hit = pm.FindControl(last)) {
        hit->SetVisible(false);  // its "killfocus" may already have removed it
        if (hit->GetManager() == &pm && hit != pm.GetRoot()) Remover::RemoveFromParent(hit);
    }
    Send(pm, WM_MOUSEMOVE, {last.x + 1, last.y});
    Send(pm, WM_LBUTTONUP, last);
    Click(pm, last);
    pm.Paint(render);
    return 0;
}
