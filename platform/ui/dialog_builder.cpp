/*
 * Turns skin XML into a tree of controls. Both entry points of CDialogBuilder end in Build, which
 * sets up a BuildContext and walks the document's elements. A Window's fonts, defaults and styles
 * reach the paint manager before its children are built, because the children look them up there.
 * Element, Children and Include call each other recursively and share the builder's counters and
 * the context's failed flag, across included files too. A finished control goes to its parent
 * container, or to a list of loose controls from which Build picks the root.
 */
#include "platform/ui/dialog_builder.h"

#include <pugixml.hpp>

#include "platform/base/text.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/skin_file.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {

// A function-local static is built on the first call, so registration at start-up does not depend
// on the order of other initialisation.
CControlFactory* CControlFactory::GetInstance() {
    static CControlFactory factory;
    return &factory;
}

// Keys are stored in lower case and CreateControl lowers its argument the same way. Registering a
// name again replaces the earlier factory. Null factories are kept out, so CreateControl can call
// what it finds without a check.
void CControlFactory::RegistControl(const CDuiString& className, CreateClass factory) {
    if (!className.empty() && factory) m_factories[ToLower(className)] = factory;
}

CControlUI* CControlFactory::CreateControl(const CDuiString& className) const {
    auto it = m_factories.find(ToLower(className));
    return it == m_factories.end() ? nullptr : it->second();
}

// The tag is lowered once, so names added below must be written in lower case or they would not
// match.
CControlUI* CreateBuiltinControl(std::wstring_view tag) {
    const CDuiString t = ToLower(tag);
    if (t == L"control") return new CControlUI;
    if (t == L"container") return new CContainerUI;
    if (t == L"verticallayout") return new CVerticalLayoutUI;
    if (t == L"horizontallayout") return new CHorizontalLayoutUI;
    if (t == L"tablayout") return new CTabLayoutUI;
    if (t == L"label") return new CLabelUI;
    if (t == L"text") return new CTextUI;
    if (t == L"button") return new CButtonUI;
    if (t == L"option") return new COptionUI;
    if (t == L"checkbox") return new CCheckBoxUI;
    if (t == L"edit") return new CEditUI;
    if (t == L"progress") return new CProgressUI;
    if (t == L"slider") return new CSliderUI;
    if (t == L"combo") return new CComboUI;
    if (t == L"list") return new CListUI;
    if (t == L"listlabelelement") return new CListLabelElementUI;
    if (t == L"listcontainerelement") return new CListContainerElementUI;
    if (t == L"scrollbar") return new CScrollBarUI;
    if (t == L"colorpalette") return new CColorPaletteUI;
    if (t == L"menu") return new CMenuUI;
    if (t == L"menuelement") return new CMenuElementUI;
    return nullptr;
}

// State of one build, living on Build's stack. It must stay directly in namespace tolv::ui,
// because CDialogBuilder names it as a friend and it writes that class's private error and
// counters.
struct BuildContext {
    CDialogBuilder& builder;
    IDialogBuilderCallback* callback;
    CPaintManagerUI* pm;
    bool failed = false;

    // Keeps the first reason, since later failures may merely follow from it. The flag stays set
    // for the rest of the build; Children and Build test it before each element.
    void Fail(const CDuiString& why) {
        if (!failed) builder.m_error = why;
        failed = true;
    }

    static CDuiString Wide(const char* s) { return Utf8ToWide(s); }

    // The callback can replace even a built-in tag, while a registered class cannot, since the
    // factory is asked later. For a tag Gauge the factory is searched for "gauge" and then for
    // "cgaugeui".
    CControlUI* Make(const CDuiString& tag) {
        if (callback) {
            if (CControlUI* c = callback->CreateControl(tag.c_str())) return c;
        }
        if (CControlUI* c = CreateBuiltinControl(tag)) return c;
        auto* factory = CControlFactory::GetInstance();
        if (CControlUI* c = factory->CreateControl(tag)) return c;
        return factory->CreateControl(L"C" + tag + L"UI");
    }

