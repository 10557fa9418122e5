/*
 * Parses a RIFF WAVE file from a source stream, then serves reads and seeks inside its data chunk
 * only. Parse checks the RIFF and WAVE tags, and Walk goes through the chunks up to the RIFF size
 * or the file's end. On the way it records the format bytes, the data chunk's offset and size, the
 * fact count, and the cue points and label texts of an adtl list. Labels are joined to cue
 * positions by id once the walk is done. Read and Seek keep a position relative to the data, and
 * the source is moved to dataOffset_ plus that position before each access.
 */
#include "engine/sound/wav_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/diagnostics.h"

namespace {

// Little-endian 32-bit read; the top byte is widened to uint32_t before its shift, so that shift
// is done in unsigned arithmetic.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

bool Is(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// A "fmt " chunk longer than this keeps only its start: no format reads further.
constexpr uint32_t kMaxFormatBytes = 4096;
// Texts of labels are read up to this length.
constexpr uint32_t kMaxLabelBytes = 4096;

}  // namespace

void GearWavStream::Close() {
    source_.Release();
    fmt_.clear();
    labels_.clear();
    fileSize_ = 0;
    position_ = dataOffset_ = dataSize_ = 0;
    hasData_ = hasFact_ = false;
    factSamples_ = 0;
}

// The sum is taken in 64 bits, so it cannot wrap; success needs the source to return every byte
// asked for.
bool GearWavStream::ReadAt(uint64_t offset, void* buffer, uint32_t length) {
    if (offset + length > fileSize_) return false;
    source_->Seek(static_cast<uint32_t>(offset));
    return source_->Read(buffer, length) == length;
}

bool GearWavStream::Parse(IGStream* source) {
    // Closing first means no format, data or labels from an earlier file survive a parse that
    // fails.
    Close();
    if (!source) return false;
    source_ = ref_ptr<IGStream>(source);
    fileSize_ = source->GetSize();
    uint8_t head[12];
    if (!ReadAt(0, head, 12) || !Is(head, "RIFF") || !Is(head + 8, "WAVE")) return false;
    // The RIFF size plus its 8-byte header, capped at the file: a RIFF size of 1000 in a 600-byte
    // file gives an end of 600.
    const uint64_t end = std::min<uint64_t>(uint64_t{U32(head + 4)} + 8, fileSize_);

    std::vector<CuePoint> cues;
    std::map<uint32_t, std::string> names;
    Walk(12, end, false, cues, names);

    const WAVEFORMATEX* format = Format();
    if (format && format->wFormatTag == WAVE_FORMAT_IMA_ADPCM && !hasFact_)
        g_gearErrorMessage.Show("%s", GearSjis("異常なIMA ADPCMです").c_str());
    // Cues with no matching label are dropped, and a later cue with the same label text overwrites
    // an earlier one.
    for (const CuePoint& cue : cues)
        if (auto it = names.find(cue.id); it != names.end()) labels_[it->second] = cue.position;
    Seek(0);
    // Only the format decides success, so a file with no data chunk still parses, with a data size
    // of 0.
    return format != nullptr;
}

void GearWavStream::Walk(uint64_t offset, uint64_t end, bool insideList, std::vector<CuePoint>& cues,
                         std::map<uint32_t, std::string>& names) {
    // Each chunk needs its whole 8-byte header before end; a shorter tail is ignored.
    while (offset + 8 <= end) {
        uint8_t header[8];
        if (!ReadAt(offset, header, 8)) return;
        const uint64_t start = offset + 8;
        uint64_t size = U32(header + 4);
        if (start + size > end) {
            // A data chunk cut short plays what is there; any other claim past the end
            // of the file (or of its list) ends the walk.
            if (insideList || !Is(header, "data")) return;
            // For example, a data chunk whose body starts at 44 and claims 10000 bytes, with an
            // end of 5044, keeps 5000.
            size = end - start;
        }
        // size comes from a 32-bit field or is cut down below it, so n holds it exactly.
        const uint32_t n = static_cast<uint32_t>(size);
        if (insideList) {
            if (Is(header, "labl") && n >= 4) {
                // The text after the 4-byte cue id is capped at kMaxLabelBytes and then cut at its
                // first zero byte by strnlen.
                std::vector<char> text(std::min(n - 4, kMaxLabelBytes));
                uint8_t id[4];
                // A label of no bytes names its cue with an empty text.
                if (ReadAt(start, id, 4) &&
                    (text.empty() || ReadAt(start + 4, text.data(), static_cast<uint32_t>(text.size()))))
                    names[U32(id)] = text.empty() ? std::string() : std::string(text.data(), strnlen(text.data(), text.size()));
            }
        } else if (Is(header, "fmt ")) {
            // Below 14 bytes there is no usable format: the file is refused.
            if (n >= 14) {
                // At least 18 zero-filled bytes, so a 16-byte PCM chunk can still be read through
                // WAVEFORMATEX, with cbSize reading as 0.
                std::vector<uint8_t> bytes(std::max<uint32_t>(std::min(n, kMaxFormatBytes), 18), 0);
                // If the read fails, any earlier format is kept; a later "fmt " chunk that does
                // read replaces it.
                if (ReadAt(start, bytes.data(), std::min(n, kMaxFormatBytes))) fmt_ = std::move(bytes);
            }
        } else if (Is(header, "data")) {
            // A later data chunk replaces the offset and size of an earlier one.
            dataOffset_ = static_cast<uint32_t>(start);
            dataSize_ = n;
            hasData_ = true;
        } else if (Is(header, "fact")) {
            uint8_t count[4];
            // A fact chunk counts only after a format has been read, and only when it is exactly 4
            // bytes long.
            if (!fmt_.empty() && n == 4 && ReadAt(start, count, 4)) {
                hasFact_ = true;
                factSamples_ = U32(count);
            }
        } else if (Is(header, "cue ")) {
            uint8_t count[4];
            // The count must agree with the chunk's size.
            if (n >= 4 && ReadAt(start, count, 4) && uint64_t{U32(count)} * 24 <= n - 4) {
                std::vector<uint8_t> points(size_t{U32(count)} * 24);
                if (ReadAt(start + 4, points.data(), static_cast<uint32_t>(points.size())))
                    for (size_t i = 0; i < points.size(); i += 24)
                        cues.push_back({U32(&points[i]), U32(&points[i + 4])});
            }
        } else if (Is(header, "LIST")) {
            uint8_t type[4];
            // Only an adtl list is entered, and its end is the list's own end; inside it only labl
            // chunks are used.
            if (n >= 4 && ReadAt(start, type, 4) && Is(type, "adtl")) Walk(start + 4, start + size, true, cues, names);
        }
        // Chunks are padded to an even length: a 7-byte chunk whose body starts at 100 puts the
        // next header at 108.
        offset = start + size + (size & 1);
    }
}

bool GearWavStream::FindLabel(const std::string& label, uint32_t& position) const {
    auto it = labels_.find(label);
    if (it == labels_.end()) return false;
    position = it->second;
    return true;
}

uint32_t GearWavStream::Read(void* buffer, uint32_t length) {
    if (!source_.Peek()) return 0;
    // Capped at what is left of the data: with 100 data bytes and the position at 90, a 50-byte
    // request reads 10.
    const uint32_t n = std::min(length, dataSize_ - position_);
    if (n == 0) return 0;
    // Seeking before every read makes the source read at dataOffset_ + position_, wherever it was
    // left.
    source_->Seek(dataOffset_ + position_);
    const uint32_t got = source_->Read(buffer, n);
    // The position moves by the bytes actually read, so a short read leaves it at the data really
    // consumed.
    position_ += got;
    return got;
}

int32_t GearWavStream::Seek(uint32_t position) {
    // The clamp keeps position_ at or below dataSize_, so the subtraction in Read never wraps; the
    // result is 0 even when clamped.
    position_ = std::min(position, dataSize_);
    if (source_.Peek()) source_->Seek(dataOffset_ + position_);
    return 0;
}
