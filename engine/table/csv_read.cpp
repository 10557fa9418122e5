#include "engine/table/csv_read.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/format_string.h"
#include "engine/stream/lzss.h"
#include "engine/stream/mem_stream.h"
#include "engine/stream/seal_stream.h"
#include "engine/archive/i_stream_mng.h"
#include "platform/c_locale.h"
#include "platform/text_encoding.h"

namespace {

constexpr uint8_t kQuote = 0x22;
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

// atol as a 32-bit long: out-of-range values stop at the limits.
int32_t ToInt(const char* text) {
    long long v = plat::ParseIntegerC(text);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

float ToFloat(const char* text) { return static_cast<float>(plat::ParseDoubleC(text)); }

int32_t Truncate(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Whether the byte at p and the next one are one character. A lead byte before a byte
// that cannot follow one (a comma, a line end, a quote, the end) is a character cut in
// two, which stands alone: taking its neighbour would join two cells or two rows.
bool IsPair(const uint8_t* p) {
    const uint8_t next = p[1];
    return plat::IsSjisLeadByte(*p) && next >= 0x40 && next <= 0xFC && next != 0x7F;
}

size_t CharLength(const uint8_t* p) { return IsPair(p) ? 2 : 1; }

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A CR LF outside quotes, read by characters as the cells are.
bool HasCrLfRows(const uint8_t* text) {
    bool quoted = false;
    for (const uint8_t* p = text; *p; p += CharLength(p)) {
        if (*p == kQuote) quoted = !quoted;
        else if (!quoted && p[0] == kCR && p[1] == kLF) return true;
    }
    return false;
}

}  // namespace

void GearCsvRead::Reset() {
    columnCount_ = rowCount_ = cellCount_ = 0;
    pool_.clear();
    rows_.clear();
    cells_.clear();
}

bool GearCsvRead::Open(const char* path) {
    ref_ptr<IGStream> stream = GearOpenStream(path);
    return stream.Get() && Load(stream.Get());
}

bool GearCsvRead::OpenData(const char* name) {
    ref_ptr<IGStream> stream = GearOpenDataStream(name);
    return stream.Get() && Load(stream.Get());
}

// Only what can count is read: text up to its first 0 byte (where it ends), the packed
// form as far as its body can be coded to. A huge or sparse file was read whole.
bool GearCsvRead::Load(IGStream* in, LineEnds ends) {
    Reset();
    if (!in) return false;
    const uint32_t size = in->GetSize();
    const uint32_t at = in->Tell();
    const uint32_t want = size > at ? size - at : 0;
    std::vector<uint8_t> buffer;
    // Up to `most` bytes more, as far as the stream goes; false when it gives fewer.
    const auto readMore = [&](uint64_t most) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(most, want - buffer.size()));
        const size_t old = buffer.size();
        buffer.resize(old + n);
        return in->Read(buffer.data() + old, n) == n;
    };
    if (!readMore(kBinaryHeaderSize)) return false;
    const bool packed = buffer.size() == kBinaryHeaderSize && std::memcmp(buffer.data(), kBinaryMagic, 4) == 0;
    if (packed) {
        // All literals, a flag byte for every eight, is the longest a body codes to.
        if (!readMore(uint64_t{GetU32(buffer.data() + 4)} / 8 * 9 + 9)) return false;
        if (LoadBinary(buffer.data(), static_cast<uint32_t>(buffer.size()))) return true;
        Reset();
    } else {
        constexpr uint32_t kChunk = 64 * 1024;
        size_t scanned = 0;
        while (buffer.size() < want && std::find(buffer.begin() + scanned, buffer.end(), 0) == buffer.end()) {
            scanned = buffer.size();
            if (!readMore(kChunk)) return false;
        }
    }
    buffer.push_back(0);
    const char* text = reinterpret_cast<const char*>(buffer.data());
    if (!ParseText(text, false, ends)) {
        Reset();
        return false;
    }
    ParseText(text, true, ends);
    return true;
}