    void ReadWindow(const pugi::xml_node& window) {
        if (!pm) return;
        const CDuiString size = Wide(window.attribute("size").value());
        if (!size.empty()) {
            const int comma = Find(size, L',');
            // For "800,600" the comma is at index 3, so the height is read from index 4 on, giving
            // 600. Without a comma the height is 0.
            pm->SetInitSize(ToInt(size), comma < 0 ? 0 : ToInt(Mid(size, comma + 1)));
        }
        for (const pugi::xml_node node : window.children()) {
            const std::string_view name = node.name();
            if (name == "Font") {
                const CDuiString face = Wide(node.attribute("name").value());
                const int px = ToInt(Wide(node.attribute("size").value()));
                const bool bold = node.attribute("bold").as_bool(), underline = node.attribute("underline").as_bool(),
                           italic = node.attribute("italic").as_bool(), shared = node.attribute("shared").as_bool();
                pm->AddFont(ToInt(Wide(node.attribute("id").value())), face, px, bold, underline, italic, shared);
                if (node.attribute("default").as_bool()) pm->SetDefaultFont(face, px, bold, underline, italic, shared);
            } else if (name == "Default") {
                pm->AddDefaultAttributeList(Wide(node.attribute("name").value()), Wide(node.attribute("value").value()),
                                            node.attribute("shared").as_bool());
            } else if (name == "Style") {
                pm->AddStyle(Wide(node.attribute("name").value()), Wide(node.attribute("value").value()),
                             node.attribute("shared").as_bool());
            }
        }
    }

    // Matched by exact case, unlike control tags. ReadWindow takes resources from a Window's
    // direct children, so a Font nested inside a control is ignored.
    static bool IsResourceTag(std::string_view name) {
        return name == "Font" || name == "Default" || name == "Style" || name == "Image" || name == "Window";
    }

    void Include(const pugi::xml_node& node, CControlUI* parent, int depth, std::vector<CControlUI*>& out) {
        const CDuiString source = Wide(node.attribute("source").value());
        // A missing count means 1. The clamp turns -5 into 0 and 5000 into 1000; with 0 the file
        // is still loaded and checked, but nothing is built from it.
        int count = node.attribute("count").as_int(1);
        count = std::clamp(count, 0, kMaxIncludeCount);
        // Tested before loading, so a file that includes itself ends here: eight includes can be
        // open at once and the ninth fails.
        if (builder.m_includeDepth >= kMaxIncludeDepth) {
            Fail(L"includes nested too deeply: " + source);
            return;
        }
        // Every expansion counts, also of files that make no control, so fan-out over
        // several files cannot multiply past the budget.
        builder.m_includeExpansions += count;
        if (builder.m_includeExpansions > kMaxIncludeExpansions) {
            Fail(L"skin expands more includes than the kit allows: " + source);
            return;
        }
        // Loaded once and walked count times. The document must outlive the loop, because pugixml
        // nodes are only handles into it.
        const SkinDocument included =
            LoadSkinDocument(CPaintManagerUI::GetResourcePath(), CResourceManager::GetInstance().GetXmlPath(source));
        if (included.status == SkinDocument::Status::Unreadable) {
            Fail(L"cannot read included file " + source);
            return;
        }
        if (included.status == SkinDocument::Status::NotXml) {
            Fail(L"included file is not XML: " + source);
            return;
        }
        // The early returns all come before this increment, so a failed build still reaches the
        // decrement below. Build does not reset the depth and relies on that balance.
        ++builder.m_includeDepth;
        for (int i = 0; i < count && !failed; ++i) {
            for (const pugi::xml_node top : included.doc->children()) {
                if (top.type() != pugi::node_element) continue;
                // The included elements sit at the include's depth.
                if (std::string_view(top.name()) == "Window") {
                    ReadWindow(top);
                    Children(top, parent, depth, out);
                } else {
                    Element(top, parent, depth, out);
                }
            }
        }
        --builder.m_includeDepth;
    }

    void Children(const pugi::xml_node& node, CControlUI* parent, int depth, std::vector<CControlUI*>& out) {
        for (const pugi::xml_node child : node.children()) {
            if (failed) return;
            if (child.type() != pugi::node_element) continue;
            Element(child, parent, depth, out);
        }
    }

