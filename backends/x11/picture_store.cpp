#include "backends/x11/picture_store.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <new>

#include "runtime/errors.h"

#ifndef MFD_NOEXEC_SEAL
#define MFD_NOEXEC_SEAL 0x0008U
#endif

namespace rt::x11 {

// One piece of memory that holds one picture or more.
struct PictureStore::Segment {
    enum class Kind { Fd, SysV, Heap };
    Kind kind = Kind::Heap;
    void* data = nullptr;
    std::size_t size = 0;
    int fd = -1;     // the memfd, until the server has it
    int shmid = -1;  // the System V segment
    enum class Attached { Not, Yes, Failed } attached = Attached::Not;
    XShmSegmentInfo info{};  // once attached

    ~Segment() {
        if (fd >= 0) close(fd);
        switch (kind) {
            case Kind::Fd:
                munmap(data, size);
                break;
            case Kind::SysV:
                shmdt(data);
                break;
            case Kind::Heap:
                std::free(data);
                break;
        }
    }
};

// One picture's part of a segment, and the image that puts it.
struct PictureStore::Memory final : PixelMemory {
    std::shared_ptr<Segment> segment;
    XImage* image = nullptr;  // once made

    ~Memory() override {
        if (!image) return;
        image->data = nullptr;  // the memory is not the image's to free
        XDestroyImage(image);
    }
};

namespace {

// The bits per pixel of images of the depth, 0 when the server has no such format.
int bitsPerPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

// A memfd of `size` bytes, mapped; null when none can be had.
void* makeMemfd(std::size_t size, int& fd) {
    fd = memfd_create("kavro-picture", MFD_CLOEXEC | MFD_NOEXEC_SEAL);
    if (fd < 0 && errno == EINVAL)
        fd = memfd_create("kavro-picture", MFD_CLOEXEC);  // older kernels
    if (fd < 0) return nullptr;
    void* data = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        fd = -1;
        return nullptr;
    }
    return data;
}

// A System V segment of `size` bytes, attached and already marked for removal, so that it
// goes when the last process lets go of it; null when none can be had. (It cannot be marked
// before it is attached: unattached, it would go at once.)
void* makeSegment(std::size_t size, int& shmid) {
    shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0) return nullptr;
    void* data = shmat(shmid, nullptr, 0);
    shmctl(shmid, IPC_RMID, nullptr);  // Linux still lets the X server attach it
    if (data == reinterpret_cast<void*>(-1)) {
        shmid = -1;
        return nullptr;
    }
    return data;
}

// The connection is a local socket, over which a memfd can pass.
bool localConnection(Display* display) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) ==
               0 &&
           address.ss_family == AF_UNIX;
}

}  // namespace

std::optional<PixelFormat> formatOf(Display* display, const Visual* visual, int depth) {
    if (visual->c_class != TrueColor) return std::nullopt;
    const bool native =
        (ImageByteOrder(display) == LSBFirst) == (std::endian::native == std::endian::little);
    if (!native) return std::nullopt;
    const int bits = bitsPerPixel(display, depth);
    const unsigned long r = visual->red_mask, g = visual->green_mask, b = visual->blue_mask;
    if (bits == 32 && depth >= 24 && g == 0xFF00) {
        if (r == 0xFF0000 && b == 0xFF) return PixelFormat::Xrgb8888;
        if (r == 0xFF && b == 0xFF0000) return PixelFormat::Xbgr8888;
    }
    if (bits == 16 && depth == 16 && r == 0xF800 && g == 0x07E0 && b == 0x1F)
        return PixelFormat::Rgb565;
    return std::nullopt;
}

PictureStore::PictureStore(Display* display, const VisualFormat& visual)
    : display_(display), visual_(visual) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present) return;  // another machine's display, or one without MIT-SHM
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    if (!version) return;
    const bool fds = (version->major_version > 1 ||
                      (version->major_version == 1 && version->minor_version >= 2)) &&
                     localConnection(display);
    std::free(version);
    sharing_ = fds ? Sharing::Fd : Sharing::SysV;
}

