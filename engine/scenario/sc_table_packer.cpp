// The table packer: one archive holding the table tree ("tabledata") and every project
// scenario file in its packed form, under the name the project lists it by. Everything
// is read and packed in memory first; the file at the path is replaced only by a whole
// archive.
#include <string>
#include <vector>

#include "engine/archive/i_archive.h"
#include "engine/base/format_string.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/sc_tables.h"
#include "engine/stream/mem_stream.h"
#include "engine/table/csv_read.h"
#include "platform/file.h"

// Reports the path and fails when any of these holds: the path is null or empty, the table tree is
// missing or saves nothing, any project file cannot be opened, loaded or packed, or the archive
// cannot be built or written. The first unreadable scenario stops the whole pack.
HRESULT ScTables::Pack(const char* path) const {
    static const std::string unwritable = GearSjis("アーカイブを書き込めませんでした [%s]");
    const std::string target = path ? path : "";
    if (target.empty() || !tree_) {
        ScReportError(unwritable.c_str(), target.c_str());
        return E_FAIL;
    }
    ref_ptr<GearMemStream> tables(new GearMemStream());
    if (tree_.Peek()->Save(tables.Get()) <= 0) {
        ScReportError(unwritable.c_str(), target.c_str());
        return E_FAIL;
    }

    struct Entry {
        std::string name;
        ref_ptr<GearMemStream> data;
    };
    std::vector<Entry> entries;
    // Uses only the "project/files" list. Each file is loaded with any line ends and stored in its
    // binary form.
    for (const std::string& name : ProjectFiles(false)) {
        ref_ptr<IGStream> source = OpenProjectFile(name);
        GearCsvRead table;
        ref_ptr<GearMemStream> packed(new GearMemStream());
        if (!source.Get() || !table.Load(source.Get(), GearCsvRead::LineEnds::Any) || !table.SaveBinary(packed.Get())) {
            static const std::string format = GearSjis("シナリオファイルが読めません [%s]");
            ScReportError(format.c_str(), name.c_str());
            return E_FAIL;
        }
        entries.push_back({name, packed});
    }

    ref_ptr<IGArchive> archive;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    ref_ptr<GearMemStream> bytes(new GearMemStream());
    // From here on each step runs only while written is still true, so the first failure skips the
    // rest and reaches the single report below.
    bool written = registry && SUCCEEDED(registry->CreateInstance(CLSID_GearArchive2, archive.ReceiveUnknown())) &&
                   archive.Get() && SUCCEEDED(archive->Create(bytes.Get()));
    // Rewound so the archive gets the table tree from its first byte, and not from where Save
    // stopped.
    tables->Seek(0);
    written = written && SUCCEEDED(archive->AddStream("tabledata", tables.Get(), 0));
    for (Entry& entry : entries) {
        entry.data->Seek(0);
        written = written && SUCCEEDED(archive->AddStream(entry.name.c_str(), entry.data.Get(), 0));
    }
    written = written && SUCCEEDED(archive->Finish());
    if (written) {
        // The finished archive is copied out of memory whole. A short read counts as a failure,
        // and nothing then reaches the target path.
        std::string file(bytes->GetSize(), '\0');
        bytes->Seek(0);
        written = bytes->Read(file.data(), static_cast<uint32_t>(file.size())) == file.size() &&
                  plat::SaveFileAtomically(target, file.data(), file.size());
    }
    if (!written) {
        ScReportError(unwritable.c_str(), target.c_str());
        return E_FAIL;
    }
    return S_OK;
}
