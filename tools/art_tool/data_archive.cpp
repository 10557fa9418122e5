/*
 * Packs a folder into one engine archive file. Every regular file found recursively is sorted by
 * path and added through the engine's archive writer into a memory stream, under its
 * folder-relative path. The finished stream is then written to disk in one go. The writer is used
 * in the order Create, AddData for each file, then Finish. The first failure returns false with a
 * message in *error and leaves the output file unwritten.
 */
#include "tools/art_tool/data_archive.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/archive/i_archive.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"
#include "platform/text_encoding.h"

bool PackFolder(const std::string& folder, const std::string& archive, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    // The error_code overloads report a listing failure through ec instead of throwing, and the
    // loop stops at the first error.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    if (ec) return *error = "cannot list " + folder, false;
    // Sorting fixes the entry order to path order, whatever order the directory listing gives.
    std::sort(files.begin(), files.end());
    ref_ptr<IGArchive> writer;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearArchive2, writer.ReceiveUnknown())) || !writer.Get())
        return *error = "no archive writer", false;
    ref_ptr<IGStream> out(new GearMemStream());
    if (FAILED(writer->Create(out.Get()))) return *error = "cannot start the archive", false;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // generic_string joins with '/', so folder/parts/btn.pgx becomes the entry parts/btn.pgx
        // before the Utf8ToCp932 conversion.
        const std::string entry = plat::Utf8ToCp932(fs::relative(file, folder).generic_string());
        if (FAILED(writer->AddData(entry.c_str(), bytes.data(), uint32_t(bytes.size()))))
            return *error = "cannot add " + file.string(), false;
    }
    if (FAILED(writer->Finish())) return *error = "cannot finish the archive", false;
    std::vector<char> bytes(out->GetSize());
    out->Seek(0);
    if (!bytes.empty()) out->Read(bytes.data(), uint32_t(bytes.size()));
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), long(bytes.size()));
    return bool(file.flush()) || (*error = "cannot write " + archive, false);
}
