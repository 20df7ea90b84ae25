/*
 * Compares two key functions field by field and lets GoogleTest print a mismatch as hexadecimal
 * fields rather than raw bytes.
 */
#pragma once
// Helpers of the key-function tests: whole-record comparison and readable failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "core/device_records.h"

inline bool SameFunction(const KeyFunction& a, const KeyFunction& b) {
    return a.id == b.id && a.type == b.type && a.param1 == b.param1 && a.param2 == b.param2 &&
           a.param3 == b.param3;
}

inline std::string Describe(const KeyFunction& f) {
    char text[64];
    std::snprintf(text, sizeof text, "{id 0x%X, type 0x%02X, 0x%02X, 0x%02X, 0x%02X}", f.id, f.type,
                  f.param1, f.param2, f.param3);
    return text;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeyFunction.
inline void PrintTo(const KeyFunction& f, std::ostream* os) { *os << Describe(f); }
