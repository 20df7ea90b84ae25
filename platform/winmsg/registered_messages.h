#pragma once
// Registered window messages: a name gets an id in 0xC000-0xFFFF that stays the same for
// the life of the process. Names compare without regard to letter case. Safe to call from
// static initialisers. Between processes a registered message travels by its name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

// The name's id, registering it on first use; 0 for an empty or over-long name (more than
// 255 characters) or when all ids are taken.
uint32_t RegisterWindowMessage(std::wstring_view name);
// The id of a name already registered, else 0 (nothing is registered).
uint32_t FindRegisteredMessage(std::wstring_view name);
// The name as first registered, empty for an id that is not a registered message.
std::wstring RegisteredMessageName(uint32_t id);

// The process's message filter: the messages it admits from programs that would otherwise be
// kept out. Every program of ours runs as the same user, so nothing is kept out here; the
// list is kept (in the order admitted, each message once) so that what a program admits can
// be seen. Answers false for message 0 or an unknown action.
inline constexpr uint32_t MSGFLT_ADD = 1;
inline constexpr uint32_t MSGFLT_REMOVE = 2;
bool ChangeWindowMessageFilter(uint32_t message, uint32_t action);
std::vector<uint32_t> AdmittedMessages();
// Empties the list (tests).
void ResetMessageFilter();

}  // namespace tolv
