// formdef_seeds DIR: writes small valid window definitions into DIR as the fuzzer's seeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/formdef.h"
#include "tests/support/formdef_samples.h"
#include "tools/kavro_form.h"

namespace {

// Writes the raw bytes, replacing any existing file. The stream state is checked after the write,
// so a failed write throws instead of leaving a short seed.
void save(const std::filesystem::path& file, const std::vector<std::uint8_t>& block) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

// Exits with 2 for wrong usage, 1 when building or writing a seed throws, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: formdef_seeds DIR\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        save(dir / "kavro.frm",
             rt::formdef::write(kavro::kavroDefinition(kavro::samples::smallFrames())));
        // chain(0) is the bare window W with no controls.
        save(dir / "window.frm", rt::formdef::write(kavro::samples::chain(0)));
        // kMaxDepth is the deepest nesting that write and read accept, so this seed sits right at
        // that limit.
        save(dir / "deepest.frm",
             rt::formdef::write(kavro::samples::chain(rt::formdef::kMaxDepth)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "formdef_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
