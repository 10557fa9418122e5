// The game's data tables ("_cg", "_bg", "_stand", "_music", "_event", "_variable",
// "_define", "_project", "_chapter") in one configuration tree, where the director, the
// screens and the commands look them up by key; the project's list of scenario files;
// and the packer that writes them all into one archive. The scenario player holds one
// and reads the tables at its start. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/stream/i_stream.h"

class GearCsvRead;

class ScTables {
public:
    // Reads every table that exists into a new tree, in the order above; E_FAIL,
    // reported, at the first table whose columns are wrong (those read before it stay).
    HRESULT Load();
    // The same from another source of tables (a table by its name, false when none).
    using ScTableSource = std::function<bool(const char* name, GearCsvRead& table)>;
    HRESULT Load(const ScTableSource& open);
    IGCDBNode* Tree() const { return tree_.Peek(); }
    void Release() { tree_.Release(); }

    // The names the project lists, in order: every file, or only its macro files.
    std::vector<std::string> ProjectFiles(bool macroFiles) const;
    // A project scenario file by its listed name: "scenario/<name>.csv", else ".bcs".
    // When neither opens and something that cannot be read stands at one of them (a
    // folder, a FIFO), *unreadable is set.
    static ref_ptr<IGStream> OpenProjectFile(const std::string& name, bool* unreadable = nullptr);

    // Writes one archive of the tree ("tabledata") and each project file in its packed
    // form, replacing the file at path whole; E_FAIL, reported, and nothing written when
    // a listed file cannot be read or the archive cannot be written.
    HRESULT Pack(const char* path) const;

private:
    ref_ptr<IGCDBNode> tree_;
};
