// Skin layouts and language files are files a user can replace: build a tree from the bytes,
// lay it out, hit-test and paint it, and read them as a language file and a resource list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/render.h"
#include "platform/ui/resource_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tolv::ui;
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
    return 0;
}
