#pragma once
// Halvane's application object: start-up, the one-instance rule, and the dialog's run.
namespace halvane {

class CHalvaneApp {
public:
    // Runs the program; false, so that it ends once the dialog has closed.
    bool InitInstance();
};

}  // namespace halvane
