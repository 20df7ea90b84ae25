#pragma once
// The start-up values as XDG autostart entries. The entry keeps the value exactly (in
// X-Tolv-Command) and an Exec line that starts the same program with the same arguments.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::registry {

// A Windows command line as an argument vector: a quoted program, or an unquoted one that
// may hold spaces (the shortest prefix that names an existing file wins, as Windows
// tries it), then arguments split by Windows' rules for quotes and backslashes.
std::vector<std::string> SplitCommandLine(std::string_view command);

// The entry's text for a value name and its command.
std::string BuildDesktopEntry(std::wstring_view name, std::wstring_view command);
// The command an entry starts: X-Tolv-Command when present, else its Exec line joined back
// into a command; none for an entry that is hidden or has neither.
std::optional<std::wstring> ReadDesktopEntryCommand(std::string_view text);

// Exec's quoting of one argument, and its reverse over a whole Exec value (after the
// value's own escapes are undone). Reverse: none for an unbalanced quote.
std::string QuoteExecArgument(std::string_view arg);
std::optional<std::vector<std::string>> SplitExec(std::string_view exec);

}  // namespace tolv::registry
