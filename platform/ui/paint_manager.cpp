/*
 * Runs the control tree of a window: it turns window messages into control events, tracks layout
 * and repaint state, and keeps the names, fonts, styles, timers and pop-up that the tree uses.
 * MessageHandler picks the control under the pointer, the pressed one or the focused one, and
 * SendEvent delivers to it. Layout is lazy: changes set a flag that UpdateLayout acts on before a
 * hit test or paint. Handlers may remove controls during an event, so pointers to them are cleared
 * at once while deletion waits until m_nEventDepth is back to zero. The settings in Kit() are
 * shared between managers without a lock.
 */
#include "platform/ui/paint_manager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/ui/container.h"
#include "platform/ui/display.h"
#include "platform/ui/skin_file.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"

namespace tolv::ui {
namespace {

// State shared by the whole process. The managers list holds plain pointers that the
// CPaintManagerUI constructor adds and its destructor removes; the shared maps are what lookups
// fall back on when a manager has no entry of its own.
struct KitSettings {
    CDuiString resourcePath;
    int resourceType = 1;
    SIZE screen = {1920, 1080};
    std::vector<CPaintManagerUI*> managers;
    std::map<CDuiString, CDuiString> sharedDefaults;
    std::map<CDuiString, CDuiString> sharedStyles;
    std::map<int, TFontInfo> sharedFonts;
    std::optional<TFontInfo> sharedDefaultFont;
};

// The size is kept unscaled and forced into 1 to 1000, so a size of 0 becomes 1. GetFontInfo
// applies the DPI later.
TFontInfo MakeFont(const CDuiString& name, int size, bool bold, bool underline, bool italic) {
    return TFontInfo{name, std::clamp(size, 1, 1000), bold, underline, italic};
}

// Built on first use, so a manager constructed during static initialisation already finds it
// ready.
KitSettings& Kit() {
    static KitSettings kit;
    return kit;
}

// An empty path stays empty; adding a slash would turn it into the root folder.
CDuiString WithSlash(CDuiString path) {
    path = NormaliseSeparators(path);
    if (!path.empty() && path.back() != L'/') path += L'/';
    return path;
}

// Width and height from a PNG file's header; none for anything else.
std::optional<TImageInfo> ReadPngSize(const CDuiString& path) {
    std::ifstream in(ToFsPath(path), std::ios::binary);
    // Enough for the 8 signature bytes, the first chunk's length and type, and the width and
    // height at offsets 16 and 20.
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::nullopt;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(sig, sig + 8, h) || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return std::nullopt;
    // PNG stores numbers with the high byte first: 00 00 01 90 gives 400. The casts come before
    // the shifts because a byte of 128 or more, promoted to int, would not fit when shifted by 24.
    auto be32 = [&](int at) {
        return static_cast<uint32_t>(h[at]) << 24 | static_cast<uint32_t>(h[at + 1]) << 16 |
               static_cast<uint32_t>(h[at + 2]) << 8 | h[at + 3];
    };
    const uint32_t w = be32(16), hgt = be32(20);
    // The upper bound also keeps the casts to int below in range.
    if (w == 0 || hgt == 0 || w > (1u << 24) || hgt > (1u << 24)) return std::nullopt;
    return TImageInfo{static_cast<int>(w), static_cast<int>(hgt), path};
}

}  // namespace

// ---- DPI ----

int MulDiv(int number, int numerator, int denominator) {
    // Callers get -1 for a zero denominator instead of a division fault.
    if (denominator == 0) return -1;
    // The product of two ints can overflow an int but fits in 64 bits.
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    // Half away from zero: the rounding moves with the sign of the true quotient.
    const bool negative = (product < 0) != (denominator < 0);
    // Division truncates, so half the denominator is added first, with the sign of the quotient.
    // MulDiv(5, 144, 96) gives (720 + 48) / 96 = 8 for 7.5, and with -5 it gives -8.
    const long long q = (product + (negative ? -half : half)) / denominator;
    return static_cast<int>(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

// The limits keep the factor between a quarter and ten times, so neither Scale nor ScaleBack
// divides by zero.
void CDPI::SetScale(int dpi) { m_nDPI = std::clamp(dpi, 24, 960); }
// The scale as a percentage: 144 gives 150.
int CDPI::GetScale() const { return MulDiv(m_nDPI, 100, 96); }
int CDPI::Scale(int v) const { return m_nDPI == 96 ? v : MulDiv(v, m_nDPI, 96); }
// Not an exact inverse of Scale, since both round. At 48 DPI, 5 scales to 3 and 3 scales back to
// 6.
int CDPI::ScaleBack(int v) const { return m_nDPI == 96 ? v : MulDiv(v, 96, m_nDPI); }
// Each edge is scaled by itself, so rectangles that touch still touch afterwards. A width may
// therefore differ by one from the scaled width: at 144 DPI, edges 1 and 2 become 2 and 3, while a
// width of 1 would scale to 2.
void CDPI::Scale(RECT* rc) const {
    rc->left = Scale(rc->left), rc->top = Scale(rc->top), rc->right = Scale(rc->right), rc->bottom = Scale(rc->bottom);
}
void CDPI::Scale(SIZE* sz) const { sz->cx = Scale(sz->cx), sz->cy = Scale(sz->cy); }
void CDPI::Scale(POINT* pt) const { pt->x = Scale(pt->x), pt->y = Scale(pt->y); }
void CDPI::ScaleBack(RECT* rc) const {
    rc->left = ScaleBack(rc->left), rc->top = ScaleBack(rc->top), rc->right = ScaleBack(rc->right),
    rc->bottom = ScaleBack(rc->bottom);
}

// ---- process-wide ----

CPaintManagerUI::CPaintManagerUI() { Kit().managers.push_back(this); }

// Timers go first, while m_timerControls still names their owners. m_pRoot is cleared before the
// tree is deleted, so a control that calls back from its destructor finds no tree. Controls still
// waiting for deletion are owned here too and go last.
CPaintManagerUI::~CPaintManagerUI() {
    if (m_hWnd != kNullHwnd) {
        for (const auto& [owner, control] : m_timerControls) KillOwnerTimers(m_hWnd, owner);
    }
    m_timerControls.clear();
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    delete root;
    for (CControlUI* c : m_delayedCleanup) delete c;
    m_delayedCleanup.clear();
    std::erase(Kit().managers, this);
}

void CPaintManagerUI::SetInstance(void*) {}

CDuiString CPaintManagerUI::GetInstancePath() { return WithSlash(FromFsPath(ProgramFolder())); }

void CPaintManagerUI::SetResourcePath(const CDuiString& path) { Kit().resourcePath = WithSlash(path); }

CDuiString CPaintManagerUI::GetResourcePath() { return Kit().resourcePath; }

void CPaintManagerUI::SetResourceType(int type) { Kit().resourceType = type; }

int CPaintManagerUI::GetResourceType() { return Kit().resourceType; }

int CPaintManagerUI::MessageLoop() { return RunDisplayLoop(); }

void CPaintManagerUI::SetAllDPI(int dpi) {
    for (CPaintManagerUI* pm : Kit().managers) pm->SetDPI(dpi);
}

void CPaintManagerUI::InvalidateAll() {
    // Walks the live list, so nothing called in this loop may create or destroy a manager.
    for (CPaintManagerUI* pm : Kit().managers) {
        pm->NeedUpdate();
        pm->Invalidate();
    }
}

void CPaintManagerUI::SetScreenSize(SIZE size) { Kit().screen = size; }

SIZE CPaintManagerUI::GetScreenSize() { return Kit().screen; }

// ---- window and tree ----

void CPaintManagerUI::Init(Hwnd hwnd, const wchar_t* name) {
    m_hWnd = hwnd;
    if (name) m_sName = name;
}

// Negative sizes become 0 and large ones are capped at kMaxSkinDimension. Marks both the layout
// and the whole client area as due.
void CPaintManagerUI::SetClientSize(SIZE size) {
    m_szClient = {std::clamp(size.cx, 0, kMaxSkinDimension), std::clamp(size.cy, 0, kMaxSkinDimension)};
    m_bUpdateNeeded = true;
    m_bInvalid = true;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInit = {std::clamp(cx, 0, kMaxSkinDimension), std::clamp(cy, 0, kMaxSkinDimension)};
    // The initial size stands in for the client size only while none is known, so it does not
    // overwrite a size the window has already reported.
    if (m_szClient.cx == 0 && m_szClient.cy == 0) SetClientSize(m_szInit);
}

// Takes ownership of root and replaces the tree; a null root changes nothing. Attaching the
// current root again deletes nothing but still resets focus, hover, press and pop-up and
// initialises the controls anew.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    if (CControlUI* old = m_pRoot; old && old != root) {
        // A handler may reload the skin while a control of the old tree is still running
        // its event: that tree goes after the event.
        ReapTree(old);
        // Must follow ReapTree, which relies on the parent chain and on the manager's records of
        // the old controls.
        old->SetManager(nullptr, nullptr, false);
        AddDelayedCleanup(old);
    }
    m_pRoot = root;
    // Cleared directly, without leave or focus events, because the old tree is already detached.
    m_pFocus = m_pEventHover = m_pEventClick = nullptr;
    m_pPopupOwner = nullptr;
    m_pPopup = nullptr;
    // m_pRoot has to be set by now: InitControls compares against it to decide that the whole name
    // index is stale.
    InitControls(root, nullptr);
    m_bUpdateNeeded = true;
    return true;
}

// Binds a control and its branch to this manager. A new root only marks the name index stale; a
// branch added later is listed name by name, unless the index is already stale and the next lookup
// will rebuild it anyway.
void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) return;
    control->SetManager(this, parent, true);
    if (control == m_pRoot) {
        m_bNamesDirty = true;
    } else if (!m_bNamesDirty && InNamedTree(control)) {
        control->FindControl([this](CControlUI* c) {
            ListName(c);
            return m_bNamesDirty;  // an order that could not be told: the next lookup rebuilds
        });
    }
    m_bUpdateNeeded = true;
}

