/*
 * Decodes a WAVE stream into PCM bytes for the sound classes. Open parses the stream into a
 * GearWavStream; PCM data is then copied straight from the data chunk by ReadPcm. Any other format
 * gets a codec: IMA ADPCM through the engine's decoder, anything else through the platform
 * registry. The codec reads the data chunk through Source, and Produce decodes its blocks into a
 * ring buffer that ReadConverted drains. Looping, seeking and the end of the data meet in the
 * shared flags ended_, failed_ and drop_. Every Open starts from Close, so a decoder can be
 * reopened.
 */
#include "engine/sound/pcm_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/archive/stream_mng.h"
#include "engine/sound/ima_adpcm.h"

namespace {

// Output bytes a codec other than IMA ADPCM hands over per block at most (and then some).
constexpr uint32_t kCodecBlockBytes = 16384;

}  // namespace

// ---- the data chunk for the codecs ----

size_t GearPcmDecoder::Source::Read(void* buffer, size_t bytes) {
    // Reads go to the owner's current WAV stream, so a Source outlives any number of Opens; with
    // none open it reads nothing. The count is clamped to 32 bits because the WAV stream counts in
    // uint32_t.
    if (!owner_.wav_.Peek()) return 0;
    return owner_.wav_->Read(buffer, static_cast<uint32_t>(std::min<size_t>(bytes, UINT32_MAX)));
}

bool GearPcmDecoder::Source::Seek(uint64_t position) {
    // A position equal to the size (the end) is accepted; only one past it is refused.
    if (!owner_.wav_.Peek() || position > owner_.wav_->GetSize()) return false;
    owner_.wav_->Seek(static_cast<uint32_t>(position));
    return true;
}

uint64_t GearPcmDecoder::Source::Tell() { return owner_.wav_.Peek() ? owner_.wav_->Tell() : 0; }

uint64_t GearPcmDecoder::Source::Size() { return owner_.wav_.Peek() ? owner_.wav_->GetSize() : 0; }

// ---- the decoder ----

GearPcmDecoder::GearPcmDecoder() = default;

// Close drops the codec before the WAV stream it reads through.
GearPcmDecoder::~GearPcmDecoder() { Close(); }

HRESULT GearPcmDecoder::Open(IGStream* source) {
    Close();
    // Each Open parses into a new WAV stream; a parse failure leaves the decoder closed.
    wav_ = ref_ptr<GearWavStream>(new GearWavStream());
    if (!wav_->Parse(source)) {
        Close();
        return E_FAIL;
    }
    const std::vector<uint8_t>& fmt = wav_->FormatBytes();
    const WAVEFORMATEX& in = *wav_->Format();
    if (in.wFormatTag == WAVE_FORMAT_PCM) {
        // PCM needs no conversion: the first 18 bytes of the "fmt " chunk are the output format as
        // they stand.
        std::memcpy(&output_, fmt.data(), sizeof output_);
        pcm_ = opened_ = true;
        return S_OK;
    }

    plat::WaveFormat format;
    format.formatTag = in.wFormatTag;
    format.channels = in.nChannels;
    format.samplesPerSec = in.nSamplesPerSec;
    format.avgBytesPerSec = in.nAvgBytesPerSec;
    format.blockAlign = in.nBlockAlign;
    format.bitsPerSample = in.wBitsPerSample;
    // The extra bytes handed to the codec are cbSize, bounded by what the chunk really holds past
    // 18 bytes. For example, cbSize 32 in a 20-byte chunk gives 2.
    const size_t extra = std::min<size_t>(in.cbSize, fmt.size() - sizeof(WAVEFORMATEX));
    format.extra.assign(fmt.begin() + sizeof(WAVEFORMATEX), fmt.begin() + static_cast<ptrdiff_t>(sizeof(WAVEFORMATEX) + extra));

    uint32_t blockBytes = kCodecBlockBytes;
    if (in.wFormatTag == WAVE_FORMAT_IMA_ADPCM) {
        // ima_ is set only when the engine's decoder opened; otherwise codec_ stays null and Open
        // fails below.
        codec_ = GearOpenImaAdpcm(format, source_);
        ima_ = codec_ != nullptr;
        samplesPerBlock_ = GearImaSamplesPerBlock(in.nBlockAlign, in.nChannels);
        // One block's 16-bit output: samples per block × channels × 2 bytes. At 1017 samples in
        // stereo that is 4068 bytes.
        blockBytes = samplesPerBlock_ * in.nChannels * 2;
    } else {
        // The first 4 data bytes serve the registry as a signature. The stream is then rewound so
        // the codec starts at the head of the data.
        uint8_t head[4] = {};
        const uint32_t n = wav_->Read(head, sizeof head);
        wav_->Seek(0);
        if (plat::AudioCodec* codec = plat::FindAudioCodec(format, head, n)) codec_ = codec->Open(format, source_);
    }
    if (!codec_) {
        Close();
        return E_FAIL;
    }
    const int channels = codec_->Channels();
    const int rate = codec_->Rate();
    // The output is always 16-bit PCM at the codec's rate and channels. For example, 44100 Hz
    // stereo gives 176400 bytes a second and a 4-byte block.
    output_ = WAVEFORMATEX{WAVE_FORMAT_PCM,
                           static_cast<uint16_t>(channels),
                           static_cast<uint32_t>(rate),
                           static_cast<uint32_t>(rate * channels * 2),
                           static_cast<uint16_t>(channels * 2),
                           16,
                           0};
    // Room for two blocks of output.
    ring_ = std::make_unique<GearRingBuffer>(2 * blockBytes);
    opened_ = true;
    // 1 rather than S_OK tells the caller the data is converted.
    return 1;
}

