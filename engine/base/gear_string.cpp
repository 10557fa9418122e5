/*
 * Sets the buffer to the first power of two above length + 1, for example 8 for length 5.
 */
#include "engine/base/gear_string.h"

void GearString::SetLength(int32_t length) {
    if (length < 0) length = 0;
    int32_t capacity = 1;
    while (capacity <= length + 1) capacity *= 2;
    SetValue1(length);
    if (capacity != GetSize()) Resize(capacity);
    GetData()[length] = 0;
}
