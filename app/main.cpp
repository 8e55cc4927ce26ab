// pavio: the desktop program. One optional argument: a document, point, model
// or VRML file to open; `pavio --version` alone prints the version, with or without a display.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "app/CPavio11App.h"
#include "textio/SystemErrors.h"

// After Qt: the X headers define macros (None, Bool, Status) that clash with it.
#include <X11/Xlib.h>

namespace {

constexpr const char* kHowToRun =
    "Avviare Pavio in una sessione grafica, o indicare lo schermo con DISPLAY (per esempio DISPLAY=:0 pavio);\n"
    "per lavorare dalla riga di comando, senza finestre, usare pavio-batch (pavio-batch --help).\n";

// The value after `option` on the command line, which Qt reads spelt with one dash or two.
std::optional<std::string> OptionValue(int argc, char** argv, std::string_view option) {
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') arg.remove_prefix(1);
        if (arg == option) return std::string(argv[i + 1]);
    }
    return std::nullopt;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Why the X server named by `name` cannot be used, or nothing when it can.
// `source` says where the name comes from.
std::optional<std::string> XProblem(const std::string& name, const char* source) {
    if (name.empty()) return "DISPLAY non è impostata";
    if (Display* display = XOpenDisplay(name.c_str())) {
        XCloseDisplay(display);
        return std::nullopt;
    }
    return "lo schermo X \"" + name + "\" (" + source + ") non si può aprire";
}

// Why the Wayland compositor named by `name` cannot be reached, or nothing when it can.
std::optional<std::string> WaylandProblem(const std::string& name) {
    std::string path = name;
    if (path.front() != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return "il display Wayland \"" + name + "\" non si trova: XDG_RUNTIME_DIR non è impostata";
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "il nome del display Wayland \"" + name + "\" è troppo lungo";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "il display Wayland " + path + " non si può aprire: " + pavio::textio::ErrorText(errno);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    close(fd);
    if (connected) return std::nullopt;
    return "il display Wayland " + path + " non si può aprire: " + pavio::textio::ErrorText(error);
}

// Why no window can be shown, or nothing. Checked before Qt, which would
// abort with its own English message. A platform the person names that
// needs no display server (offscreen, vnc, eglfs, ...) is left to Qt.
std::optional<std::string> DisplayProblem(int argc, char** argv) {
    std::string platforms = OptionValue(argc, argv, "-platform").value_or(Environment("QT_QPA_PLATFORM"));
    const bool named = !platforms.empty();
    const std::optional<std::string> displayOption = OptionValue(argc, argv, "-display");
    const std::string xName = displayOption.value_or(Environment("DISPLAY"));
    const std::string waylandName = Environment("WAYLAND_DISPLAY");
    if (!named && xName.empty() && waylandName.empty()) return "DISPLAY e WAYLAND_DISPLAY non sono impostate";
    if (!named) platforms = "xcb;wayland";
    bool x = false, wayland = false;
    for (std::size_t start = 0; start <= platforms.size();) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        const std::string plugin = entry.substr(0, entry.find(':'));  // "name:arguments"
        if (plugin == "xcb") x = true;
        else if (plugin.rfind("wayland", 0) == 0) wayland = true;
        else if (!plugin.empty()) return std::nullopt;
        start = end + 1;
    }
    std::vector<std::string> problems;
    if (x) {
        const auto problem = XProblem(xName, displayOption ? "-display" : "DISPLAY");
        if (!problem) return std::nullopt;
        problems.push_back(*problem);
    }
    // Wayland is worth naming where the person asked for it or set its variable;
    // asked for without the variable, its default display is tried.
    if (wayland && (named || !waylandName.empty())) {
        const auto problem = WaylandProblem(waylandName.empty() ? "wayland-0" : waylandName);
        if (!problem) return std::nullopt;
        problems.push_back(*problem);
    }
    std::string text;
    for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    return text;
}

[[noreturn]] void CannotShowWindows(const std::string& why) {
    std::fprintf(stderr, "pavio: non posso aprire la finestra: %s.\n%s", why.c_str(), kHowToRun);
    std::fflush(stderr);
    std::_Exit(1);
}

// What the check above cannot foresee (a platform plugin missing, a server
// that goes away meanwhile) ends the same way, not with Qt's abort.
QtMessageHandler g_previousHandler = nullptr;

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QStringLiteral("no Qt platform plugin could be initialized")))
        CannotShowWindows("nessuna piattaforma grafica di Qt si è potuta avviare (vedere i messaggi qui sopra)");
    g_previousHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("pavio " PAVIO_VERSION);
        return 0;
    }
    if (const auto problem = DisplayProblem(argc, argv)) CannotShowWindows(*problem);
    g_previousHandler = qInstallMessageHandler(OnStartMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    QApplication::setApplicationName(QStringLiteral("Pavio"));
    QApplication::setApplicationVersion(QStringLiteral(PAVIO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pavio"));
    pavio::CPavio11App pavio;
    if (!pavio.InitInstance(QApplication::arguments().mid(1))) return 1;
    return application.exec();
}