// Drops what the manager records about one control: focus, hover, press, pop-up, option groups,
// timers and name. It sends no events, since the control may be in its destructor, and does not
// visit children; ReapTree does that.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (!control) return;
    if (m_pFocus == control) m_pFocus = nullptr;
    if (m_pEventHover == control) m_pEventHover = nullptr;
    if (m_pEventClick == control) m_pEventClick = nullptr;
    if (m_pPopupOwner == control) {
        // No call into the owner: it may be half destroyed.
        Invalidate(m_rcPopup);
        m_pPopupOwner = nullptr;
        m_pPopup = nullptr;
        m_rcPopup = {};
    }
    // m_groupsOf lists the groups a control is in, which saves a search through every group.
    // Groups left empty are erased, so GetOptionGroup never hands out an empty list.
    if (auto groups = m_groupsOf.find(control); groups != m_groupsOf.end()) {
        for (const CDuiString& group : groups->second) {
            auto it = m_optionGroups.find(group);
            if (it == m_optionGroups.end()) continue;
            std::erase(it->second, control);
            if (it->second.empty()) m_optionGroups.erase(it);
        }
        m_groupsOf.erase(groups);
    }
    KillTimer(control);
    // The name must be the one the control was listed under, which holds because ControlRenamed
    // moves the entry on a rename.
    UnlistName(control, control->GetName());
}

