// A table of typed cells read from comma-separated Shift-JIS text (as a spreadsheet
// exports it) or from the packed ".bcs" form, which it can also write.
//
// Text: "," ends a cell; CR or CR LF ends a row, a lone LF does not (it stays in the
// cell) unless the table is loaded with LineEnds::Any, as scenario files and tables are,
// which a writer may save with Linux line ends: then a file without any CR LF outside
// quotes ends its rows at LF too; double quotes protect commas and line
// breaks, and two of them inside quotes stand for one. Cells whose content is a number become integers or floats (one dot),
// everything else strings. A lead byte and its trail byte are always one character.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/object.h"
#include "engine/stream/i_stream.h"

class GearCsvRead : public GearObject {
public:
    enum CellType : uint8_t { kEmpty = 0, kInt = 1, kFloat = 2, kString = 3 };

    struct RowEntry {
        uint32_t count;  // cells in the row
        uint32_t first;  // index of its first cell
    };
    struct Cell {
        uint8_t type;
        uint8_t unused[3];
        uint32_t value;  // int, float bits, or the text's offset in the pool
    };
    static_assert(sizeof(RowEntry) == 8 && sizeof(Cell) == 8);

    static constexpr char kBinaryMagic[4] = {'B', 'C', 'S', '\0'};
    static constexpr uint32_t kBinaryHeaderSize = 24;

    // What ends a row of text: CR or CR LF, or also a lone LF where the file has no CR LF.
    enum class LineEnds { Cr, Any };

    GearCsvRead() = default;

    // Reads the packed form or, failing that, the text from the stream's position to its
    // end. False (and an empty table) when the stream cannot be read or the text is not
    // readable (a quote left open, a stray quote).
    bool Load(IGStream* in, LineEnds ends = LineEnds::Cr);
    // Finds the file in the mounted folders and archives, then loads it; false when it
    // cannot be opened. Open takes a path the program built itself; OpenData a name from
    // game data, which must stay inside the data roots.
    bool Open(const char* path);
    bool OpenData(const char* name);
    // Writes the packed form; false when the stream takes fewer bytes than written.
    bool SaveBinary(IGStream* out);

    int GetRowCount() const { return rowCount_; }
    // The cells in the row; 0 outside the table.
    int GetColumnCount(int row) const;
    // Outside the table: 0, 0, 0.0 and "".
    int GetType(int col, int row) const;
    int32_t GetInt(int col, int row) const;
    float GetFloat(int col, int row) const;
    std::string GetString(int col, int row) const;

private:
    void Reset();
    bool ParseText(const char* text, bool fill, LineEnds ends);
    bool LoadBinary(const uint8_t* data, uint32_t size);
    const Cell* CellAt(int col, int row) const;

    int32_t columnCount_ = 0;
    int32_t rowCount_ = 0;
    int32_t cellCount_ = 0;
    std::vector<char> pool_;
    std::vector<RowEntry> rows_;
    std::vector<Cell> cells_;
};
