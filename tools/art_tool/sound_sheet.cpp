/*
 * Draws a PNG with one row per sound. DecodeWithEngine feeds each file's bytes to the engine's PCM
 * decoder through a memory stream and averages the channels. WriteSoundSheet then draws the
 * caption, the length in seconds and a min/max waveform on a shared 30-second time scale. The
 * first file that fails to decode stops the sheet, and no PNG is written.
 */
#include "tools/art_tool/sound_sheet.h"

#include <cairo.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/registry/interface_mng.h"
#include "engine/sound/pcm_interfaces.h"
#include "engine/stream/mem_stream.h"

namespace {

constexpr int kWidth = 900, kRow = 56, kLabel = 220;

}  // namespace

bool DecodeWithEngine(const std::string& path, std::vector<int16_t>* samples, int* rate, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is not an error. A file that fails to open leaves the stream
    // failed without eof and is reported.
    if (!in && !in.eof()) return *error = "cannot read " + path, false;
    ref_ptr<IGStream> stream(new GearMemStream());
    if (!bytes.empty()) stream->Write(bytes.data(), uint32_t(bytes.size()));
    stream->Seek(0);
    ref_ptr<IGPcmDecoder> decoder;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearPcmDecoder, decoder.ReceiveUnknown())) || !decoder.Get() ||
        FAILED(decoder->Open(stream.Get())))
        return *error = path + ": the engine does not decode it", false;
    const WAVEFORMATEX* format = decoder->GetFormat();
    // At least one channel, so the frame arithmetic below never divides by zero.
    const int channels = std::max<int>(1, format->nChannels);
    *rate = int(format->nSamplesPerSec);
    samples->clear();
    std::vector<int16_t> block(4096 * size_t(channels));
    for (int n; (n = decoder->Read(block.data(), int(block.size() * 2))) > 0;) {
        // Read is given and returns byte counts of 16-bit samples. The block holds 4096 frames, so
        // n bytes make n/2/channels whole frames.
        const int frames = n / 2 / channels;
        for (int f = 0; f < frames; ++f) {
            int sum = 0;
            for (int c = 0; c < channels; ++c) sum += block[size_t(f * channels + c)];
            // Channels are averaged, e.g. a stereo frame of 1000 and -200 gives 400.
            samples->push_back(int16_t(sum / channels));
        }
    }
    return true;
}

bool WriteSoundSheet(const std::string& out, const std::vector<std::string>& entries, std::string* error) {
    // There is at least one row even with no entries, plus a 10-pixel margin.
    const int height = std::max<int>(1, int(entries.size())) * kRow + 10;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.11, 0.14, 0.24);
    cairo_paint(cr);
    cairo_select_font_face(cr, "IPAGothic", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    bool ok = true;
    for (size_t n = 0; n < entries.size() && ok; ++n) {
        const size_t eq = entries[n].find('=');
        // An entry without '=' is used whole as both caption and file, since substr(npos + 1)
        // starts at 0.
        const std::string caption = entries[n].substr(0, eq), file = entries[n].substr(eq + 1);
        std::vector<int16_t> samples;
        int rate = 0;
        if (!(ok = DecodeWithEngine(file, &samples, &rate, error))) break;
        const double y0 = 5 + double(n) * kRow, mid = y0 + kRow / 2.0;
        const double seconds = rate > 0 ? double(samples.size()) / rate : 0;
        char label[64];
        std::snprintf(label, sizeof label, "%.2f s", seconds);
        cairo_set_source_rgb(cr, 0.97, 0.94, 0.89);
        cairo_move_to(cr, 8, mid - 2);
        cairo_show_text(cr, caption.c_str());
        cairo_set_source_rgb(cr, 0.68, 0.75, 0.82);
        cairo_move_to(cr, 8, mid + 14);
        cairo_show_text(cr, label);
        // Time runs 0..30 s across the row so lengths compare between rows.
        const double span = kWidth - kLabel - 10, perPixel = 30.0 * rate / span;
        cairo_set_source_rgb(cr, 0.94, 0.70, 0.37);
        for (int x = 0; x < int(span) && rate > 0; ++x) {
            const size_t a = size_t(x * perPixel), b = std::min(samples.size(), size_t((x + 1) * perPixel));
            if (a >= samples.size()) break;
            int lo = 0, hi = 0;
            // lo and hi start at 0, so each bar reaches the centre line.
            for (size_t i = a; i < b; ++i) lo = std::min<int>(lo, samples[i]), hi = std::max<int>(hi, samples[i]);
            const double scale = (kRow / 2.0 - 4) / 32768.0;
            // Full scale (32768) maps to 24 pixels, half the row less 4. Each bar is at least 1
            // pixel tall, and the row's bars are filled together below.
            cairo_rectangle(cr, kLabel + x, mid - hi * scale, 1, std::max(1.0, (hi - lo) * scale));
        }
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    if (ok && cairo_surface_write_to_png(sheet, out.c_str()) != CAIRO_STATUS_SUCCESS) {
        *error = "cannot write " + out;
        ok = false;
    }
    cairo_surface_destroy(sheet);
    return ok;
}
