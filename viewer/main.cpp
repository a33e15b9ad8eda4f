// The entry: hands the window Kavro and its stored definition to the runtime's start.
#include "backends/sdl2/sdl_window_system.h"
#include "viewer/definition.h"
#include "viewer/kavro.h"

int main() {
    Kavro window;
    rt::SdlWindowSystem system;
    rt::start(window, kavroDefinition(), system);
}
