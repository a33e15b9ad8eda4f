// pack_form OUT.frm frame00.jpg ... frame25.jpg
//
// Packs the 26 frame pictures into the stored window definition of `Kavro` and checks
// that the written file reads back to the same pictures.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/formdef.h"
#include "tools/kavro_form.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fault that stops the packer, told in one line.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The stream is opened before the regular-file test, so a missing file reports its errno reason.
// The error_code overload keeps the test from throwing. It also turns away a directory that
// happens to open.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path + ": " + std::strerror(errno));
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw Failure("cannot read " + path + ": not a regular file");
    }
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as a failure, because reaching end of file after a full read also sets the
    // stream's fail state.
    if (in.bad()) throw Failure("cannot read " + path + ": " + std::strerror(errno));
    return data;
}

void checkJpeg(const std::string& path, const Bytes& data) {
    // The size test comes first so the end-marker indexing below stays inside the data; a 3-byte
    // file is rejected here.
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        throw Failure(path + " is not a JPEG file: no start-of-image marker at its start");
    }
    if (data[data.size() - 2] != 0xFF || data[data.size() - 1] != 0xD9) {
        throw Failure(path + " is not a complete JPEG file: no end-of-image marker at its end");
    }
}

void writeFile(const std::string& path, const Bytes& data) {
    // Writing to PATH.part and then renaming means an existing OUT is replaced only by a complete
    // file.
    const std::string partial = path + ".part";
    std::error_code error;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) throw Failure("cannot write " + partial + ": " + std::strerror(errno));
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        // Closing before the check also catches a failed flush of buffered data.
        out.close();
        if (!out) {
            // The reason is captured before remove, which may change errno.
            const std::string reason = std::strerror(errno);
            std::filesystem::remove(partial, error);
            throw Failure("cannot write " + partial + ": " + reason);
        }
    }
    std::filesystem::rename(partial, path, error);
    if (error) {
        // The message is taken first because remove reuses and overwrites error.
        const std::string reason = error.message();
        std::filesystem::remove(partial, error);
        throw Failure("cannot rename " + partial + " to " + path + ": " + reason);
    }
}

// Reads the written file back: the same bytes, and every holder carrying its picture.
void selfCheck(const std::string& path, const Bytes& written, const std::vector<Bytes>& jpegs) {
    const Bytes stored = readFile(path);
    if (stored != written) throw Failure(path + " does not hold the bytes written");
    const rt::formdef::Definition definition = rt::formdef::read(stored);
    for (std::size_t i = 0; i < jpegs.size(); ++i) {
        const std::string name = "Image" + std::to_string(i + 1);
        // Looked up by name because the stored order does not follow frame order.
        const rt::formdef::Record* holder = rt::formdef::find(definition.window, name);
        if (holder == nullptr || !std::equal(holder->jpeg.begin(), holder->jpeg.end(),
                                             jpegs[i].begin(), jpegs[i].end())) {
            // i counts from 0 to match the frame00 to frame25 names in the usage line.
            throw Failure(path + ": " + name + " does not carry frame " + std::to_string(i));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The program name, OUT and 26 frames give argc == 28.
    if (argc != 2 + static_cast<int>(kavro::kFrameCount)) {
        std::fprintf(stderr,
                     "usage: pack_form OUT.frm frame00.jpg ... frame25.jpg (exactly %zu frames, "
                     "in order; got %d)\n",
                     kavro::kFrameCount, argc < 2 ? 0 : argc - 2);
        // Exit 2 for wrong usage; other failures below exit 1.
        return 2;
    }
    const std::string out = argv[1];
    try {
        std::vector<Bytes> jpegs;
        for (int i = 2; i < argc; ++i) {
            jpegs.push_back(readFile(argv[i]));
            checkJpeg(argv[i], jpegs.back());
        }
        const Bytes block = rt::formdef::write(kavro::kavroDefinition(jpegs));
        writeFile(out, block);
        try {
            selfCheck(out, block, jpegs);
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(out, ignored);
            throw;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack_form: %s\n", e.what());
        return 1;
    }
    return 0;
}
