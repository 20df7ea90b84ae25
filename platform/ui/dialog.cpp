/*
 * Keeps a dialog's controls and window state as plain data and runs it as a modal window, with a
 * message box and a file dialog built on top. Item setters change the data under the dialog's
 * mutex and then post one sync message to the view, so the state can be written from other
 * threads. Clicks and window messages arrive through Proc, which runs commands on the dialog's
 * thread; EndDialog stores the result that DoModal's loop waits for. MessageBox and
 * GetOpenFileName first ask a replaceable presenter, and open a window only when a display can
 * show one.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_view.h"
#include "platform/ui/display.h"
#include "platform/winmsg/message_loop.h"

namespace tolv::ui {
namespace {

// Runs the shown hook inside the modal loop.
constexpr uint32_t kDialogShown = WM_USER + 0x7F0;

// One lock for the three slots below. As function-local statics they are built on first use, so a
// caller running during static initialisation finds them ready.
std::mutex& PresenterMutex() {
    static std::mutex m;
    return m;
}
MessageBoxResponder& BoxPresenter() {
    static MessageBoxResponder p;
    return p;
}
OpenFilePresenter& FilePresenter() {
    static OpenFilePresenter p;
    return p;
}
DialogShownHook& ShownHook() {
    static DialogShownHook h;
    return h;
}

// A user can answer a box or a file dialog: a display shows them (or would, once started).
bool DisplayShowsDialogs() {
    // The active backend is not SDL until the display has started, so the backend that would be
    // chosen counts too. A dialog opened on that promise checks again in OnShown.
    return ActiveDisplayBackend() == DisplayBackend::Sdl || ChooseDisplayBackend() == DisplayBackend::Sdl;
}

// Copies the slot under the lock so that the caller runs the function after the lock is released.
// Called under it, a hook that opened another box or replaced itself would deadlock, as std::mutex
// is not recursive.
template <typename T>
T Current(T& slot) {
    std::lock_guard lock(PresenterMutex());
    return slot;
}

}  // namespace

CDialog::CDialog(int resourceId, std::vector<DialogItem> items) : resourceId_(resourceId) {
    for (DialogItem& item : items) {
        // Labels share the id -1, so they cannot be keys of the map; they go to a list that the
        // id-based methods do not search.
        if (item.id == IDC_STATIC) {
            statics_.push_back(std::move(item));
            continue;
        }
        // The first item of an id wins and later ones are dropped, which keeps order_ and items_
        // holding the same ids.
        if (items_.count(item.id)) continue;  // a template names each id once
        order_.push_back(item.id);
        items_.emplace(item.id, std::move(item));
    }
}

// Takes down a window that Create left up. By now the derived part is gone, so a message arriving
// during this teardown would reach the base class's handlers, not the overrides.
CDialog::~CDialog() { Destroy(); }

// Opens the window in a fixed order: reset state, open the view, publish the handle, run
// OnInitDialog, sync. The lock is released between the steps because OnInitDialog uses item
// methods that take it themselves.
bool CDialog::Create(Hwnd owner) {
    (void)owner;
    if (IsRunning()) return false;
    {
        std::lock_guard lock(mutex_);
        // Forgets the result of an earlier run; otherwise a dialog shown a second time would end
        // its modal loop at once. Done before OnInitDialog, so a result given there is kept.
        result_.reset();
        visible_ = true;
    }
    auto view = std::make_unique<CDialogView>(*this);
    const Hwnd h = view->Open();
    if (h == kNullHwnd) return false;
    {
        // Until this point GetHWND answers null, so changes made while the view opens post no sync
        // message.
        std::lock_guard lock(mutex_);
        hwnd_ = h;
        view_ = std::move(view);
    }
    if (!OnInitDialog()) {
        // Nothing to focus; the dialog still runs.
    }
    // Shown (or kept hidden) as OnInitDialog left it.
    view_->Sync();
    return true;
}

// Can be called repeatedly: a second call finds no view and only clears fields that are already
// clear.
void CDialog::Destroy() {
    std::unique_ptr<CDialogView> view;
    {
        std::lock_guard lock(mutex_);
        visible_ = false;
        hwnd_ = kNullHwnd;
        // The view is moved out under the lock but destroyed after it, since closing the window
        // may call back into methods that lock the same mutex. They then see a null handle.
        view = std::move(view_);
    }
    view.reset();  // its window goes with it
}

// Must be called without mutex_ held, because it locks it to read the handle.
void CDialog::Changed() {
    Hwnd h;
    {
        std::lock_guard lock(mutex_);
        h = hwnd_;
    }
    // The order of the tests matters: with no window the flag stays untouched, so changes made
    // before Create do not block later posts. With a window, the first change of a burst sets the
    // flag and posts; the following ones find it set and return.
    if (h == kNullHwnd || syncPending_.exchange(true)) return;
    // A failed post has to clear the flag again, or later changes would believe a sync was on its
    // way and post nothing.
    if (!tolv::PostMessage(h, CDialogView::kSyncMessage, 0, 0)) syncPending_.store(false);
}

SIZE CDialog::ClientSize() const {
    std::lock_guard lock(mutex_);
    // A set size counts only if both sides are positive; otherwise the size is computed from the
    // items.
    if (clientSize_.cx > 0 && clientSize_.cy > 0) return clientSize_;
    // The items' bounds with the margin they keep from the top left.
    constexpr int kMargin = 12;
    // Starts at 24 by 24, the size of a dialog without placed items. A button whose rectangle ends
    // at 468, 116 widens it to 480 by 128. Hidden items count as well, so showing one later needs
    // no larger window.
    SIZE size{2 * kMargin, 2 * kMargin};
    auto extend = [&](const DialogItem& item) {
        if (item.rect.IsEmpty()) return;
        size.cx = std::max(size.cx, item.rect.right + kMargin);
        size.cy = std::max(size.cy, item.rect.bottom + kMargin);
    };
    for (const auto& [id, item] : items_) extend(item);
    for (const DialogItem& item : statics_) extend(item);
    return size;
}

void CDialog::SetClientSize(SIZE size) {
    std::lock_guard lock(mutex_);
    clientSize_ = size;
}

std::vector<DialogItem> CDialog::StaticItems() const {
    std::lock_guard lock(mutex_);
    return statics_;
}

std::optional<int> CDialog::Result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

// Answers -1 when the window is already up or cannot be made, which differs from a cancelled
// dialog's IDCANCEL.
int CDialog::DoModal(Hwnd owner) {
    if (!Create(owner)) return -1;
    const Hwnd h = GetHWND();
    // Queued rather than called, so that OnShown and the shown hook run inside the loop below and
    // can end the dialog or open a nested one.
    tolv::PostMessage(h, kDialogShown, 0, 0);
    // On the display (painted, and on screen under SDL) until it ends; a WM_QUIT on the way
    // ends it too and stays pending for the outer loop.
    auto ownerView = [owner] { return dynamic_cast<CDialogView*>(CWindowWnd::FromHandle(owner)); };
    // The owner is looked up again after the loop instead of keeping the pointer, since its window
    // may have gone in the meantime. An owner that is not a dialog view gives null and is left
    // alone.
    if (CDialogView* view = ownerView()) view->BlockInput(true);
    // Testing the window as well ends the loop when something destroyed it without a result; the
    // next step then answers IDCANCEL.
    RunDisplayLoopUntil([&] { return Result().has_value() || !IsWindow(h); });
    if (CDialogView* view = ownerView()) view->BlockInput(false);
    const int result = Result().value_or(IDCANCEL);
    Destroy();
    return result;
}

void CDialog::EndDialog(int result) {
    Hwnd h;
    {
        std::lock_guard lock(mutex_);
        // The first result wins: a close that arrives after OK has stored IDOK does not turn it
        // into IDCANCEL.
        if (!result_) result_ = result;
        h = hwnd_;
    }
    // Wakes the modal loop, whichever thread ended the dialog.
    if (h != kNullHwnd) tolv::PostMessage(h, WM_NULL, 0, 0);
}

Hwnd CDialog::GetHWND() const {
    std::lock_guard lock(mutex_);
    return hwnd_;
}

bool CDialog::IsRunning() const { return GetHWND() != kNullHwnd; }

// Handles the shown, command and close messages itself, so OnMessage overrides do not see those;
// the rest goes to OnMessage.
LResult CDialog::Proc(uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case kDialogShown:
            OnShown();
            // OnShown runs first, so if it has already ended the dialog, a result given by the
            // hook is ignored.
            if (DialogShownHook hook = Current(ShownHook())) hook(*this);
            return 0;
        case WM_COMMAND:
            // Only the low 16 bits carry the control id, so an addressable id that takes commands
            // has to fit in 0 to 0xFFFF.
            RunCommand(static_cast<int>(wParam & 0xFFFF));
            return 0;
        case WM_CLOSE:
            // Closing does not destroy the window here. OnCancel decides, and an override that
            // does not end the dialog keeps it open.
            OnCancel();
            return 0;
        default:
            break;
    }
    bool handled = false;
    const LResult r = OnMessage(message, wParam, lParam, handled);
    // The system menu's close (also what a quit signal posts) cancels, unless the dialog
    // took it itself.
    if (!handled && message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) OnCancel();
    return handled ? r : 0;
}

LResult CDialog::OnMessage(UINT, WParam, LParam, bool& bHandled) {
    bHandled = false;
    return 0;
}

// The table is used without the mutex, so register handlers on the dialog's thread, usually in the
// constructor or OnInitDialog.
void CDialog::OnCommand(int id, std::function<void()> handler) { commands_[id] = std::move(handler); }

void CDialog::RunCommand(int id) {
    auto it = commands_.find(id);
    // A registered handler takes precedence over the defaults, so one for IDOK replaces OnOK and
    // must call EndDialog itself if the dialog is to end. An empty handler counts as none, and
    // other ids without a handler are ignored.
    if (it != commands_.end() && it->second) {
        it->second();
    } else if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

std::wstring CDialog::Caption() const {
    std::lock_guard lock(mutex_);
    return caption_;
}

void CDialog::SetCaption(std::wstring_view caption) {
    {
        std::lock_guard lock(mutex_);
        caption_ = caption;
    }
    // Outside the lock, as GetHWND takes it. Before the window exists the caption is only stored.
    if (const Hwnd h = GetHWND(); h != kNullHwnd) SetWindowText(h, caption);
}

bool CDialog::IsWindowVisible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

void CDialog::ShowWindow(bool show) {
    {
        std::lock_guard lock(mutex_);
        visible_ = show;
    }
    Changed();
}

void CDialog::EnableWindow(bool enable) {
    {
        std::lock_guard lock(mutex_);
        enabled_ = enable;
    }
    Changed();
}

bool CDialog::IsWindowEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

DWORD CDialog::ExStyle() const {
    std::lock_guard lock(mutex_);
    return exStyle_;
}

void CDialog::ModifyExStyle(DWORD remove, DWORD add) {
    std::lock_guard lock(mutex_);
    // Removes before adding, so a bit named in both arguments ends up set.
    exStyle_ = (exStyle_ & ~remove) | add;
}

void CDialog::AppendSystemMenuSeparator() {
    std::lock_guard lock(mutex_);
    SystemMenuItem item;
    item.separator = true;
    systemMenu_.push_back(std::move(item));
}

void CDialog::AppendSystemMenuItem(UINT id, std::wstring_view text) {
    std::lock_guard lock(mutex_);
    systemMenu_.push_back({id, std::wstring(text), false, true});
}

bool CDialog::EnableSystemMenuItem(UINT id, bool enable) {
    std::lock_guard lock(mutex_);
    for (SystemMenuItem& item : systemMenu_) {
        // Separators keep the default id 0 and would otherwise match a search for id 0.
        if (item.separator || item.id != id) continue;
        item.enabled = enable;
        return true;
    }
    return false;
}

std::vector<SystemMenuItem> CDialog::SystemMenu() const {
    std::lock_guard lock(mutex_);
    return systemMenu_;
}

// Common path of the item setters: finds the item, runs f on it under the lock and posts a sync if
// f answers true. False means an unknown id or an item f refused. Since the mutex is held, f may
// touch members directly but must not call a locking method such as Item or GetHWND.
template <typename F>
bool CDialog::Change(int id, F&& f) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        auto it = items_.find(id);
        if (it == items_.end()) return false;
        changed = f(it->second);
    }
    // After the lock's scope has closed, because Changed locks the same mutex.
    if (changed) Changed();
    return changed;
}

bool CDialog::HasItem(int id) const {
    std::lock_guard lock(mutex_);
    return items_.count(id) != 0;
}

std::vector<int> CDialog::ItemIds() const {
    std::lock_guard lock(mutex_);
    return order_;
}

std::optional<DialogItem> CDialog::Item(int id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::wstring CDialog::GetItemText(int id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return {};
    // A rich edit keeps its text in coloured segments, so its text field is not consulted; the
    // segments are joined without separators.
    if (it->second.kind != DialogItemKind::RichEdit) return it->second.text;
    std::wstring all;
    for (const RichTextSegment& s : it->second.segments) all += s.text;
    return all;
}

bool CDialog::SetItemText(int id, std::wstring_view text) {
    return Change(id, [&](DialogItem& item) {
        if (item.kind == DialogItemKind::RichEdit) {
            // Replaces all coloured runs by a single one in the default colour, black. Empty text
            // leaves no segment at all.
            item.segments.clear();
            if (!text.empty()) item.segments.push_back({std::wstring(text), {}});
        } else {
            item.text = text;
        }
        return true;
    });
}

bool CDialog::ShowItem(int id, bool show) {
    return Change(id, [&](DialogItem& item) {
        item.visible = show;
        return true;
    });
}

bool CDialog::IsItemVisible(int id) const {
    const auto item = Item(id);
    return item && item->visible;
}

bool CDialog::EnableItem(int id, bool enable) {
    return Change(id, [&](DialogItem& item) {
        item.enabled = enable;
        return true;
    });
}

bool CDialog::IsItemEnabled(int id) const {
    const auto item = Item(id);
    return item && item->enabled;
}

bool CDialog::SetCheck(int id, bool checked) {
    return Change(id, [&](DialogItem& item) {
        if (item.kind != DialogItemKind::CheckBox) return false;
        item.checked = checked;
        return true;
    });
}

bool CDialog::IsChecked(int id) const {
    const auto item = Item(id);
    return item && item->checked;
}

bool CDialog::SetProgressPos(int id, int pos) {
    return Change(id, [&](DialogItem& item) {
        if (item.kind != DialogItemKind::Progress) return false;
        // std::clamp requires its low bound not to exceed its high one; the inner max ensures that
        // for a reversed range, which pins the position to the minimum. With 0 to 100, a position
        // of 130 becomes 100.
        item.progressPos = std::clamp(pos, item.progressMin, std::max(item.progressMin, item.progressMax));
        return true;
    });
}

bool CDialog::SetProgressRange(int id, int low, int high) {
    return Change(id, [&](DialogItem& item) {
        if (item.kind != DialogItemKind::Progress) return false;
        item.progressMin = low;
        item.progressMax = high;
        // Pulls the old position into the new range: 80 becomes 50 when the range changes to 0 to
        // 50. A reversed range of 10 to 5 is stored as given and puts the position at 10.
        item.progressPos = std::clamp(item.progressPos, low, std::max(low, high));
        return true;
    });
}

bool CDialog::ScrollToEnd(int id) {
    return Change(id, [&](DialogItem& item) {
        if (item.kind != DialogItemKind::Edit && item.kind != DialogItemKind::RichEdit) return false;
        // The caret is a character offset into the whole text, so a rich edit sums its segments:
        // "abc" and "de" give 5. Appending text does not move it, so call this again after adding
        // lines.
        item.caret = item.kind == DialogItemKind::Edit ? item.text.size() : [&] {
            size_t n = 0;
            for (const RichTextSegment& seg : item.segments) n += seg.text.size();
            return n;
        }();
        return true;
    });
}

bool CDialog::SetReadOnly(int id, bool readOnly) {
    return Change(id, [&](DialogItem& item) {
        item.readOnly = readOnly;
        return true;
    });
}

bool CDialog::SetItemFont(int id, int heightPx, bool bold) {
    return Change(id, [&](DialogItem& item) {
        // A negative height becomes 0, which selects the dialog's own font.
        item.fontHeight = std::max(0, heightPx);
        item.bold = bold;
        return true;
    });
}

bool CDialog::AppendRichText(int id, std::wstring_view text, DialogColour colour) {
    return Change(id, [&](DialogItem& item) {
        if (item.kind != DialogItemKind::RichEdit) return false;
        if (text.empty()) return true;
        // Text in the colour of the last segment joins it, so a long log in one colour stays one
        // segment. Red "a", red "b", blue "c" gives two segments, "ab" and "c".
        if (!item.segments.empty() && item.segments.back().colour == colour) {
            item.segments.back().text += text;
        } else {
            item.segments.push_back({std::wstring(text), colour});
        }
        return true;
    });
}

std::vector<RichTextSegment> CDialog::RichText(int id) const {
    const auto item = Item(id);
    return item ? item->segments : std::vector<RichTextSegment>{};
}

// Checks and toggles in one step under the lock, then runs the command with the lock released, so
// the handler can read the new check state and change items.
bool CDialog::ClickItem(int id) {
    const bool usable = Change(id, [&](DialogItem& item) {
        // A disabled dialog takes no input, whatever its controls' own state.
        if (!enabled_ || !item.visible || !item.enabled) return false;
        if (item.kind == DialogItemKind::CheckBox) {
            item.checked = !item.checked;
            return true;
        }
        return item.kind == DialogItemKind::Button;
    });
    if (!usable) return false;
    if (const Hwnd h = GetHWND(); h != kNullHwnd) {
        // With a window the click travels as WM_COMMAND through Proc, like a command from the
        // screen; without one the command runs directly, so a dialog that was not opened can still
        // be operated.
        tolv::SendMessage(h, WM_COMMAND, static_cast<WParam>(id), 0);
    } else {
        RunCommand(id);
    }
    return true;
}

bool CDialog::TypeIntoItem(int id, std::wstring_view text) {
    return Change(id, [&](DialogItem& item) {
        if (item.kind != DialogItemKind::Edit || !item.visible || !item.enabled || item.readOnly) return false;
        // Replaces the whole text instead of inserting at the caret. With a limit of 3, "abcd" is
        // stored as "abc".
        item.text = item.maxChars > 0 ? text.substr(0, item.maxChars) : text;
        return true;
    });
}

namespace {

// The message box on screen: its text over an OK button.
class CMessageBoxDialog final : public CDialog {
public:
    // Items is static because it runs before the base class is constructed, when no member can be
    // used yet.
    explicit CMessageBoxDialog(const MessageBoxRequest& request) : CDialog(0, Items(request.text)) {
        SetCaption(request.caption);
    }

protected:
    void OnShown() override {
        if (ActiveDisplayBackend() == DisplayBackend::Sdl) return;
        // The display did not start after all: nobody could answer the box.
        std::fprintf(stderr, "%s\n", WideToUtf8(GetItemText(kTextId)).c_str());
        EndDialog(IDOK);
    }

private:
    // A real id instead of IDC_STATIC, so that OnShown can read the text back with GetItemText.
    static constexpr int kTextId = 0xFFFF;
    static std::vector<DialogItem> Items(const std::wstring& text) {
        constexpr int kWidth = 360, kLine = 18, kCharsPerLine = 48;
        int lines = 0;
        size_t start = 0;
        for (;;) {
            const size_t end = text.find(L'\n', start);
            const size_t length = (end == std::wstring::npos ? text.size() : end) - start;
            // Estimates wrapped lines from 48 characters a line: 100 characters count as 1 + 100 /
            // 48 = 3 lines, and an empty line counts as 1.
            lines += 1 + static_cast<int>(length / kCharsPerLine);
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
        // Capped at 30 lines so a long text cannot push the button ever further down. One line
        // gives a bottom of 34 and a button from 46 to 74; 30 or more give 556.
        const int bottom = 16 + std::min(lines, 30) * kLine;
        DialogItem label;
        label.id = kTextId;
        label.kind = DialogItemKind::Static;
        label.multiLine = true;
        label.text = text;
        label.rect = {16, 16, kWidth - 16, bottom};
        DialogItem ok;
        ok.id = IDOK;
        ok.kind = DialogItemKind::Button;
        ok.text = L"OK";
        ok.rect = {kWidth - 104, bottom + 12, kWidth - 16, bottom + 40};
        return {label, ok};
    }
};

}  // namespace

// Tries the responder first, then a window, then stderr. The type is passed to the responder only;
// the box on screen has just an OK button.
int MessageBox(Hwnd owner, std::wstring_view text, std::wstring_view caption, UINT type) {
    const MessageBoxRequest request{owner, std::wstring(text), std::wstring(caption), type};
    if (MessageBoxResponder presenter = Current(BoxPresenter())) return presenter(request);
    if (DisplayShowsDialogs()) {
        // A user is there to read it: the box waits for the user's OK (or close).
        OutputDebugText(L"Message box: " + request.text);
        CMessageBoxDialog box(request);
        // The modal result is dropped, as closing the box counts as having read it.
        box.DoModal(owner);
        return IDOK;
    }
    // Nobody can answer it: it is written down where a user of a headless run looks.
    OutputDebugText(L"Message box: " + request.text);
    std::fprintf(stderr, "%s\n", WideToUtf8(request.text).c_str());
    return IDOK;
}

// Hands back the previous responder so that a test can put it back. A call already under way keeps
// the copy it took.
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder presenter) {
    std::lock_guard lock(PresenterMutex());
    return std::exchange(BoxPresenter(), std::move(presenter));
}

namespace {

// The filter's name shown first: "Name|pattern|Name|pattern||", 1-based index.
std::wstring FilterName(const std::wstring& filter, DWORD index) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t bar; (bar = filter.find(L'|', start)) != std::wstring::npos; start = bar + 1) {
        parts.push_back(filter.substr(start, bar - start));
    }
    // Names sit at even positions, so index 2 of "Text|*.txt|All|*.*||" reads position 2, "All".
    // Index 0 is treated as 1, and an index past the last name falls back to the first, "Text".
    const size_t at = 2 * (std::max<DWORD>(index, 1) - 1);
    if (at < parts.size() && !parts[at].empty()) return parts[at];
    return parts.empty() ? std::wstring() : parts.front();
}

// The file dialog on screen: the path typed (or kept from the initial name) and the filter
// shown; OK checks what the flags ask before it answers.
class CFileDialog final : public CDialog {
public:
    static constexpr int kPath = 0x4A0;
    explicit CFileDialog(const OpenFileRequest& request) : CDialog(0, Items(request)), request_(request) {
        SetCaption(request.save ? L"Save As" : L"Open");
    }
    std::optional<std::wstring> Chosen() const { return chosen_; }

protected:
    void OnShown() override {
        if (ActiveDisplayBackend() != DisplayBackend::Sdl) EndDialog(IDCANCEL);  // nobody to answer
    }
    // Returning without EndDialog keeps the dialog open for another try; this happens for an empty
    // name and for each failed check.
    void OnOK() override {
        std::wstring path = GetItemText(kPath);
        while (!path.empty() && path.back() == L' ') path.pop_back();
        if (path.empty()) return;
        std::filesystem::path fs(WideToUtf8(path));
        // Added only if the name has no extension: with "txt", "notes" becomes "notes.txt" while
        // "notes.md" stays. The path object is rebuilt so that the checks below test the final
        // name.
        if (!request_.defaultExtension.empty() && !fs.has_extension()) {
            path += L"." + request_.defaultExtension;
            fs = WideToUtf8(path);
        }
        std::error_code ec;
        const std::wstring caption = Caption();
        // The overload taking an error code answers false on a file system error instead of
        // throwing out of the message handler.
        if ((request_.flags & OFN_FILEMUSTEXIST) && !std::filesystem::is_regular_file(fs, ec)) {
            // Owned by this dialog, so the nested DoModal blocks its input until the message is
            // answered.
            MessageBox(GetHWND(), path + L"\nFile not found.\nCheck the file name and try again.", caption);
            return;
        }
        const std::filesystem::path folder = fs.parent_path();
        // A bare file name has an empty parent path and is relative to the current directory, so
        // there is no folder to check.
        if ((request_.flags & OFN_PATHMUSTEXIST) && !folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            MessageBox(GetHWND(), path + L"\nPath does not exist.\nCheck the path and try again.", caption);
            return;
        }
        // Stored before EndDialog, because that call lets the modal loop finish and the caller
        // read it.
        chosen_ = path;
        EndDialog(IDOK);
    }

private:
    static std::vector<DialogItem> Items(const OpenFileRequest& request) {
        auto item = [](int id, DialogItemKind kind, std::wstring text, RECT rect) {
            DialogItem i;
            i.id = id;
            i.kind = kind;
            i.text = std::move(text);
            i.rect = rect;
            return i;
        };
        DialogItem path = item(kPath, DialogItemKind::Edit, request.initialName, {104, 16, 468, 40});
        // One character of the buffer is kept for the terminator, so 260 allows 259. A size of 0
        // stays 0, which means no limit.
        path.maxChars = request.maxFile > 1 ? request.maxFile - 1 : 0;
        return {item(IDC_STATIC, DialogItemKind::Static, L"File name:", {12, 16, 100, 40}), path,
                item(IDC_STATIC, DialogItemKind::Static, L"Files of type:", {12, 48, 100, 72}),
                item(IDC_STATIC, DialogItemKind::Static, FilterName(request.filter, request.filterIndex), {104, 48, 468, 72}),
                item(IDOK, DialogItemKind::Button, request.save ? L"Save" : L"Open", {292, 88, 376, 116}),
                item(IDCANCEL, DialogItemKind::Button, L"Cancel", {384, 88, 468, 116})};
    }
    // A copy, initialised after the base class; that is why Items is given the constructor's
    // argument and not this member.
    const OpenFileRequest request_;
    std::optional<std::wstring> chosen_;
};

}  // namespace

// Without a presenter or a display that shows dialogs it answers none straight away, which callers
// cannot tell from a user's cancel.
std::optional<std::wstring> GetOpenFileName(const OpenFileRequest& request) {
    if (OpenFilePresenter presenter = Current(FilePresenter())) return presenter(request);
    if (!DisplayShowsDialogs()) return std::nullopt;
    CFileDialog dialog(request);
    if (dialog.DoModal(request.owner) != IDOK) return std::nullopt;
    return dialog.Chosen();
}

// Takes the request by value so that setting save leaves the caller's copy unchanged.
std::optional<std::wstring> GetSaveFileName(OpenFileRequest request) {
    request.save = true;
    return GetOpenFileName(request);
}

OpenFilePresenter SetOpenFilePresenter(OpenFilePresenter presenter) {
    std::lock_guard lock(PresenterMutex());
    return std::exchange(FilePresenter(), std::move(presenter));
}

DialogShownHook SetDialogShownHook(DialogShownHook hook) {
    std::lock_guard lock(PresenterMutex());
    return std::exchange(ShownHook(), std::move(hook));
}

}  // namespace tolv::ui