void CPaintManagerUI::ReapTree(CControlUI* control) {
    if (!control) return;
    control->FindControl([this](CControlUI* c) {
        ReapObjects(c);
        return false;
    });
    // The walk above sees children only; a container's own parts (its scroll bar) are found
    // by their parent chain, which still reaches the tree here.
    for (CControlUI* held : {m_pFocus, m_pEventHover, m_pEventClick}) {
        if (held && IsInsideControl(held, control)) ReapObjects(held);
    }
    // Collected first, because ReapObjects erases from m_timerControls through KillTimer and would
    // break a walk over that map.
    std::vector<CControlUI*> timed;
    for (const auto& [owner, c] : m_timerControls) {
        if (IsInsideControl(c, control)) timed.push_back(c);
    }
    for (CControlUI* c : timed) ReapObjects(c);
}

// Takes ownership of a control that is already detached. Outside events it is deleted at once, so
// the caller must not touch the pointer afterwards.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    if (m_nEventDepth > 0) m_delayedCleanup.push_back(control);
    else delete control;
}

// Compares the control itself and not its descendants, unlike ControlDisabled. A press in progress
// is dropped without a release event.
void CPaintManagerUI::ControlHidden(CControlUI* control) {
    if (m_pPopupOwner == control) DismissPopup();
    if (m_pFocus == control) SetFocus(nullptr);
    if (m_pEventClick == control) m_pEventClick = nullptr;
    if (m_pEventHover == control) {
        // The pointer is cleared before the event goes out, so a handler that comes back into the
        // manager does not find the control still hovered.
        m_pEventHover = nullptr;
        SendEvent(control, UIEVENT_MOUSELEAVE, m_ptLastMouse);
    }
}

// Withdraws focus, press and hover from the control and from what lies inside it.
void CPaintManagerUI::ControlDisabled(CControlUI* control) {
    if (m_pFocus && IsInsideControl(m_pFocus, control)) SetFocus(nullptr);
    // This may run outside MessageHandler, so the depth is raised here as well. Otherwise a
    // control removed by its own release handler would be deleted while that handler is still
    // running.
    ++m_nEventDepth;
    // A press in progress ends as a release: the control lets go of its capture, and being
    // disabled now it does nothing with it.
    if (CControlUI* pressed = m_pEventClick; pressed && IsInsideControl(pressed, control)) {
        m_pEventClick = nullptr;
        SendEvent(pressed, UIEVENT_BUTTONUP, m_ptLastMouse);
    }
    LeaveEvent();
    LeaveHover(control);
}

void CPaintManagerUI::LeaveHover(CControlUI* control) {
    CControlUI* hot = m_pEventHover;
    if (!hot || !IsInsideControl(hot, control)) return;
    m_pEventHover = nullptr;
    ++m_nEventDepth;
    SendEvent(hot, UIEVENT_MOUSELEAVE, m_ptLastMouse);
    LeaveEvent();
}

// Ends one level of event handling; each raise that is paired with it must reach it. Only the
// outermost level deletes the waiting controls.
void CPaintManagerUI::LeaveEvent() {
    if (--m_nEventDepth > 0 || m_delayedCleanup.empty()) return;
    std::vector<CControlUI*> doomed;
    // The swap leaves the loop with a private list, so whatever a destructor does to
    // m_delayedCleanup cannot disturb it.
    doomed.swap(m_delayedCleanup);
    for (CControlUI* c : doomed) delete c;
}

namespace {

// Whether a comes before b in the walk of the name lookup: a control before its children,
// children in their container's order. Nothing when either is not in root's tree.
std::optional<bool> WalkedBefore(const CControlUI* a, const CControlUI* b, const CControlUI* root) {
    // Gives the path from root down to c, or an empty one when the parents of c do not lead to
    // root.
    auto chain = [root](const CControlUI* c) {
        std::vector<const CControlUI*> up;
        for (; c; c = c->GetParent()) up.push_back(c);
        if (up.empty() || up.back() != root) up.clear();
        std::reverse(up.begin(), up.end());
        return up;
    };
    const std::vector<const CControlUI*> ca = chain(a), cb = chain(b);
    if (ca.empty() || cb.empty()) return std::nullopt;
    size_t i = 0;
    while (i < ca.size() && i < cb.size() && ca[i] == cb[i]) ++i;
    if (i == ca.size()) return true;  // a holds b (or is b)
    if (i == cb.size()) return false;
    // The paths part at i, so ca[i - 1] is the nearest shared ancestor; i is at least 1 because
    // both begin with root. For root/A/x against root/B, i is 1 and the places of A and B in root
    // decide.
    auto* shared = static_cast<CContainerUI*>(const_cast<CControlUI*>(ca[i - 1])->GetInterface(L"Container"));
    if (!shared) return std::nullopt;
    const int ia = shared->GetItemIndex(const_cast<CControlUI*>(ca[i]));
    const int ib = shared->GetItemIndex(const_cast<CControlUI*>(cb[i]));
    // A container's own part, such as a scroll bar, is not among its items and has no place in the
    // order.
    if (ia < 0 || ib < 0) return std::nullopt;
    return ia < ib;
}

}  // namespace

