#pragma once
// The start of Corvun: wWinMain's steps, the skin set-up and the program's control classes.
#include <span>

#include "platform/ui/dialog_builder.h"

// A factory of a class without a static one of its own.
template <class T>
tolv::ui::CControlUI* NewControl() {
    return new T;
}

// One registration with the UI kit's control factory: a class name and its factory (null
// while the class is not part of the program yet: the kit then skips the tag).
struct ControlRegistration {
    const wchar_t* ClassName;
    tolv::ui::CreateClass Create;
};
// The 34 registrations in order ("CMacroActionControlUI" twice, so 33 classes).
std::span<const ControlRegistration> ProgramControlRegistrations();

// The skin from plain files under the program folder's "skin/", its resource list "res.xml",
// and the program's control classes registered in table order.
void SetupSkinResources();

// The program: answers 0 whatever happens. Only the instance handle is looked at.
int wWinMain(void* hInstance, void* hPrevInstance, wchar_t* lpCmdLine, int nShowCmd);
