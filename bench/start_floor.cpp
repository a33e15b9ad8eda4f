// The floor of the start-up benchmark: the least a program can do to put frame 0 on screen.
// It decodes frame 0 from the same data the viewer carries, opens a window, puts the frame
// into it through MIT-SHM and waits for the X server to draw it; then it waits to be ended.
// No runtime, no checks beyond what the job needs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>

#include <jpeglib.h>

#include "runtime/formdef.h"
#include "viewer/definition.h"

int main() {
    const auto def = rt::formdef::read(kavroDefinition(), rt::formdef::Keep::DecodedOnly);
    const auto jpeg = rt::formdef::find(def.window, "Image1")->jpeg;

    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) return 2;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 804, 603,
                                              0, 0, WhitePixel(display, screen));
    XMapWindow(display, window);

    XShmSegmentInfo info{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                    static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                    nullptr, &info, 800, 600);
    info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * 600,
                        IPC_CREAT | 0600);
    info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    shmctl(info.shmid, IPC_RMID, nullptr);
    info.readOnly = True;
    XShmAttach(display, &info);

    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(image->data) +
                       static_cast<std::size_t>(cinfo.output_scanline) * 800 * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);

    XShmPutImage(display, window, DefaultGC(display, screen), image, 0, 0, 2, 2, 800, 600, False);
    XSync(display, False);
    pause();
}
