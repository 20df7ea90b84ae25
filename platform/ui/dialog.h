#pragma once
// Dialog programs' windows: a dialog is a top-level window whose controls are addressed by
// numeric id (buttons, statics, edits, a read-only rich edit of coloured segments, check
// boxes, progress bars). Its item state may be read and written from any thread (the
// updaters write their logs from worker threads); commands run on the dialog's own thread.
// The modal message box and the open-file dialog go through presenters that tests replace
// to answer them; without one a message box is written to the debug output and stderr and
// answered IDOK, and an open-file dialog is cancelled. Each dialog is a window of the kit
// whose controls mirror the items (placed at their rectangles), painted by the display: on
// screen under SDL, in memory when headless. The items stay what the programs and tests read;
// a user's click or typing on screen reaches them as ClickItem and TypeIntoItem do.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"
#include "platform/winmsg/window.h"

namespace tolv::ui {

enum class DialogItemKind { Button, Static, Edit, RichEdit, CheckBox, Progress, GroupBox };

// The id of a template's labels and group boxes that the program never addresses; a template
// may hold any number of them.
inline constexpr int IDC_STATIC = -1;

// A colour as red, green and blue.
struct DialogColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const DialogColour&) const = default;
};

struct RichTextSegment {
    std::wstring text;
    DialogColour colour;
    bool operator==(const RichTextSegment&) const = default;
};

// One control of a dialog template.
struct DialogItem {
    int id = 0;
    DialogItemKind kind = DialogItemKind::Static;
    std::wstring text;
    bool visible = true;
    bool enabled = true;
    bool readOnly = false;
    bool password = false;  // an edit that shows bullets
    size_t maxChars = 0;    // an edit's limit; 0: none
    bool checked = false;
    int progressPos = 0;
    int progressMin = 0;
    int progressMax = 100;
    size_t caret = 0;  // an edit's caret, where the program last put it
    bool multiLine = false;  // an edit of several lines (shown up to its last line)
    std::vector<RichTextSegment> segments;  // a rich edit's text
    RECT rect;  // where it is shown, in the dialog's client pixels; empty: not shown
    int fontHeight = 0;  // its text's height in pixels; 0: the dialog's font
    bool bold = false;
};

// An entry a dialog adds to its system menu: a separator, or a command that reaches the
// dialog as WM_SYSCOMMAND with its id.
struct SystemMenuItem {
    UINT id = 0;
    std::wstring text;
    bool separator = false;
    bool enabled = true;
};

class CDialogView;

// Window styles of a dialog that the programs change.
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

class CDialog {
public:
    // A dialog of the template with the given resource id; the window exists from DoModal on.
    // Items with IDC_STATIC are its fixed labels and group boxes, shown but not addressable.
    CDialog(int resourceId, std::vector<DialogItem> items);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Creates the window (the destructor never runs while it is up), runs OnInitDialog, tells the presenter it is up and runs a modal
    // loop until EndDialog; answers the result given to EndDialog (IDCANCEL when the window
    // was closed). A WM_QUIT on the way ends the loop and is posted again.
    int DoModal(Hwnd owner = kNullHwnd);
    // The same without the loop, for a caller that runs the thread's messages itself: creates
    // the window and runs OnInitDialog; false when it is up already or cannot be made. The
    // window stays until Destroy (or the destructor), also after EndDialog.
    bool Create(Hwnd owner = kNullHwnd);
    void Destroy();
    // The result EndDialog gave, none while the dialog has not ended.
    std::optional<int> Result() const;
    // Ends the modal loop with the result (from the dialog's thread or posted from another).
    void EndDialog(int result);
    Hwnd GetHWND() const;
    int ResourceId() const { return resourceId_; }
    bool IsRunning() const;

    std::wstring Caption() const;
    void SetCaption(std::wstring_view caption);
    // The client area of the window (the template's size); by default the items' bounds with
    // a margin. Takes effect when the window is made.
    SIZE ClientSize() const;
    void SetClientSize(SIZE size);
    // The fixed labels and group boxes.
    std::vector<DialogItem> StaticItems() const;
    // The window of the kit that shows the dialog (UI thread), null while it is not up.
    CDialogView* View() const { return view_.get(); }
    bool IsWindowVisible() const;
    void ShowWindow(bool show);
    // Input to the whole dialog, as EnableWindow gives or takes it.
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    DWORD ExStyle() const;
    void ModifyExStyle(DWORD remove, DWORD add);
    // The dialog's additions to its system menu, in order.
    void AppendSystemMenuSeparator();
    void AppendSystemMenuItem(UINT id, std::wstring_view text);
    // False when the menu holds no command of that id.
    bool EnableSystemMenuItem(UINT id, bool enable);
    std::vector<SystemMenuItem> SystemMenu() const;