// Fills the index from a full walk, so the controls sharing a name are stored in walk order and
// the first of them is at the front.
void CPaintManagerUI::RebuildNames() {
    m_names.clear();
    m_listedNames.clear();
    if (m_pRoot) {
        m_pRoot->FindControl([this](CControlUI* c) {
            if (!c->GetName().empty()) {
                m_names[c->GetName()].controls.push_back(c);
                m_listedNames.insert(c);
            }
            return false;
        });
    }
    m_bNamesDirty = false;
}

// Climbs to the root and requires each parent to list the child among its items. A part that a
// container holds outside its items fails the test, just as the tree walk does not visit it.
bool CPaintManagerUI::InNamedTree(const CControlUI* control) const {
    if (!m_pRoot || !control) return false;
    for (const CControlUI* c = control; c != m_pRoot; c = c->GetParent()) {
        CControlUI* parent = c->GetParent();
        auto* container = parent ? static_cast<CContainerUI*>(parent->GetInterface(L"Container")) : nullptr;
        if (!container || container->GetItemIndex(const_cast<CControlUI*>(c)) < 0) return false;
    }
    return true;
}

// Adds a control under its current name. Only the front of an entry matters: it is the first in
// walk order, while the rest may stand in any order. If the place cannot be told, the index is
// marked stale.
void CPaintManagerUI::ListName(CControlUI* control) {
    if (m_bNamesDirty || control->GetName().empty() || m_listedNames.contains(control)) return;
    NamedControls& entry = m_names[control->GetName()];
    // Without a known front there is nothing to compare with, so the control is just appended and
    // FindControl picks the first one later.
    if (entry.controls.empty() || !entry.ordered) {
        entry.controls.push_back(control);
    } else {
        const std::optional<bool> before = WalkedBefore(control, entry.controls.front(), m_pRoot);
        if (!before) {
            m_bNamesDirty = true;
            return;
        }
        entry.controls.insert(*before ? entry.controls.begin() : entry.controls.end(), control);
    }
    m_listedNames.insert(control);
}

void CPaintManagerUI::UnlistName(CControlUI* control, const CDuiString& name) {
    // Erasing from m_listedNames also tells whether the control was listed at all. A stale index
    // needs no upkeep, as it will be rebuilt.
    if (m_bNamesDirty || !m_listedNames.erase(control)) return;
    auto it = m_names.find(name);
    if (it == m_names.end()) return;
    std::vector<CControlUI*>& controls = it->second.controls;
    const auto at = std::find(controls.begin(), controls.end(), control);
    if (at == controls.end()) return;
    // The next of the name is found when it is asked for: the others may be leaving too.
    if (at == controls.begin()) it->second.ordered = false;
    controls.erase(at);
    if (controls.empty()) m_names.erase(it);
}

// Expects the control to carry its new name already, since ListName reads it from there. A control
// that had no name before was not listed, so its place in the tree is checked first.
void CPaintManagerUI::ControlRenamed(CControlUI* control, const CDuiString& oldName) {
    if (m_bNamesDirty) return;
    if (m_listedNames.contains(control)) {
        UnlistName(control, oldName);
        ListName(control);
    } else if (InNamedTree(control)) {
        ListName(control);
    }
}

// Returns the first control of that name in walk order, or null. The index is brought up to date
// here, so a lookup may cost a full walk.
CControlUI* CPaintManagerUI::FindControl(const CDuiString& name) {
    if (m_bNamesDirty) RebuildNames();
    auto it = m_names.find(name);
    if (it == m_names.end()) return nullptr;
    NamedControls& entry = it->second;
    if (!entry.ordered) {
        auto first = entry.controls.begin();
        // Looks for the earliest control and swaps it to the front, so the next lookup of this
        // name is immediate.
        for (auto c = first + 1; c != entry.controls.end(); ++c) {
            const std::optional<bool> before = WalkedBefore(*c, *first, m_pRoot);
            if (!before) {
                // This clears m_names, which leaves entry and first dangling, so the lookup starts
                // over.
                RebuildNames();
                return FindControl(name);
            }
            if (*before) first = c;
        }
        std::iter_swap(entry.controls.begin(), first);
        entry.ordered = true;
    }
    return entry.controls.front();
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) {
    // Positions must be current before a hit test. Inside the pop-up's rectangle its answer is
    // final, even when it is null, because it covers the tree.
    UpdateLayout();
    if (PopupLive() && m_rcPopup.Contains(pt)) return m_pPopup->FindPopupControlAt(pt);
    return m_pRoot ? m_pRoot->FindControlAt(pt) : nullptr;
}

// ---- pop-up ----

void CPaintManagerUI::OpenPopup(CControlUI* owner, IPopupUI* popup, const RECT& rc) {
    if (!owner || !popup || owner->GetManager() != this) return;
    if (m_pPopupOwner && m_pPopupOwner != owner) DismissPopup();
    // When the same owner opens again, the pop-up is replaced without being dismissed; only its
    // old area needs a repaint.
    if (m_pPopupOwner == owner) Invalidate(m_rcPopup);
    m_pPopupOwner = owner;
    m_pPopup = popup;
    m_rcPopup = rc;
    Invalidate(rc);
}

// Forgets the pop-up and repaints its area without calling it. A control that is not the current
// owner cannot close it.
void CPaintManagerUI::ClosePopup(CControlUI* owner) {
    if (!owner || owner != m_pPopupOwner) return;
    Invalidate(m_rcPopup);
    m_pPopupOwner = nullptr;
    m_pPopup = nullptr;
    m_rcPopup = {};
}

bool CPaintManagerUI::DismissPopup() {
    if (!m_pPopupOwner) return false;
    CControlUI* owner = m_pPopupOwner;
    // The pop-up may call ClosePopup itself here, which is why the owner was saved. In that case
    // the call below finds another owner or none and does nothing.
    m_pPopup->DismissPopup();
    // A pop-up that did not close itself is forgotten all the same.
    ClosePopup(owner);
    return true;
}

