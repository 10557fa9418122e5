/*
 * Turns an SVG drawing into the engine's picture with layer data. TakeSvgLayers strips rects of
 * class "layer" out of the SVG text and keeps their boxes as named, numbered layers. RenderSvg
 * calls it, then draws what remains with librsvg onto a Cairo surface at the given scale and
 * converts the result to straight-alpha pixels. WriteSvgPicture stores the layers and the cell
 * count in an engine configuration tree saved with the picture.
 */
#include "tools/art_tool/svg_picture.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "engine/config/cdb_node.h"
#include "engine/config/i_cdb_data.h"
#include "engine/registry/interface_mng.h"
#include "platform/text_encoding.h"
#include "tools/picture_tool/picture_convert.h"

namespace {

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::map<std::string, std::string> Attributes(const std::string& tag) {
    // Only double-quoted attributes are matched, and a later duplicate replaces an earlier one.
    static const std::regex attribute(R"re(([A-Za-z_:][-\w:.]*)\s*=\s*"([^"]*)")re");
    std::map<std::string, std::string> out;
    for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attribute); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

bool Number(const std::map<std::string, std::string>& attrs, const char* key, double* out) {
    auto it = attrs.find(key);
    if (it == attrs.end()) return false;
    char* end = nullptr;
    *out = std::strtod(it->second.c_str(), &end);
    // The whole value must be a number, so "10px" or an empty value fails.
    return end && *end == '\0' && end != it->second.c_str();
}

bool HasClass(const std::map<std::string, std::string>& attrs, const char* name) {
    auto it = attrs.find("class");
    if (it == attrs.end()) return false;
    static const std::regex space(R"(\s+)");
    // Splits the class value on whitespace and matches whole tokens, so "layer-x" does not count
    // as "layer".
    for (auto w = std::sregex_token_iterator(it->second.begin(), it->second.end(), space, -1);
         w != std::sregex_token_iterator(); ++w)
        if (*w == name) return true;
    return false;
}

}  // namespace

// Reads data-cells from the first <svg> tag into *cells (0 when absent) and appends one layer per
// layer rect. *svg loses those rects once all of them have parsed, and the entry order check runs
// after that.
bool TakeSvgLayers(std::string* svg, std::vector<SvgLayer>* layers, int* cells, std::string* error) {
    *cells = 0;
    static const std::regex root(R"(<svg\b[^>]*>)");
    std::smatch m;
    if (std::regex_search(*svg, m, root)) {
        const auto attrs = Attributes(m.str());
        double n = 0;
        if (attrs.count("data-cells") && (!Number(attrs, "data-cells", &n) || n < 1 || n != std::floor(n)))
            return Fail(error, "data-cells must be a whole number of at least 1");
        *cells = int(n);
    }
    // Matches a self-closed rect or one closed by an empty </rect>. A rect with content inside
    // does not match and stays in the drawing.
    static const std::regex rect(R"(<rect\b[^>]*?(/>|>\s*</rect\s*>))");
    std::set<std::pair<std::string, int>> seen;
    std::string kept;
    auto from = svg->cbegin();
    for (auto it = std::sregex_iterator(svg->cbegin(), svg->cend(), rect); it != std::sregex_iterator(); ++it) {
        const auto attrs = Attributes(it->str());
        if (!HasClass(attrs, "layer")) continue;
        SvgLayer layer;
        const std::string id = attrs.count("id") ? attrs.at("id") : std::string();
        const size_t dot = id.rfind('.');
        // The id splits at its last dot: "btn.2" is entry 2 of btn and "a.b.1" is entry 1 of a.b.
        // An id without a dot is all name.
        layer.name = id.substr(0, dot);
        if (dot != std::string::npos) {
            char* end = nullptr;
            const long index = std::strtol(id.c_str() + dot + 1, &end, 10);
            // The part after the dot must be a whole number of 0 or more, so "btn." fails.
            if (*end || end == id.c_str() + dot + 1 || index < 0) return Fail(error, "layer " + id + ": bad entry number");
            layer.index = int(index);
        }
        if (layer.name.empty()) return Fail(error, "a layer rect without an id");
        // The box is read from the attributes as written, so a transform would leave it out of
        // step with the drawing.
        if (attrs.count("transform")) return Fail(error, "layer " + id + ": a transform is not allowed on a layer rect");
        double x = 0, y = 0, w = 0, h = 0;
        if (attrs.count("x") && !Number(attrs, "x", &x)) return Fail(error, "layer " + id + ": bad x");
        if (attrs.count("y") && !Number(attrs, "y", &y)) return Fail(error, "layer " + id + ": bad y");
        if (!Number(attrs, "width", &w) || !Number(attrs, "height", &h) || w < 0 || h < 0)
            return Fail(error, "layer " + id + ": needs a width and a height");
        // Edges are rounded after adding, e.g. x 10.4 and width 20.3 give left 10 and right 31.
        layer.left = int(std::lround(x));
        layer.top = int(std::lround(y));
        layer.right = int(std::lround(x + w));
        layer.bottom = int(std::lround(y + h));
        if (attrs.count("data-option")) layer.option = attrs.at("data-option");
        // A repeated name and entry number fails.
        if (!seen.insert({layer.name, layer.index}).second) return Fail(error, "layer " + id + " given twice");
        layers->push_back(layer);
        // Copies the text before this rect and skips the rect itself; rects without the layer
        // class stay in.
        kept.append(from, (*it)[0].first);
        from = (*it)[0].second;
    }
    kept.append(from, svg->cend());
    *svg = std::move(kept);
    // Entries must run 0, 1, 2 ... as the game counts them.
    for (const SvgLayer& layer : *layers)
        if (layer.index > 0 && !seen.count({layer.name, layer.index - 1}))
            return Fail(error, "layer " + layer.name + ": entry " + std::to_string(layer.index) + " without the one before");
    return true;
}

bool RenderSvg(const std::string& path, SvgPicture* out, std::string* error, double scale) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot read " + path);
    std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!TakeSvgLayers(&svg, &out->layers, &out->cells, error)) return Fail(error, path + ": " + *error);

