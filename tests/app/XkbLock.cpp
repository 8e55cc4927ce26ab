// Turns caps lock on and off on the test's X server, the way a key press would.
#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace pavio::testing {

bool SetCapsLock(bool on) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    const Bool done = XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
    return done;
}

}  // namespace pavio::testing
