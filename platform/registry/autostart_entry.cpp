/*
 * Converts between a Windows command line and the text of a desktop autostart entry.
 * BuildDesktopEntry splits the command into arguments, quotes each for Exec, then applies the
 * entry's string escapes on top, and stores the whole command beside it under a key of its own.
 * ReadDesktopEntryCommand undoes the string escapes first and needs SplitExec and Windows quoting
 * only for an entry without that key. The functions share no state, though splitting an unquoted
 * program path looks at the disk.
 */
#include "platform/registry/autostart_entry.h"

#include <sys/stat.h>

#include <sstream>

#include "platform/base/text.h"

namespace tolv::registry {
namespace {

// Written by BuildDesktopEntry and looked up by ReadDesktopEntryCommand; under another name,
// entries already on disk would be read through their Exec line instead.
constexpr std::string_view kCommandKey = "X-Tolv-Command";

bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Windows' rules: 2n backslashes before a quote give n and toggle quoting; 2n+1 give n
// and a literal quote; other backslashes are literal.
std::vector<std::string> SplitArguments(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        if (i >= s.size()) break;
        std::string arg;
        // Quotes group text without ending the argument, so a"b c"d is one argument, ab cd, and ""
        // gives an empty one.
        bool quoted = false;
        while (i < s.size() && (quoted || !IsSpace(s[i]))) {
            size_t slashes = 0;
            while (i < s.size() && s[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < s.size() && s[i] == '"') {
                // Three backslashes and a quote add one backslash (3 / 2) and, the count being
                // odd, a literal quote; two and a quote add one backslash and switch quoting.
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg.push_back('"');
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < s.size() && (quoted || !IsSpace(s[i]))) arg.push_back(s[i++]);
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

// The escapes of a desktop-entry string value.
std::string EscapeValue(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        switch (s[i]) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            // The reader skips blanks after the equals sign, so a leading space must be written as
            // \s to survive; spaces further on are kept as they are.
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out.push_back(s[i]);
        }
    }
    return out;
}

std::string UnescapeValue(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        switch (s[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            // An unknown escape keeps its backslash, so \q stays \q.
            default: out.push_back('\\'); out.push_back(s[i]);
        }
    }
    return out;
}

// Windows' quoting of one argument, the reverse of SplitArguments.
std::string QuoteWindowsArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // How to write backslashes is known only at the next character: before a quote they are
        // doubled plus one, so one backslash and a quote become three backslashes and a quote;
        // before other characters they stay as they are.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command) {
    size_t start = 0;
    while (start < command.size() && IsSpace(command[start])) ++start;
    std::string_view s = command.substr(start);
    if (s.empty()) return {};
    if (s.front() == '"') {
        // Backslashes do not escape in a quoted program path: the next quote ends it, and without
        // one the whole rest is the path.
        const size_t close = s.find('"', 1);
        if (close == std::string_view::npos) return {std::string(s.substr(1))};
        std::vector<std::string> out = {std::string(s.substr(1, close - 1))};
        for (auto& a : SplitArguments(s.substr(close + 1))) out.push_back(std::move(a));
        return out;
    }
    // An unquoted program path may hold spaces; Windows tries each prefix in turn.
    size_t end = s.find_first_of(" \t");
    // For /opt/my app/run -q this tries /opt/my, then /opt/my app/run, and stops at the first that
    // is a regular file, leaving -q as the argument. The result depends on the files present at
    // the time of the call.
    while (end != std::string_view::npos && !IsFile(std::string(s.substr(0, end)))) {
        end = s.find_first_of(" \t", end + 1);
    }
    if (end == std::string_view::npos) {
        if (IsFile(std::string(s))) return {std::string(s)};
        // Neither a prefix nor the whole text names a file, so the program ends at the first
        // blank; with no blank, end stays npos and the text is the program alone.
        end = s.find_first_of(" \t");
    }
    std::vector<std::string> out = {std::string(s.substr(0, end))};
    if (end != std::string_view::npos) {
        for (auto& a : SplitArguments(s.substr(end))) out.push_back(std::move(a));
    }
    return out;
}

std::string QuoteExecArgument(std::string_view arg) {
    std::string out;
    const bool quote = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
    if (quote) out.push_back('"');
    for (char c : arg) {
        // Inside Exec quotes these four characters need a backslash. EscapeValue later doubles it,
        // so one backslash in an argument ends up as four in the file.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
        if (c == '%') out.push_back('%');  // a field code otherwise
        out.push_back(c);
    }
    if (quote) out.push_back('"');
    return out;
}

std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        while (i < exec.size() && IsSpace(exec[i])) ++i;
        if (i >= exec.size()) return out;
        std::string arg;
        if (exec[i] == '"') {
            ++i;
            for (;;) {
                if (i >= exec.size()) return std::nullopt;
                if (exec[i] == '"') {
                    ++i;
                    break;
                }
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                arg.push_back(exec[i++]);
            }
        }
        // Text right after a closing quote joins the same argument, but another quote there, or
        // one inside an unquoted argument, makes the whole value unreadable.
        while (i < exec.size() && !IsSpace(exec[i])) {
            if (exec[i] == '"') return std::nullopt;
            arg.push_back(exec[i++]);
        }
        // Field codes: %% is a percent sign, the others expand to nothing here.
        std::string plain;
        for (size_t k = 0; k < arg.size(); ++k) {
            if (arg[k] == '%' && k + 1 < arg.size()) {
                if (arg[++k] == '%') plain.push_back('%');
            } else {
                plain.push_back(arg[k]);
            }
        }
        out.push_back(std::move(plain));
    }
}

std::string BuildDesktopEntry(std::wstring_view name, std::wstring_view command) {
    const std::string utf8 = WideToUtf8(command);
    std::string exec;
    for (const auto& arg : SplitCommandLine(utf8)) {
        if (!exec.empty()) exec.push_back(' ');
        exec += QuoteExecArgument(arg);
    }
    std::string out = "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Name=" + EscapeValue(WideToUtf8(name)) + "\n";
    out += "Exec=" + EscapeValue(exec) + "\n";
    out += "X-GNOME-Autostart-enabled=true\n";
    out += std::string(kCommandKey) + "=" + EscapeValue(utf8) + "\n";
    return out;
}

std::optional<std::wstring> ReadDesktopEntryCommand(std::string_view text) {
    std::optional<std::string> command, exec;
    bool inMain = false, hidden = false;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only keys of the main group count; an action group may have an Exec of its own.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && IsSpace(key.back())) key.pop_back();
        size_t v = eq + 1;
        while (v < line.size() && IsSpace(line[v])) ++v;
        const std::string value = UnescapeValue(std::string_view(line).substr(v));
        if (key == kCommandKey) command = value;
        if (key == "Exec") exec = value;
        if (key == "Hidden" && value == "true") hidden = true;
    }
    if (hidden) return std::nullopt;
    if (command) return Utf8ToWide(*command);
    if (!exec) return std::nullopt;
    const auto args = SplitExec(*exec);
    if (!args || args->empty()) return std::nullopt;
    std::string joined;
    for (const auto& a : *args) {
        if (!joined.empty()) joined += ' ';
        joined += QuoteWindowsArgument(a);
    }
    return Utf8ToWide(joined);
}

}  // namespace tolv::registry
