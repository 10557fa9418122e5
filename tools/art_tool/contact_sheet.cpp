/*
 * Builds one PNG contact sheet from a list of "caption=file" entries, laid out in six columns with
 * as many rows as the entries need. Each PNG is read with cairo, shrunk but never enlarged to fit
 * a 200-pixel box, centred over a grey checkerboard, and labelled beneath. The first picture that
 * cannot be read stops the drawing, and then nothing is written. Failures come back as false, with
 * a message in the optional error string.
 */
#include "tools/art_tool/contact_sheet.h"

#include <cairo.h>

#include <algorithm>

namespace {

constexpr int kColumns = 6;
// kCaption is the height of the strip under each cell that holds the caption; kGap is both the
// outer margin and the space between cells.
constexpr int kCell = 200;      // the box a picture is scaled into
constexpr int kCaption = 18;
constexpr int kGap = 10;

// Paints 8-pixel squares in two greys behind a picture; the clip keeps the partial squares at the
// right and bottom edges inside the picture's rectangle, and restore removes the clip again.
void Checkerboard(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    for (int j = 0; j * 8 < h; ++j)
        for (int i = 0; i * 8 < w; ++i) {
            const double g = (i + j) % 2 ? 0.80 : 0.92;
            cairo_set_source_rgb(cr, g, g, g);
            cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
            cairo_fill(cr);
        }
    cairo_restore(cr);
}

}  // namespace

bool WriteContactSheet(const std::string& out, const std::vector<std::string>& entries, std::string* error) {
    // Rounds up: 7 entries need (7 + 5) / 6 = 2 rows.
    const int rows = int((entries.size() + kColumns - 1) / kColumns);
    // 10 + 6 * 210 = 1270 pixels wide, whatever the entry count.
    const int width = kGap + kColumns * (kCell + kGap);
    // An empty list still yields one row, 10 + 228 = 238 pixels high.
    const int height = kGap + std::max(rows, 1) * (kCell + kCaption + kGap);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.22, 0.20, 0.26);
    cairo_paint(cr);
    cairo_select_font_face(cr, "IPAGothic", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    bool ok = true;
    for (size_t n = 0; n < entries.size(); ++n) {
        const std::string& entry = entries[n];
        // Splits at the first '='; without one, the whole entry serves as both caption and file
        // name.
        const size_t eq = entry.find('=');
        const std::string caption = eq == std::string::npos ? entry : entry.substr(0, eq);
        const std::string file = eq == std::string::npos ? entry : entry.substr(eq + 1);
        // Entry 7 falls in column 1 of row 1: x0 = 10 + 210 = 220, y0 = 10 + 228 = 238.
        const double x0 = kGap + double(n % kColumns) * (kCell + kGap);
        const double y0 = kGap + double(n / kColumns) * (kCell + kCaption + kGap);
        cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
        // A failed read yields a surface in an error state rather than null, so the status is
        // checked, and that surface is still destroyed before the loop ends.
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            if (error) *error = "cannot read " + file;
            ok = false;
            cairo_surface_destroy(picture);
            break;
        }
        const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
        // A 400 x 100 picture gets scale 0.5, becoming 200 x 50, and is then centred 75 pixels
        // down in its cell; a 100 x 80 picture keeps scale 1.
        const double scale = std::min({1.0, kCell / pw, kCell / ph});
        const double w = pw * scale, h = ph * scale;
        const double x = x0 + (kCell - w) / 2, y = y0 + (kCell - h) / 2;
        Checkerboard(cr, x, y, w, h);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(picture);
        cairo_set_source_rgb(cr, 0.95, 0.93, 0.90);
        // The caption's baseline sits 13 pixels below the cell, inside the 18-pixel caption strip.
        cairo_move_to(cr, x0, y0 + kCell + 13);
        cairo_show_text(cr, caption.c_str());
    }
    cairo_destroy(cr);
    // Writing happens only when every picture was read; the sheet surface is destroyed on every
    // path afterwards.
    if (ok && cairo_surface_write_to_png(sheet, out.c_str()) != CAIRO_STATUS_SUCCESS) {
        if (error) *error = "cannot write " + out;
        ok = false;
    }
    cairo_surface_destroy(sheet);
    return ok;
}