    // Item state; false (or empty) for an id the template does not hold.
    bool HasItem(int id) const;
    std::vector<int> ItemIds() const;
    std::optional<DialogItem> Item(int id) const;
    std::wstring GetItemText(int id) const;
    bool SetItemText(int id, std::wstring_view text);
    bool ShowItem(int id, bool show);
    bool IsItemVisible(int id) const;
    bool EnableItem(int id, bool enable);
    bool IsItemEnabled(int id) const;
    bool SetCheck(int id, bool checked);
    bool IsChecked(int id) const;
    bool SetProgressPos(int id, int pos);
    bool SetProgressRange(int id, int low, int high);
    // An edit: the caret to the end of its text, which scrolls its last line into view.
    bool ScrollToEnd(int id);
    bool SetReadOnly(int id, bool readOnly);
    // The font of a control's text: its height in pixels (0: the dialog's) and weight.
    bool SetItemFont(int id, int heightPx, bool bold);
    // Appends to a rich edit at its end, in the colour.
    bool AppendRichText(int id, std::wstring_view text, DialogColour colour);
    std::vector<RichTextSegment> RichText(int id) const;

    // What a user does, on the dialog's thread. A click reaches a button or check box that
    // is shown and enabled (a check box toggles first) and runs its command; typing sets an
    // edit's text as a user can (shown, enabled, writable, cut at its limit). False when the
    // control could not be used.
    bool ClickItem(int id);
    bool TypeIntoItem(int id, std::wstring_view text);

protected:
    virtual bool OnInitDialog() { return true; }
    // Inside the modal loop, once the dialog is up (before the shown hook).
    virtual void OnShown() {}
    // The default commands: IDOK and IDCANCEL end the dialog with their id.
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // A message the dialog does not handle itself; bHandled false lets it fall through.
    virtual LResult OnMessage(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled);
    // The command of a control id (replaces an earlier one).
    void OnCommand(int id, std::function<void()> handler);

private:
    friend class CDialogView;
    LResult Proc(uint32_t message, WParam wParam, LParam lParam);
    void RunCommand(int id);
    template <typename F>
    bool Change(int id, F&& f);
    // Any thread: the view copies the state on its own thread, once per burst of changes.
    void Changed();

    const int resourceId_;
    mutable std::mutex mutex_;
    std::map<int, DialogItem> items_;
    std::vector<int> order_;
    std::wstring caption_;
    bool visible_ = false;
    bool enabled_ = true;
    DWORD exStyle_ = WS_EX_APPWINDOW;
    std::vector<SystemMenuItem> systemMenu_;
    std::map<int, std::function<void()>> commands_;
    Hwnd hwnd_ = kNullHwnd;
    std::optional<int> result_;
    std::vector<DialogItem> statics_;
    SIZE clientSize_;
    std::atomic<bool> syncPending_{false};
    std::unique_ptr<CDialogView> view_;
};

// The message box types and answers the programs use (Windows values).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_ICONERROR = 0x10;

struct MessageBoxRequest {
    Hwnd owner = kNullHwnd;
    std::wstring text;
    std::wstring caption;
    UINT type = MB_OK;
};
// Shows a modal message box and answers the button chosen.
int MessageBox(Hwnd owner, std::wstring_view text, std::wstring_view caption = {}, UINT type = MB_OK);
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
// Installs the responder (empty: the default); answers the one it replaces.
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// The open-file and save-file dialogs.
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
struct OpenFileRequest {
    Hwnd owner = kNullHwnd;
    std::wstring defaultExtension;
    std::wstring initialName;
    DWORD flags = 0;
    // "Name|pattern|Name|pattern||" as the programs write it.
    std::wstring filter;
    // The filter shown first (1-based) and the size of the path buffer (0: not limited).
    DWORD filterIndex = 1;
    DWORD maxFile = 0;
    // Set by GetSaveFileName: the dialog asks where to save.
    bool save = false;
};
// The chosen path, or none when the user cancelled.
std::optional<std::wstring> GetOpenFileName(const OpenFileRequest& request);
// The same dialog asking for a file to save to; the presenter sees save set.
std::optional<std::wstring> GetSaveFileName(OpenFileRequest request);
using OpenFilePresenter = std::function<std::optional<std::wstring>(const OpenFileRequest&)>;
OpenFilePresenter SetOpenFilePresenter(OpenFilePresenter presenter);

// Told on the dialog's thread, inside its modal loop, once a dialog has been set up, so a
// test can act as the user of a modal dialog. Empty: nobody is told.
using DialogShownHook = std::function<void(CDialog&)>;
DialogShownHook SetDialogShownHook(DialogShownHook hook);

}  // namespace tolv::ui
