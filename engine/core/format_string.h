// printf-style formatting into a string of any length.
#pragma once
#include <cstdarg>
#include <string>

std::string GearFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string GearFormatStringV(const char* format, va_list args);
