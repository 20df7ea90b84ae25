/*
 * Hands out pointers and references into a parsed document, so edits land in the tree itself.
 * Pointer lookups pass null through and can be chained; the reference helpers replace a
 * wrong-shaped value, dropping what it held.
 */
#include "core/json_edit.h"

#include "core/json_value.h"

Json::Value* TouchMember(Json::Value* object, const char* key) {
    if (!object || !object->isObject()) return nullptr;
    return &(*object)[key];
}

int JsonIntOf(const Json::Value* v) { return v ? JsonInt(*v) : 0; }

Json::Value* ExistingElement(Json::Value* array, Json::ArrayIndex i) {
    if (!array || !array->isArray() || i >= array->size()) return nullptr;
    return &(*array)[i];
}

Json::Value& AsObject(Json::Value& v) {
    if (!v.isObject()) v = Json::Value(Json::objectValue);
    return v;
}

Json::Value& AsArray(Json::Value& v) {
    if (!v.isArray()) v = Json::Value(Json::arrayValue);
    return v;
}

// Both levels are forced into shape: v first, then its member.
Json::Value& ObjectMember(Json::Value& v, const char* key) { return AsObject(AsObject(v)[key]); }

Json::Value& ArrayMember(Json::Value& v, const char* key) { return AsArray(AsObject(v)[key]); }

Json::Value& ElementAt(Json::Value& v, Json::ArrayIndex i) { return AsArray(v)[i]; }
