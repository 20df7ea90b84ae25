/*
 * Holds the skin-change subject in a static pointer, so every call returns the same object.
 */
#include "app/skin_observer.h"

ObserverImpl<int, SkinChangedParam>& GetSkinObserver() {
    static auto* subject = new ObserverImpl<int, SkinChangedParam>;
    return *subject;
}