    GError* gerror = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
    if (!handle) {
        std::string why = gerror ? gerror->message : "not an SVG file";
        if (gerror) g_error_free(gerror);
        return Fail(error, path + ": " + why);
    }
    // At 96 DPI the intrinsic size resolves to pixels, and a root without a usable width and
    // height fails.
    rsvg_handle_set_dpi(handle, 96);
    gdouble w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w < 1 || h < 1) {
        g_object_unref(handle);
        return Fail(error, path + ": the root needs a width and a height in pixels");
    }
    // Size and layer boxes are scaled and rounded alike. At scale 2, a 300×100 drawing becomes
    // 600×200 and a left edge of 10 becomes 20.
    const int width = int(std::lround(w * scale)), height = int(std::lround(h * scale));
    for (SvgLayer& layer : out->layers)
        for (int* v : {&layer.left, &layer.top, &layer.right, &layer.bottom}) *v = int(std::lround(*v * scale));
    // The check uses the scaled width: 600 splits into 4 cells of 150, but 601 does not.
    if (out->cells > 0 && width % out->cells != 0) {
        g_object_unref(handle);
        return Fail(error, path + ": the width does not split into " + std::to_string(out->cells) + " cells");
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The viewport covers the whole surface, so the drawing is stretched to the scaled size.
    const RsvgRectangle viewport{0, 0, double(width), double(height)};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn) {
        std::string why = gerror ? gerror->message : "cannot draw";
        if (gerror) g_error_free(gerror);
        cairo_surface_destroy(surface);
        return Fail(error, path + ": " + why);
    }
    cairo_surface_flush(surface);
    PngPicture& p = out->pixels;
    p.width = width;
    p.height = height;
    p.alpha = false;
    p.pixels.resize(size_t(width) * size_t(height) * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are addressed through the stride, which can exceed width * 4.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* dst = &p.pixels[size_t(y) * size_t(width) * 4];
        for (int x = 0; x < width; ++x, dst += 4) {
            // Cairo keeps premultiplied colour; the engine's pictures keep it straight.
            const uint32_t v = row[x];
            // Each ARGB32 word holds alpha in its top byte and red, green and blue below it, so
            // the bytes are stored blue, green, red, alpha.
            const uint32_t a = v >> 24;
            // Division rounds to nearest: alpha 128 with a stored 64 gives (64·255 + 64) / 128 =
            // 128. A fully clear pixel gets colour 0.
            auto straight = [a](uint32_t c) { return a ? uint8_t((c * 255 + a / 2) / a) : uint8_t(0); };
            dst[0] = straight(v & 0xff);
            dst[1] = straight((v >> 8) & 0xff);
            dst[2] = straight((v >> 16) & 0xff);
            dst[3] = uint8_t(a);
            // alpha stays false only if every pixel is opaque.
            if (a != 255) p.alpha = true;
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

// Builds a configuration tree from the engine's interface manager and hands it to SavePicture only
// when there are layers or cells. A plain picture is saved with no tree.
bool WriteSvgPicture(const SvgPicture& picture, const std::string& out, std::string* error) {
    ref_ptr<IGCDBNode> tree;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown());
    if (!tree.Get()) return Fail(error, "no configuration tree");
    for (const SvgLayer& layer : picture.layers) {
        // Each layer becomes LayerInfo/NAME/INDEX, with its name converted by Utf8ToCp932. It
        // holds rect as left, top, right, bottom, and option when the rect gave data-option.
        const std::string base = "LayerInfo/" + plat::Utf8ToCp932(layer.name) + "/" + std::to_string(layer.index);
        IGCDBDataLongArray* rect = tree->CreateLongArray((base + "/rect").c_str());
        const int values[4] = {layer.left, layer.top, layer.right, layer.bottom};
        for (int i = 0; i < 4; ++i) rect->SetValue(values[i], i);
        if (!layer.option.empty())
            tree->CreateString((base + "/option").c_str())->SetValue(plat::Utf8ToCp932(layer.option).c_str());
    }
    if (picture.cells > 0) {
        tree->CreateLong("PgxInfo/num")->SetValue(picture.cells);
        // The width is per cell, so a 600-pixel picture in 4 cells records 150.
        tree->CreateLong("PgxInfo/width")->SetValue(picture.pixels.width / picture.cells);
        tree->CreateLong("PgxInfo/height")->SetValue(picture.pixels.height);
    }
    const bool hasInfo = !picture.layers.empty() || picture.cells > 0;
    return SavePicture(picture.pixels, hasInfo ? tree.Get() : nullptr, out, error);
}
