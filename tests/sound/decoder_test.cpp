/*
 * Tests the engine's PCM decoder against WAVE files built in memory: plain PCM, IMA ADPCM checked
 * sample by sample against a reference decoder written here, Ogg Vorbis carried in a WAVE data
 * chunk, and the ring buffer. Files come from the wave-writer helpers (Riff, Chunk, FmtBody,
 * CueBody, LabelListBody), are wrapped in a memory stream, and are opened by Opened, which also
 * reads the output back in odd-sized pieces. Loop tests place a cue and a label list naming it
 * "loop", or call SetLoop and SetLoopPos, then read past the end to see where playback resumes.
 * Damaged-file tests expect E_FAIL, a null format and reads of zero.
 */
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/base/diagnostics.h"
#include "engine/sound/pcm_decoder.h"
#include "engine/sound/ring_buffer.h"
#include "engine/stream/mem_stream.h"
#include "platform/message_box.h"
#include "tools/art_tool/vorbis_encode.h"
#include "wave_writer.h"

namespace {

using namespace wavetest;

// A decoder over a file held in the test.
struct Opened {
    // Members are destroyed in reverse order of declaration, so the decoder and the stream go
    // before file, the byte vector the stream was built over; file must also not be resized while
    // they live.
    explicit Opened(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
        stream = ref_ptr<IGStream>(new GearMemStream(file.data(), static_cast<uint32_t>(file.size())));
        decoder = ref_ptr<GearPcmDecoder>(new GearPcmDecoder());
        // The HRESULT is kept rather than asserted, so each test checks its own value: PCM cases
        // expect S_OK, IMA and Vorbis cases 1, and damaged files E_FAIL.
        result = decoder->Open(stream.Get());
    }
    // Reads until Read returns zero or less, or until max bytes are gathered. With looping on,
    // Read keeps returning data, so max is then the only stop.
    std::vector<uint8_t> ReadAll(int max = 1 << 24) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> piece(777);  // an odd size: pieces never line up with blocks
        while (static_cast<int>(out.size()) < max) {
            // The last request is cut to what is left, so out never grows past max.
            const int n = decoder->Read(piece.data(), std::min<int>(777, max - static_cast<int>(out.size())));
            if (n <= 0) break;
            out.insert(out.end(), piece.begin(), piece.begin() + n);
        }
        return out;
    }
    // Bytes are reinterpreted as native 16-bit samples; an odd trailing byte is dropped by the
    // division.
    std::vector<int16_t> ReadSamples(int bytes) {
        std::vector<uint8_t> b = ReadAll(bytes);
        std::vector<int16_t> s(b.size() / 2);
        std::memcpy(s.data(), b.data(), s.size() * 2);
        return s;
    }
    std::vector<uint8_t> file;
    ref_ptr<IGStream> stream;
    ref_ptr<GearPcmDecoder> decoder;
    HRESULT result;
};

// Every value differs from its neighbours, so a sample's value shows its position. For example, n
// = 2000 gives -20000 up to -18001.
std::vector<int16_t> Ramp(size_t n, int scale = 1) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(static_cast<int>(i) * scale - 20000);
    return v;
}

TEST(WaveDecoder, PcmFilesReadBackAsTheyAreWritten) {
    struct Case {
        uint16_t channels, bits;
    } cases[] = {{1, 8}, {2, 8}, {1, 16}, {2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        // 1001 frames, so the size is never a round block count; for example, 2 channels at 16
        // bits gives 4004 bytes.
        std::vector<uint8_t> data(1001 * c.channels * c.bits / 8);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
        Opened w(PcmWave(c.channels, 22050, c.bits, data));
        ASSERT_EQ(w.result, S_OK);
        const WAVEFORMATEX* f = w.decoder->GetFormat();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->wFormatTag, 1);
        EXPECT_EQ(f->nChannels, c.channels);
        EXPECT_EQ(f->wBitsPerSample, c.bits);
        EXPECT_EQ(f->nSamplesPerSec, 22050u);
        EXPECT_EQ(w.ReadAll(), data);
        // With looping off, a read after the end must return 0 rather than wrapping.
        EXPECT_EQ(w.decoder->Read(data.data(), 10), 0) << "nothing after the end of a sound that does not loop";
    }
}

