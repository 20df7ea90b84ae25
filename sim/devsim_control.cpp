/*
 * Turns one line of text into an action on the simulated bus. The words are read from the left:
 * the verb, then a device name, then whatever the verb takes. "plug", "unplug" and "list" go
 * through the bus itself; the fault, press, notify, link and battery verbs first look the device
 * up by name and then act on it. The answer holds either what was done or why it was not, and the
 * returned bool tells which. Nothing is kept here between calls.
 */
#include "sim/devsim_control.h"

#include <sstream>

#include "sim/keyboard_firmware.h"
#include "sim/mouse_notifications.h"

namespace tolv::sim {
namespace {

// A decimal or 0x-hexadecimal number up to max; false for anything else.
bool ParseNumber(const std::string& text, unsigned max, uint16_t& out) {
    // The prefix counts only when something follows it: a bare "0x" is read as decimal and refused
    // at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Six digits at most keep the sum far from overflow, 0xFFFFFF being the largest possible.
    // Leading zeros count as digits, so "0000012" is refused.
    if (digits.empty() || digits.size() > 6) return false;
    unsigned value = 0;
    for (const char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = unsigned(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            d = unsigned(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            d = unsigned(c - 'A' + 10);
        } else {
            return false;
        }
        // "0x1F" gives 1, then 1 * 16 + 15 = 31; "100" gives 1, 10, 100.
        value = value * (hex ? 16 : 10) + d;
    }
    // Tested before the narrowing, so max must fit in 16 bits for the cast to keep the value. On
    // failure out is left as it was.
    if (value > max) return false;
    out = uint16_t(value);
    return true;
}

}  // namespace

bool RunDevsimCommand(Bus& bus, const std::string& command, std::string& answer) {
    std::istringstream in(command);
    std::string verb, name;
    in >> verb >> name;
    if (verb == "list") {
        std::ostringstream out;
        for (const auto& d : bus.Devices()) {
            // One line per device, such as "mouse plugged" followed by its paths. A bus without
            // devices gives an empty answer that still counts as success.
            out << d->Name() << (d->Plugged() ? " plugged" : " unplugged");
            for (const auto& p : d->Paths()) out << ' ' << p;
            out << '\n';
        }
        answer = out.str();
        return true;
    }
    if (verb == "quit") {
        answer = "quitting";  // the server stops once this answer has gone out
        return true;
    }
    if (verb == "plug" || verb == "unplug") {
        // On failure the bus's own reason stays in answer; only success replaces it.
        const bool ok = verb == "plug" ? bus.Plug(name, answer) : bus.Unplug(name, answer);
        if (ok) answer = name + (verb == "plug" ? " plugged" : " unplugged");
        return ok;
    }
    if (verb == "fault") {
        auto device = bus.Find(name);
        if (!device) {
            answer = "no device named \"" + name + "\"";
            return false;
        }
        std::string kind;
        in >> kind;
        Faults f;
        std::string detail;  // the fault as the answer repeats it
        if (kind == "noanswer") {
            f.noAnswer = true;
        } else if (kind == "failwrite") {
            f.failWrites = true;
        } else if (kind == "late") {
            long ms = -1;
            // A missing or unreadable delay fails the extraction, which is tested before the
            // range. "fault mouse late 250" sets lateMs to 250 and is answered "mouse: fault late
            // 250".
            if (!(in >> ms) || ms < 0 || ms > 600000) {
                answer = "late needs a delay of 0 to 600000 ms";
                return false;
            }
            f.lateMs = static_cast<uint32_t>(ms);
            detail = " " + std::to_string(ms);
        } else if (kind != "none") {
            answer = "unknown fault \"" + kind + "\"";
            return false;
        }
        // A fault replaces the one before: "none" ends every fault.
        device->SetFaults(f);
        answer = name + ": fault " + kind + detail;
        return true;
    }
    if (verb == "press" || verb == "notify" || verb == "link" || verb == "battery") {
        auto device = bus.Find(name);
        if (!device) {
            answer = "no device named \"" + name + "\"";
            return false;
        }
        std::string what;
        in >> what;
        std::string error;
        bool ok = false;
        // The device decides what "press" means: "profile" goes to the keyboard firmware here and
        // to the mouse buttons in the next branch.
        if (verb == "press" && HasSimulatedKeyboard(*device)) {
            // A keyboard: "key N" presses and releases device key N; "profile", "light" and
            // "reset" switch the profile, the light mode, or go back to the factory settings.
            KeyboardAction action;
            // Stays 0 for the actions that take no key number.
            uint16_t key = 0;
            if (what == "key") {
                std::string number;
                in >> number;
                if (!ParseNumber(number, 0xFF, key)) {
                    answer = "press key needs a key of 0 to 255";
                    return false;
                }
                // Joined so that the final answer repeats the number as typed, as in "press key
                // 0x1F".
                what += " " + number;
                action = KeyboardAction::Key;
            } else if (what == "profile") {
                action = KeyboardAction::Profile;
            } else if (what == "light") {
                action = KeyboardAction::Light;
            } else if (what == "reset") {
                action = KeyboardAction::Reset;
            } else {
                answer = name + " has no simulated mouse; press on a keyboard needs key N, profile, light or reset";
                return false;
            }
            ok = ActOnKeyboard(*device, action, uint8_t(key), error);
        } else if (verb == "press") {
            MouseButton button;
            if (what == "profile") {
                button = MouseButton::Profile;
            } else if (what == "dpi") {
                button = MouseButton::Dpi;
            } else if (what == "starlight") {
                button = MouseButton::Starlight;
            } else {
                answer = "press needs profile, dpi or starlight";
                return false;
            }
            ok = PressMouseButton(*device, button, error);
        } else if (verb == "notify") {
            uint16_t code = 0;
            // A missing code arrives as an empty text, which ParseNumber refuses, so it needs no
            // test of its own.
            if (!ParseNumber(what, 0xFFFF, code)) {
                answer = "notify needs a code of 0 to 0xffff";
                return false;
            }
            ok = SendNotification(*device, code, error);
        } else if (verb == "link") {
            if (what != "on" && what != "off") {
                answer = "link needs on or off";
                return false;
            }
            ok = SetMouseLink(*device, what == "on", error);
        } else {
            uint16_t level = 0;
            // The limit of 100 also makes the narrowing to 8 bits below lossless.
            if (!ParseNumber(what, 100, level)) {
                answer = "battery needs a level of 0 to 100";
                return false;
            }
            ok = SetMouseBattery(*device, uint8_t(level), error);
        }
        // Success repeats the request, as in "mouse: battery 80"; otherwise the helper's reason is
        // passed on.
        answer = ok ? name + ": " + verb + " " + what : error;
        return ok;
    }
    answer = "unknown command \"" + command + "\"";
    return false;
}


}  // namespace tolv::sim
