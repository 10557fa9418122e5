// Numbers in the "C" form whatever locale the process runs in: game data and the
// engine's own texts always use "." as the decimal point.
#pragma once

namespace plat {

// The calling thread formats and parses in the "C" locale while this lives.
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* previous_ = nullptr;
};

// strtoll (base 10) and strtod in the "C" locale: the longest valid prefix, 0 for none.
long long ParseIntegerC(const char* text);
double ParseDoubleC(const char* text);

}  // namespace plat
