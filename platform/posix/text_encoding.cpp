#include "platform/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace plat {

namespace {

iconv_t Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert between CP932 and UTF-8");
    return cd;
}

// Opening a descriptor costs far more than most conversions, and the engine converts
// short texts often: one descriptor per direction serves the process (or the module that
// holds this copy), opened at first use and closed with the other statics; a text converted
// after that gets a descriptor of its own.
struct Descriptors {
    std::mutex lock;
    iconv_t toUtf8 = Open("UTF-8", "CP932");
    iconv_t toSjis = Open("CP932", "UTF-8");
    static inline bool alive = false;
    Descriptors() { alive = true; }
    ~Descriptors() {
        alive = false;
        iconv_close(toUtf8);
        iconv_close(toSjis);
    }
};

std::string ConvertWith(iconv_t cd, std::string_view in, bool sjisInput);

std::string Convert(std::string_view in, bool sjisInput) {
    // ASCII reads the same in both, and most file names are ASCII: no descriptor for them.
    if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(in);
    static Descriptors shared;
    if (Descriptors::alive) {
        std::lock_guard<std::mutex> hold(shared.lock);
        iconv_t cd = sjisInput ? shared.toUtf8 : shared.toSjis;
        // A descriptor keeps shift state: each conversion starts from the initial one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return ConvertWith(cd, in, sjisInput);
    }
    iconv_t cd = sjisInput ? Open("UTF-8", "CP932") : Open("CP932", "UTF-8");
    std::string out = ConvertWith(cd, in, sjisInput);
    iconv_close(cd);
    return out;
}

std::string ConvertWith(iconv_t cd, std::string_view in, bool sjisInput) {
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // Invalid or cut-off input: one '?' for the character, then go on.
        if (dstLeft == 0) {
            size_t used = out.size();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        *dst++ = '?';
        --dstLeft;
        size_t skip = 1;
        if (sjisInput) {
            if (IsSjisLeadByte(static_cast<unsigned char>(*src)) && srcLeft >= 2) skip = 2;
        } else {
            unsigned char c = static_cast<unsigned char>(*src);
            size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // Only the continuation bytes that are there: a broken sequence must not
            // swallow the characters after it.
            while (skip < want && skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
        }
        src += skip;
        srcLeft -= skip;
    }
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view sjis) { return Convert(sjis, true); }
std::string Utf8ToCp932(std::string_view utf8) { return Convert(utf8, false); }

}  // namespace plat
