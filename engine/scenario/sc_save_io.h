// Helpers the player's save code shares: reading a setting, encoding a picture with a
// saver from the registry, and little-endian fields.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/object.h"

struct IGBg;
struct IGCDBNode;

// The String at the path, "" when there is none.
std::string ScSettingText(IGCDBNode* node, const char* path);
// The picture encoded by the saver made from the class id, with its option text.
// E_FAIL when there is no such saver or it did not write the picture.
HRESULT ScEncodePicture(const GUID& saverClass, const std::string& options, IGBg* image, std::vector<uint8_t>* out);

inline uint32_t ScGetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void ScPutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
