// The entry: hands the window Kavro and its stored definition to the runtime's start.
#include "backends/x11/x11_window_system.h"
#include "viewer/definition.h"
#include "viewer/kavro.h"

int main() {
    Kavro window;
    rt::X11WindowSystem system;
    rt::start(window, kavroDefinition(), system);
}
