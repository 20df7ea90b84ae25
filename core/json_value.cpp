/*
 * Turns document values into plain C++ values without throwing on a wrong type. The lookups return
 * references, falling back to one shared null, so they can be nested; the converters then choose
 * by the stored type.
 */
#include "core/json_value.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>

namespace {

const Json::Value& NullValue() {
    // Static, so the returned reference outlives the call.
    static const Json::Value null;
    return null;
}

}  // namespace

const Json::Value& JsonMember(const Json::Value& v, const char* key) {
    if (!v.isObject()) return NullValue();
    const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : NullValue();
}

const Json::Value& JsonElement(const Json::Value& v, Json::ArrayIndex i) {
    if (!v.isArray() || i >= v.size()) return NullValue();
    return v[i];
}

int64_t JsonInteger(const Json::Value& v, int64_t min, int64_t max) {
    switch (v.type()) {
        case Json::intValue:
            return std::clamp<int64_t>(v.asInt64(), min, max);
        case Json::uintValue: {
            const uint64_t u = v.asUInt64();
            // Compared as unsigned first, because a value above the int64 range would turn
            // negative in the cast. As an int, 4294967295 gives 2147483647. Needs max to be
            // non-negative.
            return u > static_cast<uint64_t>(max) ? max : std::max<int64_t>(static_cast<int64_t>(u), min);
        }
        case Json::realValue: {
            const double d = std::trunc(v.asDouble());
            // NaN fails both range tests below and would reach the cast, which is undefined for
            // it.
            if (std::isnan(d)) return 0;
            if (d <= static_cast<double>(min)) return min;
            if (d >= static_cast<double>(max)) return max;
            return static_cast<int64_t>(d);
        }
        case Json::booleanValue:
            return std::clamp<int64_t>(v.asBool() ? 1 : 0, min, max);
        default:
            return std::clamp<int64_t>(0, min, max);
    }
}

bool JsonBool(const Json::Value& v) {
    switch (v.type()) {
        case Json::booleanValue:
            return v.asBool();
        case Json::intValue:
        case Json::uintValue:
            // Clamping to -1..1 keeps zero and non-zero apart.
            return JsonInteger(v, -1, 1) != 0;
        case Json::realValue:
            // 0.5 is true, although JsonInteger would truncate it to 0.
            return v.asDouble() != 0.0 && !std::isnan(v.asDouble());
        default:
            return false;
    }
}

std::string JsonString(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

std::string JsonScalarText(const Json::Value& v) {
    switch (v.type()) {
        case Json::stringValue:
            return v.asString();
        case Json::intValue:
            return Json::valueToString(static_cast<Json::LargestInt>(v.asInt64()));
        case Json::uintValue:
            return Json::valueToString(static_cast<Json::LargestUInt>(v.asUInt64()));
        case Json::realValue:
            return Json::valueToString(v.asDouble());
        case Json::booleanValue:
            return v.asBool() ? "true" : "false";
        default:
            return {};
    }
}