TEST(WaveDecoder, LengthOfOneSecondIsOneThousandMs) {
    // 44100 × 4 bytes is 44100 stereo 16-bit frames, which is one second.
    Opened w(PcmWave(2, 44100, 16, std::vector<uint8_t>(44100 * 4)));
    EXPECT_EQ(w.decoder->GetLengthMs(), 1000);
    // The expected value is 352800, twice the one-second byte count for an argument of 2.
    EXPECT_EQ(w.decoder->GetBufferSize(2), 44100 * 4 * 2);
}

TEST(WaveDecoder, LoopRestartsAtTheLoopCueOrTheStart) {
    const std::vector<int16_t> frames = Ramp(2000);  // 1000 stereo frames
    const std::vector<uint8_t> data = Bytes16(frames);
    // Cue at frame 600: after the end, frame 600 follows (byte 600 × 4 of the data).
    {
        Opened w(PcmWave(2, 44100, 16, data, 600));
        w.decoder->SetLoop(true);
        // 6000 bytes is 3000 samples: the whole 2000, then frames 600 to 999 (samples 1200 to
        // 1999, 800 samples), then 100 frames from the cue again.
        std::vector<int16_t> s = w.ReadSamples(1000 * 4 + 400 * 4 + 100 * 4);
        ASSERT_EQ(s.size(), 3000u);
        EXPECT_TRUE(std::equal(s.begin(), s.begin() + 2000, frames.begin()));
        EXPECT_TRUE(std::equal(s.begin() + 2000, s.begin() + 2800, frames.begin() + 1200)) << "the loop cue";
        EXPECT_TRUE(std::equal(s.begin() + 2800, s.end(), frames.begin() + 1200)) << "and again";
    }
    // Without a cue, from the start; an explicit loop point overrides the cue.
    {
        Opened w(PcmWave(2, 44100, 16, data));
        w.decoder->SetLoop(true);
        // 1100 frames are 1000 to the end, then 100 from frame 0.
        std::vector<int16_t> s = w.ReadSamples(1100 * 4);
        EXPECT_TRUE(std::equal(s.begin() + 2000, s.end(), frames.begin()));
    }
    {
        Opened w(PcmWave(2, 44100, 16, data, 600));
        // Frame 10 is interleaved sample 20, and the cue at 600 is ignored.
        w.decoder->SetLoopPos(true, 10);
        std::vector<int16_t> s = w.ReadSamples(1100 * 4);
        EXPECT_TRUE(std::equal(s.begin() + 2000, s.end(), frames.begin() + 20));
    }
}

TEST(WaveDecoder, LoopPointAtOrPastTheEndPlaysFromTheStart) {
    const std::vector<int16_t> frames = Ramp(100);
    for (long at : {100L, 5000L}) {
        Opened w(PcmWave(1, 8000, 16, Bytes16(frames), at));
        w.decoder->SetLoop(true);
        // 250 mono samples: 0 to 99, then 100 to 199 from the start, then 200 to 249 from the
        // start again, so s[249] is frames[49].
        std::vector<int16_t> s = w.ReadSamples(250 * 2);
        ASSERT_EQ(s.size(), 250u) << "a loop point at " << at << " must not end or stall the sound";
        EXPECT_EQ(s[100], frames[0]);
        EXPECT_EQ(s[249], frames[49]);
    }
}

