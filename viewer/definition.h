// The stored window definition of Kavro, carried inside the executable.
#pragma once

#include <cstdint>
#include <span>

std::span<const std::uint8_t> kavroDefinition();