HRESULT GearPcmDecoder::OpenFile(const char* path) {
    ref_ptr<IGStream> stream = GearOpenDataStream(path);
    if (!stream.Get()) return E_FAIL;
    return Open(stream.Get());
}

HRESULT GearPcmDecoder::Close() {
    // The codec reads through the WAV stream: it goes first.
    codec_.reset();
    if (wav_.Get()) wav_->Close();
    wav_.Release();
    ring_.reset();
    block_ = {};
    output_ = {};
    // loop_ and loopPos_ are kept, so loop settings made before an Open still hold after it.
    opened_ = pcm_ = ima_ = ended_ = failed_ = false;
    samplesPerBlock_ = drop_ = 0;
    return S_OK;
}

void GearPcmDecoder::SetLoop(bool loop) {
    loop_ = loop;
    uint32_t position = 0;
    // Before Open, or without a "loop" label, the loop point is the start.
    loopPos_ = wav_.Peek() && wav_->FindLabel("loop", position) ? position : 0;
}

void GearPcmDecoder::SetLoopPos(bool loop, int samplePosition) {
    loop_ = loop;
    // A negative position is taken as 0.
    loopPos_ = static_cast<uint32_t>(std::max(samplePosition, 0));
}

uint32_t GearPcmDecoder::TotalSamples() const {
    GearWavStream* stream = wav_.Peek();
    if (!ima_ || !stream) return 0;
    GearWavStream& wav = *stream;
    const uint32_t align = wav.Format()->nBlockAlign;
    // Partial blocks count as whole ones. For example, 10000 bytes at 2048 per block give 5
    // blocks; at 4089 samples a block that is 20445 samples, then cut to the "fact" count if there
    // is one.
    const uint64_t blocks = (uint64_t{wav.GetSize()} + align - 1) / align;
    uint64_t total = blocks * samplesPerBlock_;
    if (wav.HasFact()) total = std::min<uint64_t>(total, wav.FactSamples());
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

HRESULT GearPcmDecoder::Seek(uint32_t samplePosition) {
    if (!opened_) return S_OK;
    const WAVEFORMATEX& in = *wav_->Format();
    if (pcm_) {
        if (in.nBlockAlign == 0) return S_OK;
        // The byte offset is bits × channels × samples / 8, rounded down to a whole block. For
        // 16-bit stereo, sample 1001 gives 4004 bytes.
        uint64_t position = uint64_t{in.wBitsPerSample} * in.nChannels * samplePosition / 8;
        position -= position % in.nBlockAlign;
        wav_->Seek(static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX)));
        return S_OK;
    }
    // Decoded samples from the old place must not play, and a finished sound may play again.
    ring_->Clear();
    ended_ = false;
    if (ima_) {
        // The seek lands on the head of the block holding the sample.
        const uint64_t block = samplePosition / samplesPerBlock_;
        wav_->Seek(static_cast<uint32_t>(std::min<uint64_t>(block * in.nBlockAlign, UINT32_MAX)));
        // Decoding starts at the block's head; the samples before the wanted one are left out.
        drop_ = samplePosition % samplesPerBlock_;
    } else {
        // Other codecs can only rewind: the seek goes to the start whatever the position asked.
        codec_->Rewind();
        drop_ = 0;
    }
    return S_OK;
}

