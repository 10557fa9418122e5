/*
 * Feeds caller-supplied samples through libvorbis and collects the Ogg pages in memory. The three
 * header packets are flushed onto pages of their own first. Audio then goes in chunks of up to
 * 4096 frames, and each chunk's finished blocks are encoded and paged out at once. A final empty
 * write ends the stream, and a last flush takes the remaining pages.
 */
#include "tools/art_tool/vorbis_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

std::vector<uint8_t> EncodeOggVorbis(int channels, int rate, float quality, size_t frames,
                                     const std::function<float(int channel, size_t frame)>& sample) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // If the encoder rejects the format, only the info is cleared and the empty vector is
    // returned.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    auto take = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &page)) take();
    size_t done = 0;
    for (;;) {
        // A last call with no samples tells the encoder the stream ends.
        const size_t n = std::min<size_t>(4096, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (int c = 0; c < channels; ++c)
                for (size_t i = 0; i < n; ++i) buffer[c][i] = sample(c, done + i);
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        done += n;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) take();
            }
        }
        // Stop only after the end-of-stream call's blocks have been drained.
        if (n == 0) break;
    }
    while (ogg_stream_flush(&os, &page)) take();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}
