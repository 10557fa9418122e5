// Reading how a picture is cut (named layer parts, a strip of equal patterns,
// the stretchable centre of a frame) from its information tree, and making
// new pictures from old ones: nine-slice frames and area-average resizes.
#pragma once

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/i_bg.h"

// Made on the stack for one picture.
class GearBgInfo : public GearObject {
public:
    explicit GearBgInfo(IGBg* picture);

    // "rect" of LayerInfo/<layer>/<index>: 0, or E_FAIL when missing or not a long array.
    HRESULT GetLayerRect(const char* layer, int index, RECT* out);
    // "option" of LayerInfo/<layer>/<index>, or null.
    const char* GetLayerOption(const char* layer, int index);
    // Number of consecutive parts 0, 1, ... of the layer.
    int GetLayerCount(const char* layer);
    // "PgxInfo/num" when at least 1, else 1.
    int GetPatternCount();
    // Pattern index (limited to the last) of the strip, or the whole picture.
    HRESULT GetPatternRect(int index, RECT* out);

private:
    IGCDBNode* LayerNode(const char* layer, int index);

    ref_ptr<IGCDBNode> info_;
    RECT pictureRect_;
};

HRESULT GetBgLayerRect(IGBg* picture, const char* layer, int index, RECT* out);

// A width x height picture from sourceRect (null: the whole source) whose
// corners keep their size (margins left, top, right, bottom) and whose edges
// and centre are stretched or tiled. E_FAIL when the picture cannot be made.
HRESULT CreateNineSliceBg(IGBg* source, const RECT* sourceRect, int width, int height, int left, int top, int right,
                          int bottom, bool stretchEdges, bool stretchCentre, IGBg** out);
// The same driven by the picture's "%zoom" layer; a plain stretch without it.
HRESULT CreateZoomBg(IGBg* source, const RECT* sourceRect, int width, int height, IGBg** out);
// Area-average resize to size; *out stays null when the picture cannot be made.
HRESULT ResampleBg(IGBg* source, const SIZE* size, IGBg** out);