int GearPcmDecoder::Read(void* buffer, int bytes) {
    if (!opened_ || !buffer || bytes <= 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    return pcm_ ? ReadPcm(out, bytes) : ReadConverted(out, bytes);
}

int GearPcmDecoder::ReadPcm(uint8_t* out, int bytes) {
    const WAVEFORMATEX& in = *wav_->Format();
    int got = 0;
    bool jumped = false;
    while (got < bytes) {
        // A partial read just goes round again for the rest.
        const uint32_t n = wav_->Read(out + got, static_cast<uint32_t>(bytes - got));
        got += static_cast<int>(n);
        if (n > 0) {
            jumped = false;
            continue;
        }
        // A jump that finds nothing to read (no data at all) ends the read.
        if (!loop_ || jumped) break;
        // The loop point becomes a byte offset by the same rule as Seek.
        uint64_t position = uint64_t{in.wBitsPerSample} * in.nChannels * loopPos_ / 8;
        if (in.nBlockAlign) position -= position % in.nBlockAlign;
        // A loop point at or past the end would find nothing after each jump: the loop
        // plays from the start instead.
        if (position >= wav_->GetSize()) position = 0;
        wav_->Seek(static_cast<uint32_t>(position));
        jumped = true;
    }
    return got;
}

void GearPcmDecoder::JumpToLoop() {
    if (ima_) {
        // A loop point at or past the known length falls back to the start.
        const uint32_t position = loopPos_ < TotalSamples() ? loopPos_ : 0;
        wav_->Seek((position / samplesPerBlock_) * wav_->Format()->nBlockAlign);
        drop_ = position % samplesPerBlock_;
    } else {
        // Codecs other than IMA ADPCM loop to the start, whatever the loop point.
        codec_->Rewind();
        drop_ = 0;
    }
}

void GearPcmDecoder::Produce() {
    const uint32_t channels = output_.nChannels;
    bool jumped = false;
    while (ring_->Count() == 0 && !failed_) {
        if (ended_) {
            // A jump that brought nothing (no samples at all) ends the sound.
            if (!loop_ || jumped) return;
            JumpToLoop();
            jumped = true;
            ended_ = false;
            continue;
        }
        block_.clear();
        const uint32_t align = wav_->Format()->nBlockAlign;
        // The first sample index of the block about to be decoded, from the block the data
        // position is in; only IMA ADPCM needs it.
        const uint64_t blockStart = ima_ ? uint64_t{wav_->Tell() / align} * samplesPerBlock_ : 0;
        // Interleaved 16-bit frames into block_: a negative count means damaged data and 0 the end
        // of the data.
        const long frames = codec_->DecodeBlock(block_);
        if (frames < 0) {
            // Damaged data: the sound runs dry.
            failed_ = true;
            return;
        }
        if (frames == 0) {
            ended_ = true;
            continue;
        }
        uint64_t valid = static_cast<uint64_t>(frames);
        if (ima_) {
            if (wav_->HasFact()) {
                // The block holding the last counted sample is the last; every sample the
                // count holds plays, none beyond it.
                const uint64_t fact = wav_->FactSamples();
                // For example, fact 10000 and a block starting at 8178 with 4089 frames: 1822
                // frames play and the sound ends there.
                valid = fact > blockStart ? std::min(valid, fact - blockStart) : 0;
                if (blockStart + static_cast<uint64_t>(frames) >= fact) ended_ = true;
            } else if (wav_->Tell() >= wav_->GetSize()) {
                ended_ = true;
            }
        }
        // drop_ applies only to the first block after a seek or a jump.
        const uint64_t skip = std::min<uint64_t>(drop_, valid);
        drop_ = 0;
        const uint64_t samples = (valid - skip) * channels;
        if (samples > 0) {
            ring_->AddData(block_.data() + skip * channels, static_cast<uint32_t>(samples * 2));
            // jumped is cleared only when samples arrive, so a loop that yields nothing ends the
            // loop at the second jump.
            jumped = false;
        }
    }
}

int GearPcmDecoder::ReadConverted(uint8_t* out, int bytes) {
    int got = 0;
    while (got < bytes) {
        if (ring_->Count() == 0) {
            Produce();
            // Nothing more comes: the sound ended without looping, the codec failed, or a jump
            // brought nothing.
            if (ring_->Count() == 0) break;
        }
        got += static_cast<int>(ring_->GetData(out + got, static_cast<uint32_t>(bytes - got)));
    }
    return got;
}

int GearPcmDecoder::GetLengthMs() {
    if (!opened_) return 0;
    // A compressed stream's byte rate in the header says nothing of its length: the
    // codec counts its frames when it can.
    if (codec_ && !ima_) {
        const int64_t frames = codec_->TotalFrames();
        const int rate = codec_->Rate();
        if (frames >= 0 && rate > 0)
            return static_cast<int>(std::min<int64_t>(frames * 1000 / rate, INT_MAX));
    }
    const uint32_t perSecond = wav_->Format()->nAvgBytesPerSec;
    if (perSecond == 0) return 0;
    // For example, 1,764,000 bytes at 176400 bytes a second give 10000 ms.
    return static_cast<int>(std::min<uint64_t>(uint64_t{wav_->GetSize()} * 1000 / perSecond, INT_MAX));
}

int GearPcmDecoder::GetBufferSize(int seconds) {
    if (!opened_ || seconds <= 0) return 0;
    // One output block per sample frame, times the rate, times the seconds.
    uint64_t bytes = uint64_t{output_.nBlockAlign} * output_.nSamplesPerSec * static_cast<uint64_t>(seconds);
    if (ima_) {
        // Whole blocks, as the converter hands them out.
        const uint64_t block = uint64_t{samplesPerBlock_} * output_.nBlockAlign;
        // Rounded down to whole output blocks, at least one. For example, 352800 bytes at 4068 per
        // block give 86 blocks, 349848 bytes.
        bytes = std::max(bytes / block, uint64_t{1}) * block;
    }
    return static_cast<int>(std::min<uint64_t>(bytes, INT_MAX));
}
