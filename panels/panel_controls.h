#pragma once
// The program's own UI-kit control classes of the device pages, registered explicitly.

// Registers them with the UI kit's control factory under their class names, each with a
// factory that makes a new object. Called at start-up before any skin is built; calling it
// again changes nothing.
void RegisterPanelControls();
