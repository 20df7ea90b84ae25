#pragma once
// Builds a control tree from skin XML (pugixml).
//
// A skin file is either <Window size="w,h"> holding Font, Default, Style and one root
// control, or a control element itself (row layouts, menus). Every other element is a
// control tag: the builder callback is asked first, then the kit's own classes, then the
// classes registered with the control factory (by the tag, or "C" + tag + "UI"). Unknown
// tags are skipped with their children. <Include source="file" count="n"/> builds another
// file n times into the current container.
//
// Hostile files are cut, never followed: nesting beyond kMaxSkinDepth (counted on through
// included files), includes beyond kMaxIncludeDepth, more than kMaxIncludeExpansions include
// expansions and more than kMaxSkinControls controls stop the build with an error.
#include <map>
#include <string>
#include <string_view>

#include "platform/ui/control.h"
#include "platform/ui/ui_types.h"

namespace pugi {
class xml_document;
}

namespace tolv::ui {

class CPaintManagerUI;

inline constexpr int kMaxSkinDepth = 128;
inline constexpr int kMaxIncludeDepth = 8;
inline constexpr int kMaxSkinControls = 200000;
inline constexpr int kMaxIncludeCount = 1000;
// Include expansions of one build, over all files and levels.
inline constexpr int kMaxIncludeExpansions = 10000;

using CreateClass = CControlUI* (*)();

// Class name to static factory of the program's own controls. Registered explicitly at
// start-up; names compare without regard to case.
class CControlFactory {
public:
    static CControlFactory* GetInstance();
    void RegistControl(const CDuiString& className, CreateClass factory);
    CControlUI* CreateControl(const CDuiString& className) const;
    void Clear() { m_factories.clear(); }

private:
    std::map<CDuiString, CreateClass> m_factories;
};

// The kit's own class for a tag ("Button", "VerticalLayout", ...), or null.
CControlUI* CreateBuiltinControl(std::wstring_view tag);

class CDialogBuilder {
public:
    // xml: XML text (starting with "<"), a layout name of res.xml, or a file relative to the
    // resource path. Answers the root control (owned by the caller, or by parent when one is
    // given: the built controls are added to it), or null with GetError() saying why.
    CControlUI* Create(const CDuiString& xml, const wchar_t* type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // From bytes of XML directly.
    CControlUI* CreateFromBuffer(std::string_view bytes, IDialogBuilderCallback* pCallback = nullptr,
                                 CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    const CDuiString& GetError() const { return m_error; }
    // How many controls the last build made.
    int GetControlCount() const { return m_count; }

private:
    friend struct BuildContext;
    CControlUI* Build(const pugi::xml_document& doc, IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                      CControlUI* pParent);
    CDuiString m_error;
    int m_count = 0;
    int m_includeDepth = 0;
    int m_includeExpansions = 0;
};

}  // namespace tolv::ui
