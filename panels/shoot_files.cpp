/*
 * Maps one bullet of the shoot editor to and from its elements in a gun file's "Events" array, and
 * turns a whole file into device events. WriteShootBullet and ReadShootBullet meet only in the
 * document, so both must use the same offsets from the bullet's first element: 2 for x, 3 for y
 * and the pause. ReadShootEvents refuses a malformed document through ShootDocumentProblem before
 * parsing, while ReadShootBullet reads leniently without that check. Nothing is kept between
 * calls; loading and storing the document is left to the caller.
 */
#include "panels/shoot_files.h"

#include <cwctype>

#include "core/json_edit.h"
#include "core/json_value.h"

namespace {

constexpr const char* kEvents = "Events";
constexpr const char* kDown = "down";
constexpr const char* kUp = "up";
// The left button, as the macro files' mouse events name it.
constexpr int kLeftButton = 1;
constexpr int kTypeButton = 1, kTypeMoveX = 4, kTypeMoveY = 5;
constexpr int kPressDelay = 10, kMoveXDelay = 5;

// For the move types, "Button" carries the distance instead of a button number, and "Action" its
// direction.
Json::Value Element(const char* action, int button, int delay, int type) {
    Json::Value e(Json::objectValue);
    e["Action"] = action;
    e["Button"] = button;
    e["Delay"] = delay;
    e["Type"] = type;
    return e;
}

// The length test keeps the loop within the string and turns away longer words: "DOWN" matches,
// "downs" does not. The cast to unsigned char keeps bytes above 127 from reaching towlower as
// negative values.
bool IsDown(const std::string& action) {
    if (action.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (std::towlower(static_cast<unsigned char>(action[i])) != static_cast<wint_t>(kDown[i])) return false;
    }
    return true;
}

}  // namespace

std::wstring ShootFileName(int gun) { return L"ShootData_" + std::to_wstring(gun) + L".Shoot"; }

// Bullet 2 fills elements 12 to 17. The range is not checked here, so bullet must be 0-29; the
// last one ends at element 179, just within the 180 that ShootDocumentProblem accepts. Each
// element is replaced whole, so other members it held are lost.
void WriteShootBullet(Json::Value& doc, int bullet, const ShootBullet& v) {
    Json::Value& events = ArrayMember(doc, kEvents);
    const auto first = static_cast<Json::ArrayIndex>(bullet * SHOOT_EVENTS_PER_BULLET);
    const char* x = v.xLeft ? kDown : kUp;
    const char* y = v.yUp ? kDown : kUp;
    ElementAt(events, first) = Element(kDown, kLeftButton, kPressDelay, kTypeButton);
    ElementAt(events, first + 1) = Element(kUp, kLeftButton, 0, kTypeButton);
    ElementAt(events, first + 2) = Element(x, v.x, kMoveXDelay, kTypeMoveX);
    // The bullet's own pause is stored only in this element; the delays of the press and the x
    // move are fixed.
    ElementAt(events, first + 3) = Element(y, v.y, v.delay, kTypeMoveY);
    ElementAt(events, first + 4) = Element(x, 0, 0, kTypeMoveX);
    ElementAt(events, first + 5) = Element(y, 0, 0, kTypeMoveY);
}

ShootBullet ReadShootBullet(const Json::Value& doc, int bullet) {
    const Json::Value& events = JsonMember(doc, kEvents);
    const auto first = static_cast<Json::ArrayIndex>(bullet * SHOOT_EVENTS_PER_BULLET);
    const Json::Value& moveX = JsonElement(events, first + 2);
    const Json::Value& moveY = JsonElement(events, first + 3);
    ShootBullet b;
    b.x = JsonInt(moveX, "Button");
    b.xLeft = IsDown(JsonString(moveX, "Action"));
    b.y = JsonInt(moveY, "Button");
    b.delay = JsonInt(moveY, "Delay");
    b.yUp = IsDown(JsonString(moveY, "Action"));
    return b;
}

std::optional<std::string> ShootDocumentProblem(const Json::Value& doc) {
    if (!doc.isObject()) return std::string("the file holds no object");
    const Json::Value& events = JsonMember(doc, kEvents);
    if (!events.isArray()) return std::string("its \"Events\" is no array");
    // Exactly 180 elements pass and 181 are refused. The count need not be a multiple of six, and
    // an empty array passes.
    if (events.size() > SHOOT_GUN_EVENT_LIMIT) {
        return "its \"Events\" holds " + std::to_string(events.size()) + " elements, more than the " +
               std::to_string(SHOOT_GUN_EVENT_LIMIT) + " of a gun's 30 bullets";
    }
    for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
        if (!events[i].isObject() && !events[i].isNull()) {
            return "element " + std::to_string(i) + " of its \"Events\" is no event";
        }
    }
    return std::nullopt;
}

std::optional<std::vector<MacroEvent>> ReadShootEvents(const Json::Value& doc, std::string* problem) {
    // Tested before ShootDocumentProblem, which would refuse a null root as no object.
    if (doc.isNull()) return std::vector<MacroEvent>{};
    if (auto why = ShootDocumentProblem(doc)) {
        if (problem) *problem = *why;
        return std::nullopt;
    }
    const Json::Value& events = JsonMember(doc, kEvents);
    // Sized up front so that a null element still takes a slot and bullet b's events stay at 6b.
    std::vector<MacroEvent> out(events.size());
    for (Json::ArrayIndex i = 0; i < events.size(); ++i) ParseMacroAction(events[i], out[i]);
    return out;
}