TEST(WaveDecoder, ChunksInAnyOrderWithPadBytes) {
    const std::vector<uint8_t> data = Bytes16(Ramp(300));
    // Label list before the cue, an odd-sized chunk before the data: its pad byte is skipped.
    auto file = Riff({Chunk("LIST", LabelListBody({{5, "loop"}})), Chunk("fmt ", FmtBody(1, 1, 8000, 16, 2)),
                      Chunk("junk", {1, 2, 3}), Chunk("cue ", CueBody({{5, 250}})), Chunk("data", data)});
    Opened w(file);
    ASSERT_EQ(w.result, S_OK);
    w.decoder->SetLoop(true);
    // 600 data bytes plus 4, so the first bytes after the loop are checked: mono 16-bit sample 250
    // starts at byte 500.
    std::vector<uint8_t> out = w.ReadAll(static_cast<int>(data.size()) + 4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(out[data.size()], data[500]);
}

TEST(WaveDecoder, SeekGoesToTheSampleInBlockAlignedBytes) {
    const std::vector<int16_t> frames = Ramp(2000);
    Opened w(PcmWave(2, 44100, 16, Bytes16(frames)));
    // Seek takes frames: stereo 16-bit frame 900 is byte 3600, which is interleaved sample 1800.
    w.decoder->Seek(900);
    std::vector<int16_t> s = w.ReadSamples(400);
    ASSERT_EQ(s.size(), 200u);
    EXPECT_EQ(s[0], frames[1800]);
}

TEST(WaveDecoder, DamagedFilesAreRefused) {
    // Collects any message boxes raised while the refused files are opened.
    plat::ScopedRecordingSink boxes;
    const std::vector<uint8_t> data = Bytes16(Ramp(64));
    auto good = PcmWave(1, 8000, 16, data);
    auto notWave = good;
    // Bytes 8 to 11 are the RIFF form type.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    // The fmt body is 13 bytes, one short of the 14 the case names.
    auto shortFmt = Riff({Chunk("fmt ", {1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2}), Chunk("data", data)});
    // A format chunk claiming more than the file holds.
    auto longFmt = good;
    // Bytes 16 to 18 lie in the size field of the chunk at byte 12, the format chunk the test's
    // comment names, making it claim far more than the file holds.
    longFmt[16] = 0xFF, longFmt[17] = 0xFF, longFmt[18] = 0xFF;
    auto unknownTag = Riff({Chunk("fmt ", FmtBody(0x55, 1, 8000, 16, 2)), Chunk("data", data)});
    // IMA ADPCM whose stated samples per block disagree with its block size.
    auto badIma = Riff({Chunk("fmt ", FmtBody(0x11, 1, 8000, 4, 256, {0x10, 0x00})), Chunk("fact", {0, 1, 0, 0}),
                        Chunk("data", std::vector<uint8_t>(256))});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {{"empty", {}},
                 {"not WAVE", notWave},
                 {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
                 {"no fmt", Riff({Chunk("data", data)})},
                 {"fmt below 14 bytes", shortFmt},
                 {"fmt past the end", longFmt},
                 {"no codec", unknownTag},
                 {"bad IMA layout", badIma}};
    for (const Case& c : cases) {
        Opened w(c.file);
        EXPECT_EQ(w.result, E_FAIL) << c.what;
        EXPECT_EQ(w.decoder->GetFormat(), nullptr) << c.what;
        char buffer[16];
        // A decoder whose Open failed must still answer Read, with zero bytes.
        EXPECT_EQ(w.decoder->Read(buffer, 16), 0) << c.what;
    }
}

TEST(WaveDecoder, CutDataPlaysWhatIsThereAndBadCueCountsAreIgnored) {
    const std::vector<uint8_t> data = Bytes16(Ramp(100));
    // A cue chunk whose count claims more points than it holds.
    std::vector<uint8_t> cue = CueBody({{1, 40}});
    // The first two bytes of the cue body, its point count, are raised to 0xFFFF while only one
    // point follows.
    cue[0] = 0xFF, cue[1] = 0xFF;
    auto file = Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 16, 2)), Chunk("cue ", cue),
                      Chunk("LIST", LabelListBody({{1, "loop"}})), Chunk("data", data)});
    // The data chunk is last, so this cuts its 200 bytes to 150 while its header still states 200.
    file.erase(file.end() - 50, file.end());  // the data chunk is cut short
    Opened w(file);
    ASSERT_EQ(w.result, S_OK);
    w.decoder->SetLoop(true);
    // 150 bytes play, and then the loop restarts at byte 0; a cue taken at sample 40 would have
    // given data[80].
    std::vector<uint8_t> out = w.ReadAll(150 + 10);
    ASSERT_EQ(out.size(), 160u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 150, data.begin()));
    EXPECT_EQ(out[150], data[0]) << "no loop cue was taken from the damaged cue chunk";
}