    // Builds one element (and its children) and adds it to parent, or to out when the
    // parent is not a container.
    void Element(const pugi::xml_node& node, CControlUI* parent, int depth, std::vector<CControlUI*>& out) {
        const std::string_view name = node.name();
        if (IsResourceTag(name)) return;
        if (name == "Include") {
            Include(node, parent, depth, out);
            return;
        }
        // The first control sits at depth 0, so 127 is the last depth accepted. Include passes its
        // own depth on unchanged, which makes this limit bound the recursion across files.
        if (depth >= kMaxSkinDepth) {
            Fail(L"skin nested deeper than the kit allows");
            return;
        }
        // Counted before Make, so an unknown tag uses up budget too.
        if (++builder.m_count > kMaxSkinControls) {
            Fail(L"skin has more controls than the kit allows");
            return;
        }
        CControlUI* control = Make(Wide(node.name()));
        if (!control) return;  // unknown tag: skipped with its children
        // The tree joins the paint manager only when it is attached, so a build that is cut
        // leaves nothing behind in the manager's groups or timers.
        if (pm) {
            const CDuiString defaults = pm->GetDefaultAttributeList(Wide(node.name()));
            if (!defaults.empty()) control->ApplyAttributeList(defaults);
        }
        // The element's attributes follow the defaults and so override them. A style is expanded
        // where it stands: attributes written after it win over the style, while those before it
        // can be overridden by it. Without a paint manager, style is set like any other attribute.
        for (const pugi::xml_attribute attr : node.attributes()) {
            const CDuiString key = Wide(attr.name());
            const CDuiString value = Wide(attr.value());
            if (pm && EqualsNoCase(key, L"style")) control->ApplyAttributeList(pm->GetStyle(value));
            else control->SetAttribute(key.c_str(), value.c_str());
        }
        // Children of a control that is not a container are not visited. A container receives its
        // children before it joins its own parent, so the subtree is complete when it is added.
        if (control->GetInterface(L"Container")) {
            std::vector<CControlUI*> stray;
            Children(node, control, depth + 1, stray);
            for (CControlUI* c : stray) delete c;
        }
        auto* container = parent ? static_cast<CContainerUI*>(parent->GetInterface(L"Container")) : nullptr;
        if (container) {
            // Ownership passes to the container when Add succeeds; after a refusal the control
            // still belongs to this method.
            if (!container->Add(control)) delete control;
        } else {
            out.push_back(control);
        }
    }
};

CControlUI* CDialogBuilder::Create(const CDuiString& xml, const wchar_t*, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    // The first character alone decides, so anything not starting with "<" is looked up as a
    // layout name or file.
    if (!xml.empty() && xml[0] == L'<') return CreateFromBuffer(WideToUtf8(xml), pCallback, pManager, pParent);
    const CDuiString file = CResourceManager::GetInstance().GetXmlPath(xml);
    const SkinDocument skin = LoadSkinDocument(CPaintManagerUI::GetResourcePath(), file);
    if (skin.status == SkinDocument::Status::Unreadable) {
        m_error = L"cannot read skin file " + file;
        return nullptr;
    }
    if (skin.status == SkinDocument::Status::NotXml) {
        m_error = L"skin is not XML: " + skin.why;
        return nullptr;
    }
    return Build(*skin.doc, pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::CreateFromBuffer(std::string_view bytes, IDialogBuilderCallback* pCallback,
                                             CPaintManagerUI* pManager, CControlUI* pParent) {
    m_error.clear();
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        m_error = L"skin is not XML: " + Utf8ToWide(parsed.description());
        return nullptr;
    }
    return Build(doc, pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Build(const pugi::xml_document& doc, IDialogBuilderCallback* pCallback,
                                  CPaintManagerUI* pManager, CControlUI* pParent) {
    m_error.clear();
    m_count = 0;
    m_includeExpansions = 0;
    BuildContext ctx{*this, pCallback, pManager};
    std::vector<CControlUI*> tops;
    CControlUI* firstAdded = nullptr;
    for (const pugi::xml_node top : doc.children()) {
        if (top.type() != pugi::node_element || ctx.failed) continue;
        auto* container = pParent ? static_cast<CContainerUI*>(pParent->GetInterface(L"Container")) : nullptr;
        // The count marks where new children begin: with 3 children before and 5 after, the first
        // new one is item 3. This relies on Add appending. An element that adds nothing leaves
        // firstAdded open for the next one.
        const int before = container ? container->GetCount() : 0;
        if (std::string_view(top.name()) == "Window") {
            ctx.ReadWindow(top);
            ctx.Children(top, pParent, 0, tops);
        } else {
            ctx.Element(top, pParent, 0, tops);
        }
        if (container && !firstAdded && container->GetCount() > before) firstAdded = container->GetItemAt(before);
    }
    if (ctx.failed) {
        for (CControlUI* c : tops) delete c;
        // Controls already added to a parent stay there; the caller learns of the cut.
        return nullptr;
    }
    // With a parent given, controls land in tops only when that parent offers no container. They
    // have no owner, so they are deleted and the answer is null.
    if (pParent) {
        for (CControlUI* c : tops) delete c;
        return firstAdded;
    }
    if (tops.empty()) {
        if (m_error.empty()) m_error = L"skin holds no control";
        return nullptr;
    }
    // One root: further top-level controls have nowhere to go.
    for (size_t i = 1; i < tops.size(); ++i) delete tops[i];
    return tops[0];
}

}  // namespace tolv::ui
