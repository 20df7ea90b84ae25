/*
 * Converts the four music styles between JSON and MusicStyleSet and packs the current one into a
 * 40-byte block. Reading and writing use the same keys, in which names are numbered from 1 and
 * colours from 0, so "nStyleName1" belongs with "nStyleR0".
 */
#include "app/music_styles.h"

#include <cstring>

#include "platform/base/text.h"

namespace {

int IntMember(const Json::Value& obj, const char* key) {
    const Json::Value& v = obj[key];
    if (v.isInt()) return v.asInt();
    if (v.isUInt()) return static_cast<int>(v.asUInt());
    return 0;
}

}  // namespace

MusicStyleSet ReadMusicStyles(const Json::Value& document) {
    MusicStyleSet set;
    if (!document.isObject()) return set;
    const Json::Value& info = document["AudioLightInfo"];
    if (!info.isObject()) return set;
    // The cut keeps the low eight bits: -1 in the file becomes 255 and 256 becomes 0.
    // MusicColourBlock takes no style's colour for an index above 3.
    set.CurrentIndex = static_cast<uint8_t>(IntMember(info, "nAudioStyle"));
    for (int i = 0; i < 4; ++i) {
        const Json::Value& name = info["nStyleName" + std::to_string(i + 1)];
        if (name.isString()) set.Names[i] = tolv::Utf8ToWide(name.asString());
        const char* channels[3] = {"nStyleR", "nStyleG", "nStyleB"};
        for (int c = 0; c < 3; ++c) {
            set.Colours[i][c] = static_cast<uint8_t>(IntMember(info, (channels[c] + std::to_string(i)).c_str()));
        }
    }
    return set;
}

std::array<uint8_t, 40> MusicColourBlock(const MusicStyleSet& styles) {
    std::array<uint8_t, 40> block{};
    // The current index is kept as a byte; one outside the four styles sends black.
    std::array<uint8_t, 3> rgb{};
    if (styles.CurrentIndex >= 0 && styles.CurrentIndex < 4) rgb = styles.Colours[styles.CurrentIndex];
    // A style of 3, 0, 9 goes as 3, 1, 9, and the black used for a bad index as 0, 1, 0. These
    // fill the first 12 bytes; the other 28 stay zero.
    const int32_t values[3] = {rgb[0], rgb[1] == 0 ? 1 : rgb[1], rgb[2]};
    std::memcpy(block.data(), values, sizeof values);
    return block;
}

Json::Value MusicStylesToJson(const MusicStyleSet& styles) {
    Json::Value info(Json::objectValue);
    info["nAudioStyle"] = styles.CurrentIndex;
    const char* channels[3] = {"nStyleR", "nStyleG", "nStyleB"};
    for (int i = 0; i < 4; ++i) {
        info["nStyleName" + std::to_string(i + 1)] = tolv::WideToUtf8(styles.Names[i]);
        for (int c = 0; c < 3; ++c) info[channels[c] + std::to_string(i)] = styles.Colours[i][c];
    }
    return info;
}
