/*
 * Hands out numeric ids for message names and keeps the list of messages that the process's filter
 * admits. Both live in one table behind one mutex, held for the whole of each lookup or change.
 * Ids are dense and are not given back, so a name's position in the list of names is also its id's
 * offset.
 */
#include "platform/winmsg/registered_messages.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/text.h"
#include "platform/winmsg/messages.h"

namespace tolv {
namespace {

constexpr size_t kMaxNameLength = 255;

struct Table {
    std::mutex mutex;
    std::unordered_map<std::wstring, uint32_t> ids;  // by folded name
    std::vector<std::wstring> names;                 // id - 0xC000 -> name as registered
    std::vector<uint32_t> admitted;
};

// Built on first use, so registrations from static initialisers of any file find it ready.
Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

uint32_t RegisterWindowMessage(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return 0;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    // The 0 holds the place until the id is known. This one lookup both finds an earlier
    // registration of the folded name and reserves the entry for a new one.
    auto [it, added] = t.ids.try_emplace(FoldAscii(name), 0);
    if (!added) return it->second;
    // For ids 0xC000 to 0xFFFF the difference is 16383, so the 16384th name still fits and the
    // next gets 0; its placeholder is erased so that refused names do not pile up.
    if (t.names.size() > kLastRegisteredMessage - kFirstRegisteredMessage) {
        t.ids.erase(it);
        return 0;
    }
    it->second = kFirstRegisteredMessage + static_cast<uint32_t>(t.names.size());
    t.names.emplace_back(name);
    return it->second;
}

uint32_t FindRegisteredMessage(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return 0;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.ids.find(FoldAscii(name));
    return it == t.ids.end() ? 0 : it->second;
}

std::wstring RegisteredMessageName(uint32_t id) {
    if (id < kFirstRegisteredMessage || id > kLastRegisteredMessage) return {};
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    const size_t index = id - kFirstRegisteredMessage;
    return index < t.names.size() ? t.names[index] : std::wstring();
}

bool ChangeWindowMessageFilter(uint32_t message, uint32_t action) {
    if (message == 0 || (action != MSGFLT_ADD && action != MSGFLT_REMOVE)) return false;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = std::find(t.admitted.begin(), t.admitted.end(), message);
    if (action == MSGFLT_ADD) {
        if (it == t.admitted.end()) t.admitted.push_back(message);
    } else if (it != t.admitted.end()) {
        // Erasing shifts later entries down, which keeps the order of admission.
        t.admitted.erase(it);
    }
    return true;
}

std::vector<uint32_t> AdmittedMessages() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    return t.admitted;
}

void ResetMessageFilter() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.admitted.clear();
}

}  // namespace tolv