// More than a question: a pop-up whose owner has left, is hidden or is disabled gets dismissed on
// the spot, so m_pPopup may be null afterwards.
bool CPaintManagerUI::PopupLive() {
    if (!m_pPopupOwner) return false;
    if (m_pPopupOwner->GetManager() != this || !m_pPopupOwner->IsVisible() || !m_pPopupOwner->IsEnabled()) {
        DismissPopup();
        return false;
    }
    return true;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const CDuiString& name) {
    if (!parent) return nullptr;
    return parent->FindControl([&](CControlUI* c) { return c->GetName() == name; });
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, const CDuiString& className, int index) {
    if (!parent) return nullptr;
    int seen = 0;
    // The count rises only for controls of the class, because && skips it otherwise. The index
    // starts at 0, so 1 finds the second match.
    return parent->FindControl([&](CControlUI* c) { return c->GetClass() == className && seen++ == index; });
}

// ---- notifications ----

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    const auto before = m_notifiers.size();
    std::erase(m_notifiers, notifier);
    return m_notifiers.size() != before;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
    msg.ptMouse = m_ptLastMouse;
    msg.dwTimestamp = GetTickCount();
    if (msg.sVirtualWnd.empty() && msg.pSender) msg.sVirtualWnd = msg.pSender->GetVirtualWnd();
    // Notifiers may remove the sender; the raised depth keeps it in memory until the round is
    // over.
    ++m_nEventDepth;
    // A copy: a notifier may add or remove notifiers.
    const std::vector<INotifyUI*> notifiers = m_notifiers;
    for (INotifyUI* n : notifiers) {
        // A notifier removed earlier in this round is skipped, and one added during it waits for
        // the next message.
        if (std::find(m_notifiers.begin(), m_notifiers.end(), n) != m_notifiers.end()) n->Notify(msg);
    }
    // Outside any message, what the handlers removed goes now rather than at the next one.
    LeaveEvent();
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* type, WParam wParam, LParam lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end()) return false;
    m_filters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
    const auto before = m_filters.size();
    std::erase(m_filters, filter);
    return m_filters.size() != before;
}

// ---- option groups ----

bool CPaintManagerUI::AddOptionGroup(const CDuiString& group, CControlUI* control) {
    if (group.empty() || !control) return false;
    auto& members = m_optionGroups[group];
    if (std::find(members.begin(), members.end(), control) != members.end()) return false;
    // Both maps must change together: ReapObjects reads m_groupsOf to know which groups to clear,
    // and a missing entry would leave a dangling pointer in the group.
    members.push_back(control);
    m_groupsOf[control].push_back(group);
    return true;
}

// The pointer leads into the map and dies when the group's last member leaves, so it should not be
// kept.
const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const CDuiString& group) const {
    auto it = m_optionGroups.find(group);
    return it == m_optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(const CDuiString& group, CControlUI* control) {
    auto it = m_optionGroups.find(group);
    if (it == m_optionGroups.end()) return;
    std::erase(it->second, control);
    if (it->second.empty()) m_optionGroups.erase(it);
    if (auto groups = m_groupsOf.find(control); groups != m_groupsOf.end()) {
        std::erase(groups->second, group);
        if (groups->second.empty()) m_groupsOf.erase(groups);
    }
}

void CPaintManagerUI::RemoveAllOptionGroups() {
    m_optionGroups.clear();
    m_groupsOf.clear();
}

// ---- timers ----

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapseMs) {
    if (!control || m_hWnd == kNullHwnd || control->GetManager() != this) return false;
    const TimerOwner owner = control->GetTimerOwner();
    if (!SetOwnerTimer(m_hWnd, owner, id, elapseMs)) return false;
    // Recorded only once the timer runs. Timer messages carry the owner number rather than a
    // pointer, so a late one for a control that is gone finds no entry here instead of a dead
    // object.
    m_timerControls[owner] = control;
    return true;
}

bool CPaintManagerUI::PostSetTimer(Hwnd window, TimerOwner owner, UINT id, UINT elapseMs) {
    if (window == kNullHwnd || owner == 0) return false;
    // The id takes the low 32 bits of wParam and the interval the high 32, which needs a 64-bit
    // WParam. Id 7 with 500 ms arrives in MessageHandler as 7 and 500 again.
    return PostMessage(window, UIMSG_SETTIMER, WParam(id) | WParam(elapseMs) << 32, LParam(owner));
}

// Stops one timer and leaves the entry in m_timerControls, since the control may have others
// running.
bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
    if (!control || m_hWnd == kNullHwnd || control->PeekTimerOwner() == 0) return false;
    return KillOwnerTimer(m_hWnd, control->PeekTimerOwner(), id);
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    if (!control || control->PeekTimerOwner() == 0) return;
    if (m_hWnd != kNullHwnd) KillOwnerTimers(m_hWnd, control->PeekTimerOwner());
    m_timerControls.erase(control->PeekTimerOwner());
}

CControlUI* CPaintManagerUI::TimerTarget(TimerOwner owner) const {
    auto it = m_timerControls.find(owner);
    return it == m_timerControls.end() ? nullptr : it->second;
}

// ---- focus ----

