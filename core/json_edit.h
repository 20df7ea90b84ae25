#pragma once
// Safe access to documents that came from files, for code that reads and edits them in place.
// Reads never throw and never grow arrays; writes replace a section of the wrong shape.
#include <json/value.h>

// A member looked up the way the document's own member access does it: in an object, a
// missing member is added as null (so the next save writes it); anything else has no members.
Json::Value* TouchMember(Json::Value* object, const char* key);
// The lenient integer of a looked-up value; 0 when there is none.
int JsonIntOf(const Json::Value* v);
// Its low 8 bits, as the packed records keep them.
inline uint8_t JsonByteOf(const Json::Value* v) { return static_cast<uint8_t>(JsonIntOf(v)); }

// An existing element of an array; null when v is not an array or i is out of range.
Json::Value* ExistingElement(Json::Value* array, Json::ArrayIndex i);

// v itself, made an object when it is not one.
Json::Value& AsObject(Json::Value& v);
// v itself, made an array when it is not one.
Json::Value& AsArray(Json::Value& v);
// The member of v (made an object) under key, made an object / an array when it is not one.
Json::Value& ObjectMember(Json::Value& v, const char* key);
Json::Value& ArrayMember(Json::Value& v, const char* key);
// Element i of v (made an array, grown to hold i).
Json::Value& ElementAt(Json::Value& v, Json::ArrayIndex i);