bool GearCsvRead::ParseText(const char* textChars, bool fill, LineEnds ends) {
    const uint8_t* text = reinterpret_cast<const uint8_t*>(textChars);
    // A file whose rows end in CR LF may hold a lone LF in a cell, as spreadsheets write
    // one: only a file without CR LF rows ends them at LF.
    const bool lfEnds = ends == LineEnds::Any && !HasCrLfRows(text);
    uint32_t row = 0, cellCounter = 0, poolCounter = 0, rowCells = 0, largestRow = 0;
    size_t pos = 0;
    for (;;) {
        // The field: up to an unquoted ",", CR or the end of text.
        const size_t start = pos;
        bool quoted = false;
        for (;;) {
            uint8_t c = text[pos];
            if (!quoted) {
                if (c == ',' || c == kCR || c == 0 || (lfEnds && c == kLF)) break;
                if (c == kQuote) {
                    quoted = true;
                    ++pos;
                    continue;
                }
            } else {
                if (c == 0) return false;
                if (c == kQuote) {
                    if (text[pos + 1] == kQuote) {
                        pos += 2;
                    } else {
                        quoted = false;
                        ++pos;
                    }
                    continue;
                }
            }
            pos += CharLength(text + pos);
        }
        const size_t end = pos;
        const uint8_t terminator = text[end];

        // The field's own quotes.
        size_t cs = start, ce = end;
        if (cs < ce && text[cs] == kQuote) {
            if (ce - cs < 2 || text[ce - 1] != kQuote) return false;
            ++cs;
            --ce;
        }

        Cell cell{};
        if (cs < ce) {
            // Typing.
            int digits = 0, signs = 0, dots = 0, others = 0;
            for (size_t p = cs; p < ce; ++p) {
                uint8_t c = text[p];
                if (c == kQuote) {
                    if (p == cs || p == ce - 1) continue;
                    ++p;
                    c = text[p];
                }
                if (c >= '0' && c <= '9')
                    ++digits;
                else if ((c == '+' || c == '-') && p == cs)
                    ++signs;
                else if (c == '.')
                    ++dots;
                else
                    ++others;
            }
            const bool numeric = others == 0 && digits > 0 && dots <= 1 && signs <= 1;
            // A second pair of quotes.
            if (text[cs] == kQuote) {
                if (ce - cs < 2 || text[ce - 1] != kQuote) return false;
                ++cs;
                --ce;
            }
            if (numeric) {
                std::string number(reinterpret_cast<const char*>(text + cs), ce - cs);
                if (dots == 1) {
                    cell.type = kFloat;
                    cell.value = FloatBits(ToFloat(number.c_str()));
                } else {
                    cell.type = kInt;
                    cell.value = static_cast<uint32_t>(ToInt(number.c_str()));
                }
            } else {
                cell.type = kString;
                cell.value = poolCounter;
                for (size_t p = cs; p < ce;) {
                    uint8_t c = text[p];
                    size_t n = 1;
                    if (c == kQuote) {
                        if (p + 1 >= ce || text[p + 1] != kQuote) return false;
                        n = 2;
                    } else if (p + 1 < ce && IsPair(text + p)) {
                        if (fill) pool_[poolCounter++] = static_cast<char>(c);
                        else ++poolCounter;
                        c = text[p + 1];
                        n = 2;
                    }
                    if (fill) pool_[poolCounter] = static_cast<char>(c);
                    ++poolCounter;
                    p += n;
                }
                if (fill) pool_[poolCounter] = 0;
                ++poolCounter;
            }
        }
        if (fill) {
            cells_[cellCounter] = cell;
            ++rows_[row].count;
        }
        ++cellCounter;
        ++rowCells;

        if (terminator == ',') {
            ++pos;
        } else {
            largestRow = std::max(largestRow, rowCells);
            rowCells = 0;
            ++row;
            if (fill) rows_[row] = RowEntry{0, cellCounter};
            if (terminator == 0) break;
            ++pos;
        }
        // Where a lone LF ends rows, only the LF of a CR LF is passed over.
        if (text[pos] == kLF && (!lfEnds || terminator == kCR)) ++pos;
    }
    if (!fill) {
        Reset();
        pool_.assign(size_t{poolCounter} + largestRow, 0);
        rows_.assign(size_t{row} + 1, RowEntry{0, 0});
        cells_.assign(cellCounter, Cell{});
    }
    cellCount_ = static_cast<int32_t>(cellCounter);
    columnCount_ = static_cast<int32_t>(largestRow);
    rowCount_ = static_cast<int32_t>(row);
    return true;
}

