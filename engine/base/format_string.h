// printf-style formatting into a string of any length. Numbers are always written in
// the "C" locale (decimal point '.'), whatever locale the process runs in, so paths,
// keys and saved texts never depend on the player's settings.
#pragma once
#include <cstdarg>
#include <string>

std::string GearFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string GearFormatStringV(const char* format, va_list args);
