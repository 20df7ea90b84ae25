#pragma once
// Two horizontal layouts of no behaviour of their own, registered under their class names so
// that a skin can place them by name.
#include "platform/ui/container.h"

class COtherControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new COtherControlUI; }
};

class CPerformanceControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CPerformanceControlUI; }
};
