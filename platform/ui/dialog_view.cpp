/*
 * Shows a dialog's items as kit controls and keeps the two in step. OnCreate builds one control
 * per item and files those with an id in m_controls. From then on state flows one way through
 * Sync, which has Apply copy each item into its control, while clicks and typing flow back through
 * Notify, which hands them to the dialog and then syncs again. The m_syncing flag keeps changes
 * made by the copy from being taken for user input. HandleMessage decides whether a message goes
 * to the base window, the paint manager or the dialog.
 */
#include "platform/ui/dialog_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/render.h"

namespace tolv::ui {
namespace {

// The plain look of a system dialog.
constexpr DWORD kFace = 0xFFF0F0F0;
// Colours are 0xAARRGGBB; the leading FF makes them opaque.
constexpr DWORD kText = 0xFF000000;
constexpr DWORD kGreyText = 0xFF6D6D6D;
constexpr DWORD kFrame = 0xFFADADAD;
constexpr DWORD kFieldFrame = 0xFF7A7A7A;
constexpr DWORD kField = 0xFFFFFFFF;
constexpr DWORD kButton = 0xFFE1E1E1;
constexpr DWORD kButtonHot = 0xFFE5F1FB;
constexpr DWORD kButtonPushed = 0xFFCCE4F7;
constexpr DWORD kProgressFill = 0xFF06B025;
constexpr DWORD kProgressTrack = 0xFFE6E6E6;
constexpr int kFontPx = 13;
constexpr int kTextInset = 4;
constexpr int kCheckBox = 13;

// Red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
DWORD Argb(const DialogColour& c) {
    return 0xFF000000u | (DWORD(c.red) << 16) | (DWORD(c.green) << 8) | DWORD(c.blue);
}

// A group box: its frame with the caption over the top edge.
class CGroupBoxUI final : public CLabelUI {
public:
    CGroupBoxUI() { SetMouseEnabled(false); }
    CDuiString GetClass() const override { return L"GroupBox"; }
    // Left empty because PaintText draws the frame itself, lowered to meet the caption.
    void PaintBorder(IRenderEngine&) override {}
    void PaintText(IRenderEngine& render) override {
        const TFontInfo font = m_pManager->GetFontInfo(m_iFont);
        const CDuiString text = GetText();
        const SIZE size = text.empty() ? SIZE{0, font.iSize} : render.MeasureText(text, font, DT_SINGLELINE, 0);
        // The top edge runs through the middle of the caption: a height of 16 starts the frame 8
        // pixels down. Without text the font size stands in for the height.
        const int half = size.cy / 2;
        render.DrawRect({m_rcItem.left, m_rcItem.top + half, m_rcItem.right, m_rcItem.bottom}, 1, kFrame);
        if (text.empty()) return;
        // Leaves 2 pixels on each side of the text: a width of 60 in a box at x 0 gives 8 to 72,
        // with the text starting at 10. The fill below must come after the frame and before the
        // text, as it wipes out the line behind the caption.
        const RECT caption{m_rcItem.left + 8, m_rcItem.top, std::min<int>(m_rcItem.left + 12 + size.cx, m_rcItem.right - 4),
                           m_rcItem.top + size.cy};
        render.DrawColor(caption, kFace);
        render.DrawText({caption.left + 2, caption.top, caption.right, caption.bottom}, text,
                        IsEnabled() ? kText : m_dwDisabledTextColor, font, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
    }
};

// A check box drawn without images: the box, filled when ticked, and its text beside it.
class CDialogCheckBoxUI final : public CCheckBoxUI {
public:
    CDialogCheckBoxUI() { m_rcTextPadding = {kCheckBox + 6, 0, 0, 0}; }
    // The dialog toggles the item; the box then shows what the item holds.
    bool Activate() override { return CButtonUI::Activate(); }
    void PaintStatusImage(IRenderEngine& render) override {
        // Centres the box vertically: in an item 21 pixels high it starts 4 pixels down. The tick
        // is a filled square inset by 3, so 7 pixels wide.
        const int top = m_rcItem.top + (m_rcItem.Height() - kCheckBox) / 2;
        const RECT box{m_rcItem.left, top, m_rcItem.left + kCheckBox, top + kCheckBox};
        render.DrawColor(box, kField);
        render.DrawRect(box, 1, IsEnabled() ? kFieldFrame : kFrame);
        if (IsSelected()) {
            render.DrawColor({box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, IsEnabled() ? kText : kGreyText);
        }
    }
    void PaintBkColor(IRenderEngine&) override {}
};

// A read-only box of text in runs of colour, showing as many of its last lines as fit (the
// programs keep their logs scrolled to the end). A line of one run breaks at the box's width.
class CTextBoxUI final : public CControlUI {
public:
    CTextBoxUI() {
        SetBkColor(kField);
        SetBorderColor(kFieldFrame);
        SetBorderSize(1);
    }
    CDuiString GetClass() const override { return L"TextBox"; }
    void SetFont(int id) {
        // Sync passes the font and the segments every time, so equal values return early and spare
        // a repaint.
        if (id == m_font) return;
        m_font = id;
        Invalidate();
    }
    void SetSegments(std::vector<RichTextSegment> segments) {
        if (segments == m_segments) return;
        m_segments = std::move(segments);
        Invalidate();
    }
    const std::vector<RichTextSegment>& Segments() const { return m_segments; }

