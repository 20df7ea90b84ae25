#pragma once
// The device bar's UI-kit control classes: the entry of a model and its battery indicator.

// Registers them with the UI kit's control factory ("CDeviceOptionUI", "CMpDevicePowerUI").
// Called at start-up before any skin is built; calling it again changes nothing.
void RegisterCatalogueControls();