std::vector<PixelBuffer> PictureStore::allocate(int count, int width, int height) {
    const int stride = (width * bytesPerPixel(visual_.format) + 3) / 4 * 4;
    // Each picture on pages of its own.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t each = (std::size_t(stride) * std::size_t(height) + page - 1) / page * page;
    auto segment = std::make_shared<Segment>();
    segment->size = each * static_cast<std::size_t>(count);
    const Sharing sharing = sharing_.load(std::memory_order_relaxed);
    using enum Segment::Kind;
    if (sharing == Sharing::Fd && (segment->data = makeMemfd(segment->size, segment->fd)))
        segment->kind = Fd;
    else if (sharing != Sharing::Copied &&
             (segment->data = makeSegment(segment->size, segment->shmid)))
        segment->kind = SysV;
    else if ((segment->data = std::aligned_alloc(page, segment->size)))
        segment->kind = Heap;
    else
        return std::vector<PixelBuffer>(static_cast<std::size_t>(count));
    std::vector<PixelBuffer> buffers;
    for (int i = 0; i < count; ++i) {
        auto memory = std::make_shared<Memory>();
        memory->segment = segment;
        buffers.push_back({static_cast<char*>(segment->data) + each * static_cast<std::size_t>(i),
                           stride, visual_.format, std::move(memory)});
    }
    return buffers;
}

// Lets the server read the segment; false (for good) where it cannot.
bool PictureStore::attach(Segment& segment) {
    using enum Segment::Attached;
    if (segment.attached != Not) return segment.attached == Yes;
    segment.attached = Failed;
    if (segment.kind == Segment::Kind::Heap || sharing_.load() == Sharing::Copied) return false;
    xcb_connection_t* connection = XGetXCBConnection(display_);
    const xcb_shm_seg_t id = xcb_generate_id(connection);
    xcb_void_cookie_t cookie;
    if (segment.kind == Segment::Kind::Fd) {
        cookie = xcb_shm_attach_fd_checked(connection, id, segment.fd, 1);
        segment.fd = -1;  // the connection has sent it and closed it
    } else {
        cookie =
            xcb_shm_attach_checked(connection, id, static_cast<std::uint32_t>(segment.shmid), 1);
    }
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        // The server cannot read this process's memory (it runs elsewhere, or in another
        // namespace): pictures go through the connection from now on.
        std::free(error);
        sharing_ = Sharing::Copied;
        return false;
    }
    segment.info.shmseg = id;
    segment.info.shmid = segment.shmid;
    segment.info.shmaddr = static_cast<char*>(segment.data);
    segment.info.readOnly = True;
    segment.attached = Yes;
    return true;
}

void PictureStore::put(Drawable drawable, GC gc, const Picture& picture, int x, int y, unsigned w,
                       unsigned h) {
    const PixelBuffer& pixels = picture.buffer();
    if (pixels.format != visual_.format)
        fatal("a picture in a layout that this display cannot show");
    auto* memory = dynamic_cast<Memory*>(pixels.memory.get());
    const auto width = static_cast<unsigned>(picture.width());
    const auto height = static_cast<unsigned>(picture.height());
    const auto depth = static_cast<unsigned>(visual_.depth);
    auto* data = static_cast<char*>(pixels.data);
    if (memory && attach(*memory->segment)) {
        if (!memory->image) {
            // The image's offset into the segment is where its data lies in it.
            memory->image = XShmCreateImage(display_, visual_.visual, depth, ZPixmap, data,
                                            &memory->segment->info, width, height);
            if (!memory->image) outOfMemory();
            if (memory->image->bytes_per_line != pixels.stride)
                fatal("the X server lays out its images unlike the pictures");
        }
        XShmPutImage(display_, drawable, gc, memory->image, 0, 0, x, y, w, h, False);
        return;
    }
    XImage* image = memory ? memory->image : nullptr;
    if (!image) {
        image = XCreateImage(display_, visual_.visual, depth, ZPixmap, 0, data, width, height, 32,
                             pixels.stride);
        if (!image) outOfMemory();
    }
    XPutImage(display_, drawable, gc, image, 0, 0, x, y, w, h);
    if (memory) {
        memory->image = image;
    } else {
        image->data = nullptr;
        XDestroyImage(image);
    }
}

}  // namespace rt::x11