bool GearCsvRead::LoadBinary(const uint8_t* data, uint32_t size) {
    if (size < kBinaryHeaderSize || std::memcmp(data, kBinaryMagic, 4) != 0) return false;
    const uint32_t bodySize = GetU32(data + 4);
    const uint32_t entries = GetU32(data + 8);
    const uint32_t columns = GetU32(data + 12);
    const uint32_t cellCount = GetU32(data + 16);
    const uint32_t poolSize = GetU32(data + 20);
    if (columns > INT32_MAX || cellCount > INT32_MAX || entries > INT32_MAX) return false;

    // The table sizes must fit the body, and the body what the coded bytes can hold.
    const uint64_t tableBytes = (uint64_t{entries} + cellCount) * 8;
    if (tableBytes > bodySize) return false;
    const uint32_t coded = size - kBinaryHeaderSize;
    if (bodySize > (uint64_t{coded} / 17 + 1) * 144) return false;

    std::vector<uint8_t> body(bodySize);
    if (bodySize > 0) {
        // The coded body may be longer than the plain one (a sealed pool hardly packs):
        // the decoder gets everything after the header.
        GearLZSS lzss;
        uint8_t* out = body.data();
        if (lzss.DecodeToSize(data + kBinaryHeaderSize, coded, &out, bodySize, nullptr, false) != 0) return false;
    }

    std::vector<RowEntry> rows(entries);
    std::vector<Cell> cells(cellCount);
    size_t at = 0;
    for (RowEntry& r : rows) {
        r.count = GetU32(body.data() + at);
        r.first = GetU32(body.data() + at + 4);
        at += 8;
    }
    for (Cell& c : cells) {
        c = Cell{};
        c.type = body[at];
        c.value = GetU32(body.data() + at + 4);
        at += 8;
    }

    std::vector<char> pool;
    if (poolSize > 0 || at < bodySize) {
        ref_ptr<GearMemStream> rest(new GearMemStream(body.data() + at, static_cast<uint32_t>(bodySize - at)));
        ref_ptr<GearSealStream> sealed(new GearSealStream);
        if (!sealed->Load(rest.Get()) || poolSize > sealed->GetSize()) return false;
        pool.resize(poolSize);
        if (sealed->Read(pool.data(), poolSize) != poolSize) return false;
    }

    // Rows must name cells that exist; string cells, texts that end inside the pool.
    for (const RowEntry& r : rows)
        if (uint64_t{r.first} + r.count > cellCount) return false;
    for (const Cell& c : cells) {
        if (c.type > kString) return false;
        if (c.type == kString) {
            if (c.value >= poolSize) return false;
            if (!std::memchr(pool.data() + c.value, 0, poolSize - c.value)) return false;
        }
    }

    // The closing entry that a text parse leaves is not a row: without this, every save
    // and load would add an empty row.
    uint32_t rowCount = entries;
    if (rowCount > 0 && rows.back().count == 0 && rows.back().first == cellCount) --rowCount;

    columnCount_ = static_cast<int32_t>(columns);
    rowCount_ = static_cast<int32_t>(rowCount);
    cellCount_ = static_cast<int32_t>(cellCount);
    rows_ = std::move(rows);
    cells_ = std::move(cells);
    pool_ = std::move(pool);
    return true;
}

