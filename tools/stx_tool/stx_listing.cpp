/*
 * Prints the contents of a packed standing-picture archive as text. ListStxFile reads the whole
 * file into memory and opens it as an archive. It loads the "info" entry into a CDB tree and
 * writes the canvas, the optional set rectangle and a full dump of the tree. It then lists each
 * layer under LayerInfo with its rectangle, its picture's PGX header read back from the archive,
 * and its option. Text from the tree is converted from CP932 to UTF-8 as it is written.
 */
#include "tools/stx_tool/stx_listing.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/archive/i_archive.h"
#include "engine/codec/pgx_codec.h"
#include "engine/config/i_cdb_node.h"
#include "engine/registry/new_instance.h"
#include "engine/stream/mem_stream.h"
#include "platform/text_encoding.h"

namespace {

bool ListingFail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::string Drain(IGStream* s) {
    // The string is sized to the whole stream, the stream is rewound because the dump leaves it at
    // its end, and the string is trimmed to what Read returned.
    std::string text(s->GetSize(), '\0');
    s->Seek(0);
    text.resize(s->Read(text.data(), uint32_t(text.size())));
    return text;
}

std::string RectText(IGCDBNode* node, const char* path) {
    IGCDBData* d = node->FindData(path);
    if (!d || d->GetType() != GEAR_CDB_TYPE_LONGARRAY) return "(none)";
    auto* a = static_cast<IGCDBDataLongArray*>(d);
    std::string text;
    // Missing values are padded with 0, so an array of two values prints as "a b 0 0".
    for (int i = 0; i < 4; ++i) text += (i ? " " : "") + std::to_string(i < a->GetCount() ? a->GetValue(i) : 0);
    return text;
}

// The picture's side lengths and alpha from its PGX header, or why they cannot be told.
std::string PictureText(IGArchive* archive, const char* entry) {
    ref_ptr<IGStream> s;
    if (FAILED(archive->OpenStream(entry, reinterpret_cast<IGStream**>(s.Receive()))) || !s)
        return "missing entry " + std::string(entry);
    uint8_t header[GearPGXHeader::kSize];
    // Only the fixed-size header is read, so the picture data itself is never decoded.
    if (s->Read(header, sizeof header) != sizeof header || !GearPGXHeader::HasMagic(header))
        return std::string(entry) + " (not PGX)";
    const GearPGXHeader h = GearPGXHeader::Parse(header);
    return std::string(entry) + " " + std::to_string(h.width) + "x" + std::to_string(h.height) +
           ((h.flags & GearPGXHeader::kAlpha) ? " alpha" : "");
}

}  // namespace

bool ListStxFile(const std::string& path, std::ostream& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ListingFail(error, "cannot read " + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ref_ptr<IGStream> file(new GearMemStream(bytes.data(), uint32_t(bytes.size())));
    ref_ptr<IGArchive> archive = GearNewInstance<IGArchive>(CLSID_GearArchive2);
    ref_ptr<IGCDBNode> tree = GearNewInstance<IGCDBNode>(CLSID_GearCDBNode);
    if (!archive || !tree)
        return ListingFail(error, "the engine's tree or archive cannot be made");
    if (FAILED(archive->Open(file.Get()))) return ListingFail(error, path + ": not a packed archive");
    ref_ptr<IGStream> info;
    if (FAILED(archive->OpenStream("info", reinterpret_cast<IGStream**>(info.Receive()))) || !info ||
        tree->Load(info.Get()) <= 0)
        return ListingFail(error, path + ": no readable \"info\" tree");
    // A tree without StxInfo is refused, while set and LayerInfo are optional.
    IGCDBNode* stx = tree->FindNode("StxInfo");
    if (!stx) return ListingFail(error, path + ": the tree has no StxInfo");
    out << "canvas " << RectText(stx, "rect") << "\n";
    if (IGCDBNode* set = tree->FindNode("LayerInfo/%set/0")) out << "set " << RectText(set, "rect") << "\n";
    out << "tree:\n";
    ref_ptr<IGStream> dump(new GearMemStream());
    tree->Dump(dump.Get(), 1);
    out << plat::Cp932ToUtf8(Drain(dump.Get()));
    if (IGCDBNode* layers = tree->FindNode("LayerInfo")) {
        GearCDBCursor* cursor = layers->BeginChildren();
        // Each layer's values sit under its child "0"; a layer without one is skipped, as is %set,
        // which was printed above as the set.
        while (IGCDBNode* layer = layers->NextChild(cursor)) {
            IGCDBNode* entry = layer->FindNode("0");
            if (!entry || std::string(layer->GetName()) == "%set") continue;
            out << "layer " << plat::Cp932ToUtf8(layer->GetName()) << " rect " << RectText(entry, "rect");
            if (IGCDBDataString* file = entry->FindString("filename"))
                out << " picture " << plat::Cp932ToUtf8(PictureText(archive.Get(), file->GetValue()));
            if (IGCDBDataString* option = entry->FindString("option"))
                out << " option=" << plat::Cp932ToUtf8(option->GetValue());
            out << "\n";
        }
        // Paired with BeginChildren, after the loop has run to its end.
        layers->EndChildren(cursor);
    }
    return true;
}