    // Works in two passes: the segments are split into lines of coloured runs, then the lines are
    // drawn from the last one upwards. A line can span segments: a red "a\nb" followed by a blue
    // "c\n" gives the line "a", the line "b" and "c" in two colours, and an empty last line.
    void PaintText(IRenderEngine& render) override {
        struct Run {
            std::wstring text;
            DWORD colour;
        };
        std::vector<std::vector<Run>> lines(1);
        for (const RichTextSegment& seg : m_segments) {
            const DWORD colour = Argb(seg.colour);
            std::wstring part;
            auto flush = [&] {
                if (!part.empty()) lines.back().push_back({part, colour});
                part.clear();
            };
            for (wchar_t c : seg.text) {
                if (c == L'\r') continue;
                if (c == L'\n') {
                    flush();
                    lines.emplace_back();
                } else {
                    part += c;
                }
            }
            flush();
        }
        // The list starts with one line, so back() is valid even without segments. Just one empty
        // line is dropped; further blank lines at the end stay visible.
        if (lines.back().empty()) lines.pop_back();  // the log's closing line break
        const RECT area{m_rcItem.left + kTextInset, m_rcItem.top + 2, m_rcItem.right - kTextInset, m_rcItem.bottom - 2};
        if (area.IsEmpty()) return;
        const TFontInfo font = m_pManager->GetFontInfo(m_font);
        const UINT wrap = DT_WORDBREAK | DT_LEFT | DT_TOP;
        // The topmost line drawn may stick out above the area, and the clip cuts it. The return
        // for an empty area comes before this push, which keeps push and pop paired.
        render.PushClip(area);
        int bottom = area.bottom;
        // Lines stack upwards from the bottom edge. With an area 40 high and lines of 16, the
        // bottoms are 40, 24 and 8, so three lines are drawn and the third is cut. A text shorter
        // than the box rests at its bottom.
        for (auto line = lines.rbegin(); line != lines.rend() && bottom > area.top; ++line) {
            if (line->size() == 1) {
                const SIZE size = render.MeasureText(line->front().text, font, wrap, area.Width());
                const int height = std::max(size.cy, font.iSize);
                render.DrawText({area.left, bottom - height, area.right, bottom}, line->front().text, line->front().colour,
                                font, wrap);
                bottom -= height;
                continue;
            }
            // Runs of several colours stay on one line.
            int height = font.iSize;
            // An empty line has no runs and comes this way too, keeping the font size as its
            // height.
            for (const Run& run : *line) height = std::max(height, render.MeasureText(run.text, font, DT_SINGLELINE, 0).cy);
            int x = area.left;
            for (const Run& run : *line) {
                const int width = render.MeasureText(run.text, font, DT_SINGLELINE, 0).cx;
                render.DrawText({x, bottom - height, area.right, bottom}, run.text, run.colour, font, DT_SINGLELINE | DT_LEFT);
                x += width;
            }
            bottom -= height;
        }
        render.PopClip();
    }

private:
    std::vector<RichTextSegment> m_segments;
    int m_font = -1;
};

// HandleMessage drops these while input is blocked. Painting, sizing, closing and the sync message
// are not listed and still get through.
bool IsUserInput(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return true;
    default: return false;
    }
}

bool IsTextBox(const DialogItem& item) {
    return item.kind == DialogItemKind::RichEdit || (item.kind == DialogItemKind::Edit && item.multiLine);
}

}  // namespace

// Called here because overrides and members such as m_dialog no longer exist once the base
// destructor runs.
CDialogView::~CDialogView() { DestroyFromDestructor(); }

Hwnd CDialogView::Open() {
    const SIZE size = m_dialog.ClientSize();
    const std::wstring caption = m_dialog.Caption();
    const Hwnd h = Create(kNullHwnd, caption.c_str(), 0, 0, 0, 0, size.cx, size.cy);
    if (h == kNullHwnd) return h;
    CenterWindow();
    return h;
}

CControlUI* CDialogView::ControlOf(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CControlUI* CDialogView::MakeControl(const DialogItem& item) {
    CControlUI* control = nullptr;
    switch (item.kind) {
    case DialogItemKind::Button: {
        auto* button = new CButtonUI;
        button->SetBkColor(kButton);
        // The same values as kButtonHot and kButtonPushed, written as text for SetAttribute;
        // change them together.
        button->SetAttribute(L"hotbkcolor", L"#FFE5F1FB");
        button->SetAttribute(L"pushedbkcolor", L"#FFCCE4F7");
        button->SetBorderColor(kFrame);
        button->SetBorderSize(1);
        button->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        control = button;
        break;
    }
    case DialogItemKind::Static:
        control = item.multiLine ? new CTextUI : new CLabelUI;
        if (!item.multiLine) static_cast<CLabelUI*>(control)->SetTextStyle(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        control->SetMouseEnabled(false);
        break;
    case DialogItemKind::GroupBox: control = new CGroupBoxUI; break;
    case DialogItemKind::CheckBox: {
        auto* check = new CDialogCheckBoxUI;
        check->SetTextStyle(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        control = check;
        break;
    }
    case DialogItemKind::Progress: {
        auto* progress = new CProgressUI;
        progress->SetBkColor(kProgressTrack);
        progress->SetForeColor(kProgressFill);
        progress->SetBorderColor(kFrame);
        progress->SetBorderSize(1);
        control = progress;
        break;
    }
    case DialogItemKind::Edit:
    case DialogItemKind::RichEdit:
        if (IsTextBox(item)) {
            control = new CTextBoxUI;
        } else {
            auto* edit = new CEditUI;
            edit->SetBkColor(kField);
            edit->SetBorderColor(kFieldFrame);
            edit->SetBorderSize(1);
            edit->SetTextPadding({kTextInset, 0, kTextInset, 0});
            control = edit;
        }
        break;
    }
    if (!control) return nullptr;
    if (auto* label = dynamic_cast<CLabelUI*>(control)) {
        label->SetTextColor(kText);
        label->SetDisabledTextColor(kGreyText);
    }
    // Floating controls take the item's own coordinates instead of a layout's. Position and size
    // are set here once; Apply does not repeat them.
    control->SetFloat(true);
    control->SetFixedXY({item.rect.left, item.rect.top});
    control->SetFixedWidth(std::max(0, item.rect.Width()));
    control->SetFixedHeight(std::max(0, item.rect.Height()));
    // Widening through intptr_t keeps the sign, so an id of -1 comes back as -1 when Notify
    // reverses the casts.
    control->SetTag(static_cast<uintptr_t>(static_cast<intptr_t>(item.id)));
    Apply(*control, item);
    return control;
}

// Fonts are shared by height and weight. The first new pair gets id 0, the next 1, and a repeated
// pair gets its old id. Using the map's size as the next id works because entries are not removed.
// Bold without a height uses kFontPx; neither gives -1.
int CDialogView::FontOf(const DialogItem& item) {
    if (item.fontHeight <= 0 && !item.bold) return -1;
    const int height = item.fontHeight > 0 ? item.fontHeight : kFontPx;
    const auto key = std::make_pair(height, item.bold);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    const int id = static_cast<int>(m_fonts.size());
    m_pm.AddFont(id, L"", height, item.bold, false, false);
    m_fonts.emplace(key, id);
    return id;
}

// Runs both when a control is made and on every Sync, so it has to cope with values that have not
// changed. An item with an empty rectangle is hidden even if it is marked visible.
void CDialogView::Apply(CControlUI& control, const DialogItem& item) {
    control.SetVisible(item.visible && !item.rect.IsEmpty());
    const int font = FontOf(item);
    if (auto* label = dynamic_cast<CLabelUI*>(&control); label && label->GetFont() != font) label->SetFont(font);
    if (auto* box = dynamic_cast<CTextBoxUI*>(&control)) box->SetFont(font);
    if (control.IsSelfEnabled() != item.enabled) control.SetEnabled(item.enabled);
    if (auto* box = dynamic_cast<CTextBoxUI*>(&control)) {
        box->SetSegments(item.kind == DialogItemKind::RichEdit
                             ? item.segments
                             : std::vector<RichTextSegment>{{item.text, {}}});
        return;
    }
    if (auto* edit = dynamic_cast<CEditUI*>(&control)) {
        edit->SetReadOnly(item.readOnly);
        edit->SetPasswordMode(item.password);
        edit->SetPasswordChar(L'\x25CF');
        // A limit of 0 or less means none was set, and 1,048,576 characters stand in for it.
        edit->SetMaxChar(item.maxChars > 0 ? static_cast<UINT>(item.maxChars) : (1u << 20));
    }
    if (auto* progress = dynamic_cast<CProgressUI*>(&control)) {
        progress->SetMinValue(item.progressMin);
        // A reversed range collapses to its minimum: 10 to 5 becomes 10 to 10. The position is set
        // after the range it belongs to.
        progress->SetMaxValue(std::max(item.progressMin, item.progressMax));
        progress->SetValue(item.progressPos);
        return;
    }
    if (auto* check = dynamic_cast<CCheckBoxUI*>(&control)) {
        if (check->GetCheck() != item.checked) check->SetCheck(item.checked, false);
    }
    // Typing that the dialog accepted comes back equal to what the edit holds, so the edit is left
    // alone while the user types.
    if (control.GetText() != item.text) control.SetText(item.text);
}

LResult CDialogView::OnCreate(UINT, WParam, LParam, bool& bHandled) {
    bHandled = true;
    m_pm.Init(GetHWND(), GetWindowClassName());
    m_pm.SetClientSize(m_dialog.ClientSize());
    m_pm.SetDefaultFont(L"", kFontPx, false, false, false);
    auto* root = new CContainerUI;
    root->SetBkColor(kFace);
    // The fixed labels and frames first, so the controls lie over them.
    for (const DialogItem& item : m_dialog.StaticItems()) {
        if (CControlUI* c = MakeControl(item)) root->Add(c);
    }
    // Only these controls enter m_controls; the static items above are not updated by Sync, and
    // Notify ignores ids missing from the map.
    for (const int id : m_dialog.ItemIds()) {
        const std::optional<DialogItem> item = m_dialog.Item(id);
        if (!item) continue;
        if (CControlUI* c = MakeControl(*item)) {
            root->Add(c);
            m_controls[id] = c;
        }
    }
    m_pm.AttachDialog(root);
    // Registered after the controls are filled, so setting their first texts and values does not
    // reach Notify.
    m_pm.AddNotifier(this);
    m_pm.AddMessageFilter(this);
    m_pm.UpdateLayout();
    return 0;
}

void CDialogView::Sync() {
    // Cleared before the items are read, so a change that arrives during the copy can mark itself
    // pending again.
    m_dialog.syncPending_.store(false);
    m_syncing = true;
    for (const auto& [id, control] : m_controls) {
        // An item the dialog no longer has leaves its control as it was.
        if (const std::optional<DialogItem> item = m_dialog.Item(id)) Apply(*control, *item);
    }
    m_syncing = false;
    const bool visible = m_dialog.IsWindowVisible();
    if (visible != IsWindowVisible()) ShowWindow(visible, visible);
}

void CDialogView::Notify(TNotifyUI& msg) {
    if (!msg.pSender || m_syncing) return;
    const int id = static_cast<int>(static_cast<intptr_t>(msg.pSender->GetTag()));
    if (!m_controls.count(id)) return;
    if (msg.sType == L"click") {
        m_dialog.ClickItem(id);
    } else if (msg.sType == L"textchanged") {
        m_dialog.TypeIntoItem(id, msg.pSender->GetText());
    } else if (msg.sType == L"return") {
        // Enter in an edit presses the dialog's default button.
        if (m_dialog.HasItem(IDOK)) m_dialog.ClickItem(IDOK);
    } else {
        return;
    }
    // What the dialog made of it (a refused click leaves a check box as it was).
    Sync();
}

LResult CDialogView::HandleMessage(UINT uMsg, WParam wParam, LParam lParam) {
    // A count rather than a flag, so two blocks need two releases before input passes again.
    if (m_blocked > 0 && IsUserInput(uMsg)) return 0;
    switch (uMsg) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE: return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    case kSyncMessage: Sync(); return 0;
    case WM_CLOSE: return m_dialog.Proc(uMsg, wParam, lParam);  // the dialog's guard decides
    case WM_SYSCOMMAND: {
        // Windows uses the low four bits internally, so they are masked off before comparing:
        // 0xF032 becomes 0xF030, SC_MAXIMIZE.
        const WParam command = wParam & 0xFFF0;
        if (command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_RESTORE) {
            // The window changes state first, so the visibility test below sees the result. The
            // dialog still receives the command afterwards.
            CWindowWnd::HandleMessage(uMsg, wParam, lParam);
            // A restore shows a hidden dialog, as it does on the desktop.
            if (IsWindowVisible() && !m_dialog.IsWindowVisible()) m_dialog.ShowWindow(true);
        }
        return m_dialog.Proc(uMsg, wParam, lParam);
    }
    default: break;
    }
    LResult result = 0;
    // The paint manager goes first; what it does not claim falls to the dialog's own procedure.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return m_dialog.Proc(uMsg, wParam, lParam);
}

}  // namespace tolv::ui
