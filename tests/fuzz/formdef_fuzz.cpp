// libFuzzer target for the stored window definition: whatever read() accepts must write
// back to the same bytes and read again to the same tree.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "runtime/formdef.h"

namespace {

using rt::formdef::Record;

// Aborts rather than throws, so the fuzzer records the current input as a crash.
[[noreturn]] void unstable(const char* what) {
    std::fprintf(stderr, "formdef round trip unstable: %s\n", what);
    std::abort();
}

bool sameRect(const rt::formdef::Rect& a, const rt::formdef::Rect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

bool sameScale(const rt::formdef::Scale& a, const rt::formdef::Scale& b) {
    // Floats are compared by bit pattern, so a NaN read from the input equals itself and -0.0
    // differs from 0.0, where == would get both wrong for a round-trip check.
    auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    return bits(a.left) == bits(b.left) && bits(a.top) == bits(b.top) &&
           bits(a.width) == bits(b.width) && bits(a.height) == bits(b.height);
}

bool sameRecord(const Record& a, const Record& b) {
    // Sizes are compared here so the loops below index both vectors within range.
    if (a.kind != b.kind || a.name != b.name || a.number != b.number || a.caption != b.caption ||
        !sameRect(a.rect, b.rect) || !sameScale(a.scale, b.scale) || a.visible != b.visible ||
        !std::ranges::equal(a.jpeg, b.jpeg) || a.properties.size() != b.properties.size() ||
        a.children.size() != b.children.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.properties.size(); ++i) {
        if (a.properties[i].id != b.properties[i].id ||
            a.properties[i].value != b.properties[i].value) {
            return false;
        }
    }
    // Children are compared recursively, so the whole tree must match, level by level.
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!sameRecord(a.children[i], b.children[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> block(data, size);
    rt::formdef::Definition first;
    try {
        first = rt::formdef::read(block);
    } catch (const rt::formdef::Damaged&) {
        return 0;
    }
    std::vector<std::uint8_t> written;
    try {
        written = rt::formdef::write(first);
    } catch (const std::invalid_argument& refused) {
        std::fprintf(stderr, "%s\n", refused.what());
        unstable("write refused a definition read accepted");
    }
    // The written bytes must equal the input exactly, so read may accept only the one encoding
    // that write produces for each definition.
    if (!std::ranges::equal(written, block)) unstable("write gave other bytes than were read");
    // Outside any try: if rereading the written block throws, the exception escapes and the fuzzer
    // reports it as a crash.
    const rt::formdef::Definition second = rt::formdef::read(written);
    if (first.classId != second.classId || first.interfaceId != second.interfaceId ||
        !sameRecord(first.window, second.window)) {
        unstable("the written block reads back to another definition");
    }
    return 0;
}
