// The named layers of a stage: a registry from name to layer, kept in byte order of the
// names (so "bg" < "cg" < "ov" whatever their priorities), that hangs each new layer
// under the stage sprite with its priority as the job key (higher keys are drawn later,
// over lower ones). The director owns one and answers its layer operations from it.
//
// Ownership: the set holds a reference to every registered layer; the stage sprite is
// borrowed and must outlive the set's use of it. Dropping a layer from the set only
// lets go of the set's reference; RemoveLayer also takes the layer out of the tree.
// Names are plain byte strings (Shift-JIS, any bytes, "%" included): they are compared,
// never formatted.
#pragma once
#include <map>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/stage/sc_layer.h"

class GearScLayerSet {
public:
    // Where new layers are hung (null: they are recorded but hang nowhere).
    void SetStage(GearJob* stage) { stage_ = stage; }

    // With a layer: one without a parent job is added under the stage with the priority as
    // key (one that has a parent keeps its place), then it is recorded under the name,
    // replacing an earlier one. Without: the layer of that name, if any, is detached and
    // forgotten. 0.
    HRESULT SetLayer(const char* name, IGScLayer* layer, int priority);
    // A new GearScLayer recorded by SetLayer; borrowed (the set holds it).
    IGScLayer* CreateLayer(const char* name, int priority);
    // SetLayer with no layer; nothing happens for an unknown name. 0.
    HRESULT RemoveLayer(const char* name);
    // The layer of that name, or null; borrowed.
    IGScLayer* FindLayer(const char* name);
    int GetLayerCount() const { return static_cast<int>(layers_.size()); }
    // In name order; null for an index outside 0..count-1.
    const char* GetLayerName(int index);
    IGScLayer* GetLayer(int index);

    // Whether any layer cross-fades; EndFade on each that does.
    bool IsAnyLayerFading();
    void EndLayerFades();

private:
    using Layers = std::map<std::string, ref_ptr<IGScLayer>>;
    Layers::iterator At(int index);

    GearJob* stage_ = nullptr;
    Layers layers_;
};
