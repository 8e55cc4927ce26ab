#include "app/LockIndicators.h"

#include <QGuiApplication>

// After Qt: the X headers define macros (None, Bool, Status) that clash with it.
#include <X11/XKBlib.h>

namespace pavio {

std::optional<std::array<bool, 3>> ReadLockStates() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;

    // Looked up by name: the indicator numbers differ between keymaps.
    static const char* const kNames[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    static std::array<int, 3> index{-2, -2, -2};  // -2: not looked up yet, -1: keymap has none
    if (index[0] == -2) {
        for (int i = 0; i < 3; ++i) {
            int ndx = -1;
            const Atom atom = XInternAtom(display, kNames[i], False);
            if (!XkbGetNamedIndicator(display, atom, &ndx, nullptr, nullptr, nullptr)) ndx = -1;
            index[static_cast<std::size_t>(i)] = ndx;
        }
    }
    unsigned int state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    std::array<bool, 3> on{};
    for (std::size_t i = 0; i < 3; ++i) on[i] = index[i] >= 0 && (state & (1u << index[i])) != 0;
    return on;
}

}  // namespace pavio