void CPaintManagerUI::SetFocus(CControlUI* control) {
    if (control == m_pFocus) return;
    // A control that cannot take the focus is refused before the old one loses it.
    if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) return;
    ++m_nEventDepth;
    if (CControlUI* old = m_pFocus) {
        m_pFocus = nullptr;
        SendEvent(old, UIEVENT_KILLFOCUS, m_ptLastMouse);
        if (old->GetManager() == this) SendNotify(old, L"killfocus");
    }
    // Checked again, because handlers of the old control may have taken this one out of the tree.
    if (control && control->GetManager() == this) {
        m_pFocus = control;
        SendEvent(control, UIEVENT_SETFOCUS, m_ptLastMouse);
        // The event just sent may have moved the focus on; then this control must not be announced
        // as focused.
        if (m_pFocus == control) SendNotify(control, L"setfocus");
    }
    --m_nEventDepth;
}

// ---- DPI, images, fonts ----

void CPaintManagerUI::SetDPI(int dpi) {
    m_dpi.SetScale(dpi);
    m_bUpdateNeeded = true;
}

// Image sizes stay cached, as they are read from the files and do not depend on the DPI.
void CPaintManagerUI::ResetDPIAssets() {
    m_drawInfos.clear();
    m_drawInfoCount = 0;
    m_bUpdateNeeded = true;
    m_bInvalid = true;
}

CDuiString CPaintManagerUI::ResolveFile(const CDuiString& name) const {
    return ResolveSkinPath(GetResourcePath(), name);
}