TEST(WaveDecoder, ALabelWithoutTextNamesNoLoop) {
    const std::vector<uint8_t> data = Bytes16(Ramp(100));
    std::vector<uint8_t> list;
    PutId(list, "adtl");
    // A 4-byte labl body holds the cue id only, so cue 1 at sample 40 has no name, and out[200]
    // must be data[0] rather than data[80].
    const auto label = Chunk("labl", {1, 0, 0, 0});  // the cue id and no text at all
    list.insert(list.end(), label.begin(), label.end());
    Opened w(Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 16, 2)), Chunk("cue ", CueBody({{1, 40}})),
                   Chunk("LIST", list), Chunk("data", data)}));
    ASSERT_EQ(w.result, S_OK);
    w.decoder->SetLoop(true);
    std::vector<uint8_t> out = w.ReadAll(200 + 10);
    ASSERT_EQ(out.size(), 210u);
    EXPECT_EQ(out[200], data[0]) << "an unnamed cue is not the loop point";
}

// ---- IMA ADPCM ----

// The published algorithm, sample by sample, for checking the engine's block decoder.
std::vector<int16_t> ReferenceIma(const std::vector<uint8_t>& data, int channels, int blockAlign) {
    // The 89 step sizes, indexed 0 to 88.
    static const int steps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    // Index change for each 3-bit magnitude: codes 0 to 3 lower it by one, codes 4 to 7 raise it
    // by 2, 4, 6 and 8.
    static const int moves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    // The 4-byte header of each channel holds the first sample; each remaining byte carries two
    // 4-bit codes. Mono 256 gives 252 × 2 + 1 = 505, and stereo 512 gives 504 + 1 = 505.
    const int perBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
    std::vector<int16_t> out;
    for (size_t at = 0; at < data.size(); at += static_cast<size_t>(blockAlign)) {
        std::vector<uint8_t> block(data.begin() + static_cast<ptrdiff_t>(at),
                                   data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), at + blockAlign)));
        // A short final block is zero-padded, so the reference decodes whole blocks and tests
        // compare only the prefix they need.
        block.resize(static_cast<size_t>(blockAlign), 0);
        std::vector<int> value(channels), index(channels);
        for (int c = 0; c < channels; ++c) {
            // Header bytes 0 and 1 are a signed little-endian sample, and byte 2 is the step
            // index, clamped to 88; byte 3 is not read.
            value[c] = static_cast<int16_t>(block[4 * c] | (block[4 * c + 1] << 8));
            index[c] = std::min<int>(block[4 * c + 2], 88);
        }
        const size_t base = out.size();
        out.resize(base + static_cast<size_t>(perBlock * channels));
        for (int c = 0; c < channels; ++c) out[base + c] = static_cast<int16_t>(value[c]);
        for (int s = 1; s < perBlock; ++s) {
            for (int c = 0; c < channels; ++c) {
                const int k = s - 1;
                // After the headers, data comes in groups of 4 bytes per channel, each holding 8
                // codes, low nibble first. For example, stereo k = 9, c = 1 gives 8 + 8 + 4 + 0 =
                // byte 20, low nibble.
                const size_t byte = 4 * channels + (k / 8) * 4 * channels + c * 4 + (k % 8) / 2;
                const int code = (k % 2) ? block[byte] >> 4 : block[byte] & 15;
                const int step = steps[index[c]];
                // The difference is built from shifts: step/8, plus step, step/2 and step/4 for
                // code bits 4, 2 and 1; bit 8 picks the sign.
                int diff = step >> 3;
                if (code & 4) diff += step;
                if (code & 2) diff += step >> 1;
                if (code & 1) diff += step >> 2;
                value[c] = std::clamp(code & 8 ? value[c] - diff : value[c] + diff, -32768, 32767);
                index[c] = std::clamp(index[c] + moves[code & 7], 0, 88);
                out[base + static_cast<size_t>(s * channels + c)] = static_cast<int16_t>(value[c]);
            }
        }
    }
    return out;
}