bool GearCsvRead::SaveBinary(IGStream* out) {
    if (!out) return false;
    ref_ptr<GearMemStream> body(new GearMemStream);
    for (const RowEntry& r : rows_) {
        uint8_t bytes[8];
        PutU32(bytes, r.count);
        PutU32(bytes + 4, r.first);
        body->Write(bytes, 8);
    }
    for (const Cell& c : cells_) {
        uint8_t bytes[8] = {c.type, 0, 0, 0};
        PutU32(bytes + 4, c.value);
        body->Write(bytes, 8);
    }
    ref_ptr<GearSealStream> sealed(new GearSealStream);
    sealed->Write(pool_.data(), static_cast<uint32_t>(pool_.size()));
    sealed->Save(body.Get());

    const uint32_t bodySize = body->GetSize();
    std::vector<uint8_t> plain(bodySize);
    body->Seek(0);
    body->Read(plain.data(), bodySize);
    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    if (bodySize > 0 && lzss.EncodeTo(plain.data(), bodySize, &packed, &packedSize, true) != 0) return false;
    std::unique_ptr<uint8_t[]> owned(packed);

    uint8_t header[kBinaryHeaderSize];
    std::memcpy(header, kBinaryMagic, 4);
    PutU32(header + 4, bodySize);
    PutU32(header + 8, static_cast<uint32_t>(rows_.size()));
    PutU32(header + 12, static_cast<uint32_t>(columnCount_));
    PutU32(header + 16, static_cast<uint32_t>(cells_.size()));
    PutU32(header + 20, static_cast<uint32_t>(pool_.size()));
    bool ok = out->Write(header, kBinaryHeaderSize) == kBinaryHeaderSize;
    if (packedSize > 0) ok = out->Write(packed, packedSize) == packedSize && ok;
    return ok;
}

const GearCsvRead::Cell* GearCsvRead::CellAt(int col, int row) const {
    if (row < 0 || row >= rowCount_ || col < 0) return nullptr;
    const RowEntry& r = rows_[static_cast<size_t>(row)];
    if (static_cast<uint32_t>(col) >= r.count) return nullptr;
    return &cells_[size_t{r.first} + static_cast<uint32_t>(col)];
}

int GearCsvRead::GetColumnCount(int row) const {
    if (row < 0 || row >= rowCount_) return 0;
    return static_cast<int>(rows_[static_cast<size_t>(row)].count);
}

int GearCsvRead::GetType(int col, int row) const {
    const Cell* c = CellAt(col, row);
    return c ? c->type : 0;
}

int32_t GearCsvRead::GetInt(int col, int row) const {
    const Cell* c = CellAt(col, row);
    if (!c) return 0;
    switch (c->type) {
        case kInt: return static_cast<int32_t>(c->value);
        case kFloat: return Truncate(BitsFloat(c->value));
        case kString: return ToInt(&pool_[c->value]);
        default: return 0;
    }
}

float GearCsvRead::GetFloat(int col, int row) const {
    const Cell* c = CellAt(col, row);
    if (!c) return 0.0f;
    switch (c->type) {
        case kInt: return static_cast<float>(static_cast<int32_t>(c->value));
        case kFloat: return BitsFloat(c->value);
        case kString: return ToFloat(&pool_[c->value]);
        default: return 0.0f;
    }
}

std::string GearCsvRead::GetString(int col, int row) const {
    const Cell* c = CellAt(col, row);
    if (!c) return "";
    switch (c->type) {
        case kInt: return GearFormatString("%d", static_cast<int32_t>(c->value));
        case kFloat: return GearFormatString("%f", static_cast<double>(BitsFloat(c->value)));
        case kString: return &pool_[c->value];
        default: return "";
    }
}