// Failures are cached as empty entries, so a missing file is not opened again on each paint. A
// returned pointer lasts only until a later miss empties the map.
const TImageInfo* CPaintManagerUI::GetImage(const CDuiString& name) {
    if (name.empty()) return nullptr;
    auto it = m_images.find(name);
    if (it == m_images.end()) {
        if (m_images.size() > 4096) m_images.clear();
        it = m_images.emplace(name, ReadPngSize(ResolveFile(name))).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Results are cached by description and then by modify. The reference stays valid only until the
// cache is emptied, which a later call or ResetDPIAssets may do.
const TDrawInfo& CPaintManagerUI::GetDrawInfo(const CDuiString& description, const CDuiString& modify) {
    if (auto it = m_drawInfos.find(description); it != m_drawInfos.end()) {
        if (auto in = it->second.find(modify); in != it->second.end()) return in->second;
    }
    // Counted separately because m_drawInfos.size() gives descriptions only, not the variants
    // stored under each.
    if (m_drawInfoCount > 4096) {
        m_drawInfos.clear();
        m_drawInfoCount = 0;
    }
    TDrawInfo info = ParseDrawInfo(description);
    if (!modify.empty()) {
        const TDrawInfo over = ParseDrawInfo(modify);
        const RECT zero{};
        // A value in modify counts as given only if it differs from the default, so an all-zero
        // rectangle or a fade of 255 leaves the base value in place.
        if (!(over.rcDest == zero)) info.rcDest = over.rcDest;
        if (!(over.rcSource == zero)) info.rcSource = over.rcSource;
        if (over.uFade != 255) info.uFade = over.uFade;
        if (over.bHasMask) info.bHasMask = true, info.dwMask = over.dwMask;
    }
    if (!info.sImageName.empty()) info.sFilePath = ResolveFile(info.sImageName);
    ++m_drawInfoCount;
    return m_drawInfos[description].emplace(modify, std::move(info)).first->second;
}

void CPaintManagerUI::FontsChanged(bool shared) {
    if (!shared) {
        NeedUpdate();
        Invalidate();
        return;
    }
    // Every window sees the shared fonts.
    InvalidateAll();
}

void CPaintManagerUI::AddFont(int id, const CDuiString& name, int size, bool bold, bool underline, bool italic,
                              bool bShared) {
    (bShared ? Kit().sharedFonts : m_fonts)[id] = MakeFont(name, size, bold, underline, italic);
    FontsChanged(bShared);
}

void CPaintManagerUI::SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline, bool italic,
                                     bool bShared) {
    (bShared ? Kit().sharedDefaultFont : m_defaultFont) = MakeFont(name, size, bold, underline, italic);
    FontsChanged(bShared);
}

void CPaintManagerUI::RemoveAllFonts(bool bShared) {
    if (bShared) {
        Kit().sharedFonts.clear();
        Kit().sharedDefaultFont.reset();
    } else {
        m_fonts.clear();
        m_defaultFont.reset();
    }
    FontsChanged(bShared);
}

// Looks for the id among the window's own fonts, then the shared ones, and then takes the window's
// default or the shared default. A shared font with the id thus wins over the window's own
// default. The size is scaled on the copy: 12 becomes 18 at 144 DPI.
TFontInfo CPaintManagerUI::GetFontInfo(int id) const {
    const auto& shared = Kit().sharedFonts;
    TFontInfo font;
    if (auto it = m_fonts.find(id); it != m_fonts.end()) font = it->second;
    else if (auto sit = shared.find(id); sit != shared.end()) font = sit->second;
    else if (m_defaultFont) font = *m_defaultFont;
    else if (Kit().sharedDefaultFont) font = *Kit().sharedDefaultFont;
    font.iSize = m_dpi.Scale(font.iSize);
    return font;
}

void CPaintManagerUI::AddDefaultAttributeList(const CDuiString& controlClass, const CDuiString& list, bool shared) {
    (shared ? Kit().sharedDefaults : m_defaults)[ToLower(controlClass)] = list;
}

// The class name is lowered here and when a list is added, so its case does not matter. Style
// names, by contrast, are matched exactly.
CDuiString CPaintManagerUI::GetDefaultAttributeList(const CDuiString& controlClass) const {
    const CDuiString key = ToLower(controlClass);
    if (auto it = m_defaults.find(key); it != m_defaults.end()) return it->second;
    if (auto it = Kit().sharedDefaults.find(key); it != Kit().sharedDefaults.end()) return it->second;
    return CDuiString();
}

void CPaintManagerUI::AddStyle(const CDuiString& name, const CDuiString& list, bool shared) {
    (shared ? Kit().sharedStyles : m_styles)[name] = list;
}

CDuiString CPaintManagerUI::GetStyle(const CDuiString& name) const {
    if (auto it = m_styles.find(name); it != m_styles.end()) return it->second;
    if (auto it = Kit().sharedStyles.find(name); it != Kit().sharedStyles.end()) return it->second;
    return CDuiString();
}

// Searches the windows' own styles in the order the managers were created and takes the first
// match; shared styles come last.
CDuiString CPaintManagerUI::FindStyle(const CDuiString& name) {
    for (CPaintManagerUI* pm : Kit().managers) {
        if (auto it = pm->m_styles.find(name); it != pm->m_styles.end()) return it->second;
    }
    if (auto it = Kit().sharedStyles.find(name); it != Kit().sharedStyles.end()) return it->second;
    return CDuiString();
}

// ---- layout and paint ----

void CPaintManagerUI::UpdateLayout() {
    if (!m_pRoot) return;
    if (!m_bUpdateNeeded) return;
    // Cleared before the layout runs, so a request made while controls are being placed is kept
    // for the next call.
    m_bUpdateNeeded = false;
    m_pRoot->SetPos({0, 0, m_szClient.cx, m_szClient.cy});
    // Anything may have moved.
    m_bInvalid = true;
}

// Clips to the client area and grows one bounding rectangle. After (0, 0, 10, 10) and (20, 20, 30,
// 30) the invalid area is (0, 0, 30, 30), including the part between them.
void CPaintManagerUI::Invalidate(const RECT& rc) {
    RECT part;
    if (!IntersectRect(part, rc, {0, 0, m_szClient.cx, m_szClient.cy})) return;
    if (m_rcInvalid.IsEmpty()) {
        m_rcInvalid = part;
        return;
    }
    m_rcInvalid = {std::min(m_rcInvalid.left, part.left), std::min(m_rcInvalid.top, part.top),
                   std::max(m_rcInvalid.right, part.right), std::max(m_rcInvalid.bottom, part.bottom)};
}

RECT CPaintManagerUI::GetInvalidRect() const {
    if (m_bInvalid) return {0, 0, m_szClient.cx, m_szClient.cy};
    return m_rcInvalid;
}

// Layout runs first because it marks the whole area invalid, and the flags are cleared only after
// drawing. The pop-up is painted last so that it lies on top of the tree.
void CPaintManagerUI::Paint(IRenderEngine& render) {
    UpdateLayout();
    const RECT all{0, 0, m_szClient.cx, m_szClient.cy};
    if (m_pRoot) m_pRoot->DoPaint(render, all);
    if (PopupLive()) m_pPopup->PaintPopup(render, all);
    m_bInvalid = false;
    m_rcInvalid = {};
}

void CPaintManagerUI::Paint(IRenderEngine& render, const RECT& rcPaint) {
    UpdateLayout();
    if (m_pRoot && !rcPaint.IsEmpty()) m_pRoot->DoPaint(render, rcPaint);
    RECT over;
    if (PopupLive() && IntersectRect(over, rcPaint, m_rcPopup)) m_pPopup->PaintPopup(render, rcPaint);
    const RECT all{0, 0, m_szClient.cx, m_szClient.cy};
    RECT covered;
    IntersectRect(covered, rcPaint, all);
    // A partial paint settles the full invalidation only if it covers the whole client area.
    if (covered == all) m_bInvalid = false;
    const RECT inv = m_rcInvalid;
    // The invalid rectangle is dropped only when this paint contains it entirely; otherwise it is
    // kept whole and not trimmed.
    if (!m_bInvalid && inv.left >= rcPaint.left && inv.top >= rcPaint.top && inv.right <= rcPaint.right &&
        inv.bottom <= rcPaint.bottom) {
        m_rcInvalid = {};
    }
}

// ---- events ----

void CPaintManagerUI::SendEvent(CControlUI* control, int type, POINT pt, WParam wParam, LParam lParam, wchar_t ch) {
    // The one gate for control events: a control that has left this manager gets none, so callers
    // may pass a pointer that an earlier handler has detached.
    if (!control || control->GetManager() != this) return;
    TEventUI event;
    event.Type = type;
    event.pSender = control;
    event.dwTimestamp = GetTickCount();
    event.ptMouse = pt;
    event.chKey = ch;
    event.wParam = wParam;
    event.lParam = lParam;
    event.wKeyState = static_cast<uint32_t>(wParam & 0xFFFF);
    control->Event(event);
}

// Filters see the message first, and one that handles it ends the matter with its own result. The
// return value says whether the message was used up; some messages, such as WM_SIZE, are acted on
// here and still reported as unused.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WParam wParam, LParam lParam, LResult& lRes) {
    lRes = 0;
    for (IMessageFilterUI* filter : std::vector<IMessageFilterUI*>(m_filters)) {
        bool handled = false;
        const LResult r = filter->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    ++m_nEventDepth;
    bool used = true;
    switch (uMsg) {
    case WM_SIZE: {
        const POINT sz = PointFromLParam(lParam);
        DismissPopup();
        SetClientSize({sz.x, sz.y});
        used = false;
        break;
    }
    case WM_KILLFOCUS:
        DismissPopup();
        used = false;
        break;
    case WM_ACTIVATE:
        if ((wParam & 0xFFFF) == 0) DismissPopup();  // deactivated
        used = false;
        break;
    case WM_MOUSEMOVE: {
        const POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        // While a button is held, moves go to the pressed control wherever the pointer is, and the
        // hover does not change.
        if (m_pEventClick) {
            SendEvent(m_pEventClick, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
            break;
        }
        CControlUI* hit = FindControl(pt);
        if (hit != m_pEventHover) {
            if (CControlUI* old = m_pEventHover) {
                m_pEventHover = nullptr;
                SendEvent(old, UIEVENT_MOUSELEAVE, pt, wParam, lParam);
            }
            // The leave handler may have removed the new control. A control given to
            // AddDelayedCleanup lives until LeaveEvent, so asking for its manager still works.
            if (hit && hit->GetManager() == this) {
                m_pEventHover = hit;
                SendEvent(hit, UIEVENT_MOUSEENTER, pt, wParam, lParam);
            }
        }
        if (m_pEventHover) SendEvent(m_pEventHover, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
        break;
    }
    case WM_MOUSELEAVE:
        if (CControlUI* old = m_pEventHover) {
            m_pEventHover = nullptr;
            SendEvent(old, UIEVENT_MOUSELEAVE, m_ptLastMouse, wParam, lParam);
        }
        used = false;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        const POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        if (PopupLive() && !m_rcPopup.Contains(pt)) {
            // A press elsewhere closes the pop-up; one on its owner does nothing more, so the
            // owner does not open it again at once.
            CControlUI* owner = m_pPopupOwner;
            DismissPopup();
            if (owner->GetManager() == this && owner->GetPos().Contains(pt)) break;
        }
        if (uMsg == WM_MBUTTONDOWN) {
            used = false;
            break;
        }
        CControlUI* hit = FindControl(pt);
        if (!hit) {
            // A press on empty space takes the focus away and is left unused for the window.
            SetFocus(nullptr);
            used = false;
            break;
        }
        // Inside a pop-up the focus stays with its owner, which the keys then reach.
        CControlUI* focus = m_pPopupOwner && m_rcPopup.Contains(pt) ? m_pPopupOwner : hit;
        SetFocus(focus->IsKeyboardEnabled() ? focus : nullptr);
        // The old focus's "killfocus" handler may have removed the control.
        if (hit->GetManager() != this) break;
        if (uMsg == WM_RBUTTONDOWN) {
            SendEvent(hit, UIEVENT_RBUTTONDOWN, pt, wParam, lParam);
        } else {
            // Set before the event, so the handler already sees the press. The control keeps
            // receiving moves and the release until WM_LBUTTONUP; a right press takes no such
            // hold.
            m_pEventClick = hit;
            SendEvent(hit, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam, lParam);
        }
        break;
    }
    case WM_LBUTTONUP: {
        const POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        // The release goes to the control that was pressed even if the pointer has left it, which
        // is why CMenuElementUI::DoEvent tests the point itself. The press is cleared first, so
        // the handler sees it as ended.
        CControlUI* target = m_pEventClick;
        m_pEventClick = nullptr;
        if (!target) {
            used = false;
            break;
        }
        SendEvent(target, UIEVENT_BUTTONUP, pt, wParam, lParam);
        break;
    }
    case WM_RBUTTONUP: {
        const POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        if (CControlUI* hit = FindControl(pt)) SendEvent(hit, UIEVENT_RBUTTONUP, pt, wParam, lParam);
        else used = false;
        break;
    }
    case WM_CONTEXTMENU: {
        const POINT pt = PointFromLParam(lParam);
        if (CControlUI* hit = FindControl(pt)) SendEvent(hit, UIEVENT_CONTEXTMENU, pt, wParam, lParam);
        else used = false;
        break;
    }
    case WM_MOUSEWHEEL: {
        const POINT pt = PointFromLParam(lParam);
        if (PopupLive()) {
            // Inside, the pop-up's owner scrolls it; outside, the pop-up closes first.
            if (m_rcPopup.Contains(pt)) {
                SendEvent(m_pPopupOwner, UIEVENT_SCROLLWHEEL, pt, wParam, lParam);
                break;
            }
            DismissPopup();
        }
        if (CControlUI* hit = FindControl(pt)) SendEvent(hit, UIEVENT_SCROLLWHEEL, pt, wParam, lParam);
        else used = false;
        break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (!m_pFocus) {
            used = false;
            break;
        }
        SendEvent(m_pFocus, uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR,
                  m_ptLastMouse, wParam, lParam, static_cast<wchar_t>(wParam));
        break;
    case UIMSG_SETTIMER: {
        const auto owner = static_cast<TimerOwner>(lParam);
        // The owner number is looked up in the present tree, so a request whose control has gone
        // in the meantime is dropped.
        CControlUI* target =
            m_pRoot ? m_pRoot->FindControl([&](CControlUI* c) { return c->PeekTimerOwner() == owner; }) : nullptr;
        if (target) SetTimer(target, UINT(wParam & 0xFFFFFFFFu), UINT(uint64_t(wParam) >> 32));
        break;
    }
    case WM_TIMER:
        // A timer with no owner number belongs to the window itself, not to a control.
        if (lParam == 0) {
            used = false;
            break;
        }
        if (CControlUI* target = TimerTarget(static_cast<TimerOwner>(lParam))) {
            SendEvent(target, UIEVENT_TIMER, m_ptLastMouse, wParam, lParam);
        }
        break;
    default:
        used = false;
        break;
    }
    // Each case must leave the switch with break. A return from inside it would keep the depth
    // raised, and removed controls would then wait forever for deletion.
    LeaveEvent();
    return used;
}

}  // namespace tolv::ui