// Random (so every code occurs) IMA ADPCM data of whole blocks with sane headers.
std::vector<uint8_t> ImaData(int blocks, int channels, int blockAlign, uint32_t seed) {
    // A fixed seed keeps each case repeatable.
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(static_cast<size_t>(blocks * blockAlign));
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (int b = 0; b < blocks; ++b)
        for (int c = 0; c < channels; ++c) {
            uint8_t* h = &data[static_cast<size_t>(b * blockAlign + 4 * c)];
            // Headers get a step index in 0 to 88 and a zero reserved byte; the header sample
            // stays random.
            h[2] = static_cast<uint8_t>(rng() % 89);
            h[3] = 0;
        }
    return data;
}

// Tag 0x11 with 4 bits per sample, the samples per block in the extra field, and a byte rate
// derived from it. A fact of -1 leaves out the fact chunk, and a loopAt of -1 leaves out the cue
// and label list, which otherwise follow the data.
std::vector<uint8_t> ImaWave(int channels, int blockAlign, const std::vector<uint8_t>& data, long fact,
                             long loopAt = -1) {
    const uint32_t perBlock = static_cast<uint32_t>((blockAlign - 4 * channels) * 8 / (4 * channels) + 1);
    std::vector<uint8_t> extra;
    Put16(extra, perBlock);
    std::vector<std::vector<uint8_t>> chunks{
        Chunk("fmt ", FmtBody(0x11, static_cast<uint16_t>(channels), 22050, 4, static_cast<uint16_t>(blockAlign),
                              extra, 22050 * static_cast<uint32_t>(blockAlign) / perBlock))};
    if (fact >= 0) {
        std::vector<uint8_t> f;
        Put32(f, static_cast<uint32_t>(fact));
        chunks.push_back(Chunk("fact", f));
    }
    chunks.push_back(Chunk("data", data));
    if (loopAt >= 0) {
        chunks.push_back(Chunk("cue ", CueBody({{1, static_cast<uint32_t>(loopAt)}})));
        chunks.push_back(Chunk("LIST", LabelListBody({{1, "loop"}})));
    }
    return Riff(chunks);
}

