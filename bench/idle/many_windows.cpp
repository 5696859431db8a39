// Fills the X display with top-level windows, as a busy desktop has them: each
// small, mapped, and naming this process in _NET_WM_PID as most programs do.
//
//   many_windows COUNT   (keeps them until ended)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window root = DefaultRootWindow(display);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    for (int i = 0; i < count; i++) {
        Window window = XCreateSimpleWindow(display, root, (i * 7) % 1200, (i * 13) % 1000, 16, 16, 0, 0, 0);
        XChangeProperty(display, window, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(display, window);
    }
    XSync(display, False);
    std::printf("%d windows\n", count);
    std::fflush(stdout);
    // The windows last as long as the connection does.
    pause();
    return 0;
}
