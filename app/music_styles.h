#pragma once
// The four music styles of the music lighting (a name and a colour each, and the current one),
// as the main window keeps them and as "AudioLightInfo" of the music file holds them.
#include <array>
#include <cstdint>
#include <string>

#include <json/value.h>

struct MusicStyleSet {
    int CurrentIndex = 0;
    std::array<std::wstring, 4> Names;
    std::array<std::array<uint8_t, 3>, 4> Colours{};  // red, green, blue of each style
};

// The set in the music style document (the "Device" member of "AudioFile.json"); empty when
// the document or its "AudioLightInfo" is null or no object. Missing keys read as 0 or empty;
// colours and the index are cut to bytes.
MusicStyleSet ReadMusicStyles(const Json::Value& document);
// The 40-byte colour block for the audio-capture program: red, green and blue of the current
// style as 32-bit integers, then zeros; a green of 0 goes as 1.
std::array<uint8_t, 40> MusicColourBlock(const MusicStyleSet& styles);
// "AudioLightInfo" built from a set: the index, the names (UTF-8) and the colours.
Json::Value MusicStylesToJson(const MusicStyleSet& styles);