TEST(WaveDecoderIma, DecodesSampleForSampleAndEndsAtTheFactCount) {
    struct Case {
        int channels, blockAlign, blocks;
        int lastBlockSamples;  // samples the fact count keeps of the last block (0: all)
    } cases[] = {{1, 256, 5, 0}, {1, 256, 5, 17}, {2, 512, 4, 0}, {2, 512, 4, 300}, {1, 36, 9, 1}, {2, 2048, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, block " << c.blockAlign << ", last " << c.lastBlockSamples);
        // The same count as the reference's formula: ×8/(4×channels) equals ×2/channels.
        const int perBlock = (c.blockAlign - 4 * c.channels) * 2 / c.channels + 1;
        // For example, {1, 256, 5, 17} gives 505 × 4 + 17 = 2037 samples, so the last block is cut
        // after 17.
        const long fact = static_cast<long>(perBlock) * (c.blocks - 1) + (c.lastBlockSamples ? c.lastBlockSamples : perBlock);
        const auto data = ImaData(c.blocks, c.channels, c.blockAlign, 7u + static_cast<uint32_t>(c.blockAlign));
        Opened w(ImaWave(c.channels, c.blockAlign, data, fact));
        ASSERT_EQ(w.result, 1);
        EXPECT_EQ(w.decoder->GetFormat()->wBitsPerSample, 16);
        const std::vector<int16_t> expected = ReferenceIma(data, c.channels, c.blockAlign);
        const std::vector<int16_t> got = w.ReadSamples(1 << 20);
        // Decoded output must stop at the fact count, not at the end of the last block.
        ASSERT_EQ(got.size(), static_cast<size_t>(fact * c.channels)) << "exactly the fact count";
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    }
}

TEST(WaveDecoderIma, LoopsToTheCueInsideABlockAndSeeksExactly) {
    const int blockAlign = 256, perBlock = 505;
    const auto data = ImaData(4, 1, blockAlign, 99);
    // 1615 samples end inside the fourth block. Sample 700 lies inside block 1 (samples 505 to
    // 1009), so the loop must start partway into a block.
    const long fact = perBlock * 3 + 100;
    const std::vector<int16_t> ref = ReferenceIma(data, 1, blockAlign);
    Opened w(ImaWave(1, blockAlign, data, fact, 700));
    w.decoder->SetLoop(true);
    // 3615 samples: 1615 to the end, two loops of 915 checked, and 170 more.
    std::vector<int16_t> s = w.ReadSamples(static_cast<int>(fact + 2000) * 2);
    ASSERT_EQ(s.size(), static_cast<size_t>(fact + 2000));
    EXPECT_TRUE(std::equal(s.begin(), s.begin() + fact, ref.begin()));
    // After the end: from sample 700 to the end, then from 700 again.
    const long span = fact - 700;
    EXPECT_TRUE(std::equal(s.begin() + fact, s.begin() + fact + span, ref.begin() + 700));
    EXPECT_TRUE(std::equal(s.begin() + fact + span, s.begin() + fact + 2 * span, ref.begin() + 700));

    w.decoder->SetLoop(false);
    // 1234 lies inside block 2 (1010 to 1514); the 381 samples to the fact count must follow
    // exactly.
    w.decoder->Seek(1234);
    std::vector<int16_t> after = w.ReadSamples(1 << 20);
    ASSERT_EQ(after.size(), static_cast<size_t>(fact - 1234));
    EXPECT_EQ(after.front(), ref[1234]);
}

TEST(WaveDecoderIma, WithoutFactItWarnsAndPlaysWholeBlocks) {
    plat::ScopedRecordingSink boxes;
    const auto data = ImaData(3, 1, 256, 5);
    Opened w(ImaWave(1, 256, data, -1));
    ASSERT_EQ(w.result, 1);
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(boxes.sink().shown[0].text, GearSjis("異常なIMA ADPCMです"));
    // Without a fact count, all 3 blocks of 505 samples play.
    EXPECT_EQ(w.ReadSamples(1 << 20).size(), 3u * 505u);
}

// ---- Ogg Vorbis ----

// A tone on each channel, encoded by libvorbisenc.
std::vector<uint8_t> EncodeVorbis(int channels, int rate, int frames) {
    // Each channel gets a tone of its own frequency at half scale, so the peak check below can
    // find it.
    std::vector<uint8_t> out = EncodeOggVorbis(channels, rate, 0.3f, static_cast<size_t>(frames), [](int c, size_t i) {
        return 0.5f * std::sin(static_cast<float>(i) * 0.05f * static_cast<float>(c + 1));
    });
    EXPECT_FALSE(out.empty());
    return out;
}

// What libvorbisfile itself reports for the stream.
long VorbisFrames(const std::vector<uint8_t>& ogg) {
    // ov_open takes the stream; ov_clear closes it once it succeeds.
    FILE* f = fmemopen(const_cast<uint8_t*>(ogg.data()), ogg.size(), "rb");
    OggVorbis_File vf;
    if (ov_open(f, &vf, nullptr, 0) != 0) return -1;
    const long frames = static_cast<long>(ov_pcm_total(&vf, -1));
    ov_clear(&vf);  // closes f
    return frames;
}

TEST(WaveDecoderVorbis, DecodesToTheSampleCountTheLibraryReports) {
    for (int channels : {1, 2}) {
        const std::vector<uint8_t> ogg = EncodeVorbis(channels, 22050, 11025);
        const long frames = VorbisFrames(ogg);
        ASSERT_GT(frames, 0);
        // Any tag but PCM and IMA ADPCM, with the Ogg stream as the data.
        Opened w(Riff({Chunk("fmt ", FmtBody(0x674f, static_cast<uint16_t>(channels), 22050, 16,
                                             static_cast<uint16_t>(2 * channels))),
                       Chunk("data", ogg)}));
        ASSERT_EQ(w.result, 1);
        EXPECT_EQ(w.decoder->GetFormat()->nChannels, channels);
        EXPECT_EQ(w.decoder->GetFormat()->nSamplesPerSec, 22050u);
        // The length comes from the stream, not from the header's byte rate.
        EXPECT_EQ(w.decoder->GetLengthMs(), frames * 1000 / 22050);
        const std::vector<int16_t> s = w.ReadSamples(1 << 22);
        EXPECT_EQ(static_cast<long>(s.size()), frames * channels);
        int16_t peak = 0;
        for (int16_t v : s) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
        EXPECT_GT(peak, 10000) << "the tone is there";

        // Looping starts over from the start of the stream.
        w.decoder->SetLoop(true);
        w.decoder->Seek(0);
        // frames × channels × 2 bytes is one pass, so this asks for two.
        const std::vector<int16_t> twice = w.ReadSamples(static_cast<int>(frames * channels * 2 * 2));
        ASSERT_EQ(twice.size(), s.size() * 2);
        EXPECT_TRUE(std::equal(s.begin(), s.end(), twice.begin() + static_cast<ptrdiff_t>(s.size())));
    }
}

TEST(WaveDecoderVorbis, DamagedOggDataIsRefusedOrRunsDry) {
    std::vector<uint8_t> ogg = EncodeVorbis(1, 22050, 5000);
    // 40 bytes hold only part of the first Ogg page.
    std::vector<uint8_t> headerOnly(ogg.begin(), ogg.begin() + 40);
    Opened cut(Riff({Chunk("fmt ", FmtBody(0x674f, 1, 22050, 16, 2)), Chunk("data", headerOnly)}));
    EXPECT_EQ(cut.result, E_FAIL);
    // Every 97th byte of the second half is flipped, leaving the headers intact.
    for (size_t i = ogg.size() / 2; i < ogg.size(); i += 97) ogg[i] ^= 0x5A;
    Opened damaged(Riff({Chunk("fmt ", FmtBody(0x674f, 1, 22050, 16, 2)), Chunk("data", ogg)}));
    // Refused at once, or opened and then running dry: never a read outside the data or a hang.
    ASSERT_TRUE(damaged.result == E_FAIL || damaged.result == 1);
    damaged.decoder->SetLoop(true);
    // Looping is on, so the byte cap is what ends the read if the decoder keeps returning data.
    EXPECT_LE(damaged.ReadAll(1 << 18).size(), static_cast<size_t>(1 << 18));
}

TEST(RingBuffer, WrapsAndRefusesWhenFull) {
    plat::ScopedRecordingSink boxes;
    GearRingBuffer ring(8);
    const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
    // Capacity is 8: after 6 in and 4 out, 2 bytes (5, 6) remain, so 6 more fit by wrapping, and
    // then it is full.
    EXPECT_EQ(ring.AddData(a, 6), 6u);
    uint8_t out[8] = {};
    EXPECT_EQ(ring.GetData(out, 4), 4u);
    EXPECT_EQ(ring.AddData(a, 6), 6u) << "wraps around the end";
    // A full buffer accepts nothing and reports the overflow in one message box.
    EXPECT_EQ(ring.AddData(a, 1), 0u);
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(boxes.sink().shown[0].text, "GearRingBuffer::AddData :Buffer Overflow");
    EXPECT_EQ(ring.GetData(out, 8), 8u);
    const uint8_t expected[8] = {5, 6, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
}

}  // namespace
