// A layered standing-picture file: a packed archive holding the description tree
// ("info") and one picture per layer. It hands out the layers of one costume ("cloth")
// and one face as a StxLayerSet: the body, and either the face merged into a private
// copy of the body (one face layer) or one patch per face frame, each the body under
// the frame's rectangle with the frame over it (two or more: the frames of a blink).
// Layer pictures come through the shared image cache under "[path:layer]" and are never
// drawn on.
#pragma once
#include <string>
#include <vector>

#include "engine/archive/i_archive.h"
#include "engine/base/ref_ptr.h"
#include "engine/base/win_types.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/bg.h"

struct StxLayer {
    ref_ptr<IGBg> picture;
    RECT rect{0, 0, 0, 0};
};

struct StxLayerSet {
    RECT canvas{0, 0, 0, 0};
    RECT base_rect{0, 0, 0, 0};
    ref_ptr<IGBg> base;
    std::vector<StxLayer> faces;
    std::string option;
};

class GearStxFile final : public GearUnknownImpl<IUnknown> {
public:
    // Finds the file by a game-data name through the stream manager. The path is kept
    // even on failure. A file without "StxInfo", or with a canvas no picture could have,
    // is reported in the error box; every failure leaves the file without a description tree.
    HRESULT Open(const char* path);
    // The same for the file's bytes in a stream; the path stays as it was.
    HRESULT OpenStream(IGStream* stream);
    // Writes out only on success; E_FAIL for a face, costume or face list the tree does
    // not hold, a layer picture entry that cannot be opened, or face frames beyond what
    // the file holds (more frames than layers, a frame larger than the canvas, frames
    // together larger than one picture may be). A frame's patch is cut to the frame's own
    // picture (a frame without one gets none); its rectangle stays as the file says.
    HRESULT GetData(const char* cloth, int face, StxLayerSet* out, bool flatten);
    // A layer without its "LayerInfo" node is no error: picture and rect stay untouched.
    HRESULT LoadBg(const char* layer, int index, ref_ptr<IGBg>* picture, RECT* rect);
    std::string GetOption(const char* layer);

    bool HasInfo() const { return info_.Peek() != nullptr; }
    // The description tree; null until a file opened.
    IGCDBNode* GetInfo() const { return info_.Peek(); }
    const RECT& GetCanvas() const { return canvas_; }
    const std::string& GetPath() const { return path_; }

private:
    ref_ptr<IGArchive> archive_;
    ref_ptr<IGCDBNode> info_;
    RECT canvas_{0, 0, 0, 0};
    std::string path_;
};
