/*
 * Keeps the stage's layers in a map from name to layer. SetLayer both records and removes, and the
 * index accessors walk the map in name order.
 */
#include "engine/stage/sc_layer_set.h"

#include <iterator>

namespace {

// A null name becomes the empty name, so null and "" refer to the same layer.
std::string NameOf(const char* name) { return name ? name : ""; }

}  // namespace

HRESULT GearScLayerSet::SetLayer(const char* name, IGScLayer* layer, int priority) {
    const std::string key = NameOf(name);
    if (layer) {
        if (!layer->HasParent() && stage_) stage_->AddChild(layer, priority);
        // Replacing a name drops only the set's reference to the earlier layer; that layer is not
        // detached.
        layers_[key] = ref_ptr<IGScLayer>(layer);
        return S_OK;
    }
    auto it = layers_.find(key);
    if (it == layers_.end()) return S_OK;
    it->second->Detach();
    layers_.erase(it);
    return S_OK;
}

IGScLayer* GearScLayerSet::CreateLayer(const char* name, int priority) {
    ref_ptr<IGScLayer> layer(new GearScLayer());
    // The set now holds a reference, so the pointer returned stays valid after the local reference
    // goes away.
    SetLayer(name, layer.Get(), priority);
    return layer.Get();
}

HRESULT GearScLayerSet::RemoveLayer(const char* name) { return SetLayer(name, nullptr, 0); }

IGScLayer* GearScLayerSet::FindLayer(const char* name) {
    auto it = layers_.find(NameOf(name));
    return it == layers_.end() ? nullptr : it->second.Get();
}

GearScLayerSet::Layers::iterator GearScLayerSet::At(int index) {
    if (index < 0 || index >= GetLayerCount()) return layers_.end();
    // std::next steps through the map one entry at a time, so each index lookup takes time linear
    // in its position.
    return std::next(layers_.begin(), index);
}

const char* GearScLayerSet::GetLayerName(int index) {
    auto it = At(index);
    return it == layers_.end() ? nullptr : it->first.c_str();
}

IGScLayer* GearScLayerSet::GetLayer(int index) {
    auto it = At(index);
    return it == layers_.end() ? nullptr : it->second.Get();
}

bool GearScLayerSet::IsAnyLayerFading() {
    for (auto& [name, layer] : layers_)
        if (layer->IsFading()) return true;
    return false;
}

void GearScLayerSet::EndLayerFades() {
    for (auto& [name, layer] : layers_)
        if (layer->IsFading()) layer->EndFade();
}
