#pragma once
// The one lenient way every value is read out of a JSON document that came from a file.
// Whatever the document's shape, nothing here throws: null or absent gives 0, a boolean 0
// or 1, a real is truncated and clamped to the target's range, and a string, array or
// object where a number belongs gives 0.
#include <json/value.h>

#include <cstdint>
#include <limits>
#include <string>

// The member of an object; a null value when v is not an object or has no such member.
const Json::Value& JsonMember(const Json::Value& v, const char* key);
// The element of an array; a null value when v is not an array or i is out of range.
const Json::Value& JsonElement(const Json::Value& v, Json::ArrayIndex i);

// The value as an integer clamped to [min, max].
int64_t JsonInteger(const Json::Value& v, int64_t min, int64_t max);

template <typename T>
T JsonNumber(const Json::Value& v) {
    static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= sizeof(int64_t));
    return static_cast<T>(JsonInteger(v, static_cast<int64_t>(std::numeric_limits<T>::min()),
                                      static_cast<int64_t>(std::numeric_limits<T>::max())));
}

inline int JsonInt(const Json::Value& v) { return JsonNumber<int>(v); }
inline int JsonInt(const Json::Value& object, const char* key) { return JsonInt(JsonMember(object, key)); }

// A boolean, or a number other than 0; anything else is false.
bool JsonBool(const Json::Value& v);
inline bool JsonBool(const Json::Value& object, const char* key) { return JsonBool(JsonMember(object, key)); }

// The text of a string value; empty for any other kind.
std::string JsonString(const Json::Value& v);
inline std::string JsonString(const Json::Value& object, const char* key) {
    return JsonString(JsonMember(object, key));
}

// The value written out as text, as a number would be printed; empty for arrays, objects and null.
std::string JsonScalarText(const Json::Value& v);
