#pragma once
// Reading skin files: a name relative to the resource path (either separator) or an
// absolute path; files above the size cap are refused.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui_types.h"

namespace pugi {
class xml_document;
}

namespace tolv::ui {

inline constexpr size_t kMaxSkinFileBytes = 16u << 20;

CDuiString ResolveSkinPath(const CDuiString& resourcePath, const CDuiString& name);
std::optional<std::string> ReadSkinFile(const CDuiString& resourcePath, const CDuiString& name);

// A skin file parsed as XML. Every page of a kind builds the same layouts and their
// includes, so a parse is kept and shared while the file holds the same text; the file is
// read on every call, and a changed one is parsed again. Thread-safe.
struct SkinDocument {
    enum class Status { Parsed, Unreadable, NotXml };
    Status status = Status::Unreadable;
    std::shared_ptr<const pugi::xml_document> doc;  // when Parsed
    CDuiString why;                                   // when NotXml: the parser's description
};
SkinDocument LoadSkinDocument(const CDuiString& resourcePath, const CDuiString& name);

}  // namespace tolv::ui
