#pragma once
// The gun files of the shoot editor, "ShootData_<g>.Shoot": one object whose "Events" holds six
// macro-file elements per bullet (press, release, the bullet's horizontal and vertical move,
// two zero moves). The editor edits them bullet by bullet; the mouse page packs them for the
// device. Users import such files from anywhere, so everything read here is outside input:
// nothing throws, members of the wrong type read as 0 or empty, and a file that is no shoot
// document is refused before it can replace the user's.
#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_records.h"

inline constexpr int SHOOT_GUN_COUNT = 4;
inline constexpr int SHOOT_BULLET_COUNT = 30;
inline constexpr int SHOOT_EVENTS_PER_BULLET = 6;
// A gun's file holds one pattern of 30 bullets; a longer "Events" is no file of the editor's.
inline constexpr size_t SHOOT_GUN_EVENT_LIMIT = size_t(SHOOT_BULLET_COUNT) * SHOOT_EVENTS_PER_BULLET;

inline constexpr wchar_t SHOOT_FILE_FILTER[] = L"Shoot Files(*.shoot)";

// "ShootData_" + g + ".Shoot".
std::wstring ShootFileName(int gun);

// What a bullet's editor fields hold.
struct ShootBullet {
    int x = 0;
    bool xLeft = false;  // the x direction "down": to the left
    int y = 0;
    bool yUp = false;    // the y direction "down": upwards
    int delay = 0;       // ms after the bullet
};

// Writes the six elements of the bullet into doc's "Events" (a root or an "Events" of another
// shape is replaced), creating null elements before them where the array is shorter.
void WriteShootBullet(Json::Value& doc, int bullet, const ShootBullet& values);
// The bullet's fields: x and its direction from element 6b + 2, y, delay and y's direction from
// 6b + 3 ("down" in any letter case is the negative direction). Missing parts read as 0 and
// the positive direction.
ShootBullet ReadShootBullet(const Json::Value& doc, int bullet);

// Why doc is no gun file: its root is no object, "Events" is no array, it holds more than
// SHOOT_GUN_EVENT_LIMIT elements, or an element is neither an object nor null (the editor
// leaves nulls before a bullet it saved). Nothing when it is one.
std::optional<std::string> ShootDocumentProblem(const Json::Value& doc);

// The device events of a gun file, one per element of "Events" in order; nothing (with the
// reason in *problem) when ShootDocumentProblem finds one. A null document, a missing file,
// gives no events.
std::optional<std::vector<MacroEvent>> ReadShootEvents(const Json::Value& doc, std::string* problem = nullptr);
