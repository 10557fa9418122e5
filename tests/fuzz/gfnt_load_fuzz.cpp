// Reading a font file from any bytes. A refused file leaves the font reset; from an
// accepted one every glyph either fails or comes out exactly advance × height.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/font/gear_font.h"
#include "engine/image/bg.h"
#include "engine/stream/mem_stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::StartRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearFont> font(new GearFont);
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    if (FAILED(font->LoadFontFile(in.Get()))) {
        GearGlyphMetrics m;
        if (!font->IsGdiFont() || SUCCEEDED(font->GetGlyphImage(0x41, nullptr, &m))) std::abort();
        return 0;
    }
    // The codes the entries name, read from the accepted bytes.
    const uint32_t count = data[20] | data[21] << 8 | data[22] << 16 | uint32_t(data[23]) << 24;
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        const uint8_t* e = data + 28 + 20 * size_t(i);
        const int code = e[0] | e[1] << 8;
        ref_ptr<IGBuffer> alpha;
        GearGlyphMetrics m;
        if (FAILED(font->GetGlyphAlpha(code, reinterpret_cast<IGBuffer**>(alpha.Receive()), &m))) continue;
        if (alpha->GetSize() != uint32_t(m.advance) * uint32_t(m.height)) std::abort();
        ref_ptr<IGBg> image;
        if (FAILED(font->GetGlyphImage(code, reinterpret_cast<IGBg**>(image.Receive()), nullptr))) std::abort();
    }
    return 0;
}
