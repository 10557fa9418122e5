// Ogg Vorbis through libvorbisfile, reading the WAVE file's data chunk as its file.
#include <vorbis/vorbisfile.h>

#include <cstring>

#include "platform/audio_codec.h"

namespace plat {

namespace {

// libvorbisfile counts in items of size bytes while CodecSource counts bytes, so the byte count is
// divided back and any partial trailing item is not reported; a zero size is answered with 0
// rather than dividing by it.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    return static_cast<CodecSource*>(source)->Read(buffer, size * count) / size;
}

// Turns whence into an absolute byte offset on the source; a target before the start, or a failed
// Seek, answers -1, which libvorbisfile takes as failure.
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<CodecSource*>(source);
    int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(s->Tell())
                 : whence == SEEK_END ? static_cast<int64_t>(s->Size())
                                      : 0;
    const int64_t target = base + offset;
    if (target < 0) return -1;
    return s->Seek(static_cast<uint64_t>(target)) ? 0 : -1;
}

long TellCallback(void* source) { return static_cast<long>(static_cast<CodecSource*>(source)->Tell()); }

class VorbisStream final : public AudioDecodeStream {
public:
    ~VorbisStream() override {
        if (open_) ov_clear(&file_);
    }

    bool Open(CodecSource& source) {
        // Decoding starts from the first byte, whatever position the source was left at.
        source.Seek(0);
        // With no close function, ov_clear leaves the source to its owner.
        const ov_callbacks callbacks{ReadCallback, SeekCallback, nullptr, TellCallback};
        if (ov_open_callbacks(&source, &file_, nullptr, 0, callbacks) != 0) return false;
        // Set as soon as the file is open, so the destructor still calls ov_clear when the layout
        // check below rejects the stream.
        open_ = true;
        const vorbis_info* info = ov_info(&file_, -1);
        if (!info || info->channels < 1 || info->channels > 8 || info->rate < 100 || info->rate > 200000) return false;
        channels_ = info->channels;
        rate_ = static_cast<int>(info->rate);
        return true;
    }

    int Channels() const override { return channels_; }
    int Rate() const override { return rate_; }

    // Appends one ov_read chunk of signed 16-bit little-endian interleaved samples and answers the
    // frames added, 0 at the end or -1 on error. For example, n = 4096 bytes in stereo gives 2048
    // samples and 1024 frames. At most 64 holes in a row are skipped before giving up.
    long DecodeBlock(std::vector<int16_t>& out) override {
        char bytes[8192];
        for (int tries = 0; tries < 64; ++tries) {
            int section = 0;
            const long n = ov_read(&file_, bytes, sizeof bytes, 0, 2, 1, &section);
            if (n == OV_HOLE) continue;  // a gap in the pages: decoding goes on after it
            if (n < 0) return -1;
            if (n == 0) return 0;
            // A chained stream that changes its layout cannot go on in the same buffer.
            const vorbis_info* info = ov_info(&file_, section);
            if (!info || info->channels != channels_ || info->rate != rate_) return -1;
            const size_t samples = static_cast<size_t>(n) / 2;
            const size_t old = out.size();
            out.resize(old + samples);
            std::memcpy(out.data() + old, bytes, samples * 2);
            return static_cast<long>(samples / static_cast<size_t>(channels_));
        }
        return -1;
    }

    // Seeks back to the first byte of the stream and answers whether that worked.
    bool Rewind() override { return ov_raw_seek(&file_, 0) == 0; }
    int64_t TotalFrames() override {
        const ogg_int64_t total = ov_pcm_total(&file_, -1);
        return total < 0 ? -1 : static_cast<int64_t>(total);
    }

private:
    OggVorbis_File file_{};
    bool open_ = false;
    int channels_ = 0;
    int rate_ = 0;
};

class Vorbis final : public AudioCodec {
public:
    // Rejects format tags 1 and 0x11 and needs the Ogg capture pattern "OggS" at the start of the
    // data chunk.
    bool Accepts(const WaveFormat& format, const uint8_t* head, size_t headBytes) const override {
        return format.formatTag != 1 && format.formatTag != 0x11 && headBytes >= 4 && std::memcmp(head, "OggS", 4) == 0;
    }
    std::unique_ptr<AudioDecodeStream> Open(const WaveFormat&, CodecSource& source) override {
        auto stream = std::make_unique<VorbisStream>();
        if (!stream->Open(source)) return nullptr;
        return stream;
    }
};

}  // namespace

// A function-local static: one instance, made on first call and shared by every caller.
AudioCodec& VorbisCodec() {
    static Vorbis codec;
    return codec;
}

}  // namespace plat
