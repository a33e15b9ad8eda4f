#include "viewer/definition.h"

// Laid out by the build (form_data.S) from the 26 frames.
extern "C" const std::uint8_t kavro_form_begin[];
extern "C" const std::uint8_t kavro_form_end[];

std::span<const std::uint8_t> kavroDefinition() {
    return {kavro_form_begin, kavro_form_end};
}
