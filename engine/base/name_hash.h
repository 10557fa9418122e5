// The engine's hash of names (configuration keys, cache keys): h = h × 97 + b − 32 over
// the bytes taken as signed, from 81504169, modulo 2^32.
#pragma once
#include <cstdint>
#include <string_view>

constexpr uint32_t GearNameHash(std::string_view text) {
    uint32_t h = 81504169u;
    for (char ch : text) h = h * 97u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch))) - 32u;
    return h;
}
