// The two effects that move the picture. Effect_ShakeLayer ("shake") shakes the screen
// through the display's view rectangle (target "sc") or director layers around a
// remembered rest position ("st": the ten standing-picture layers; else one layer), on a
// sine or an "edge" wave, for a time or until stopped, with an optional eased decay.
// Effect_Yugami ("yugami") fades a GearEffectDistortion in and out on the root job above
// the stage: an effector that samples the picture through a mesh of orbiting vertices
// and paints it onto the fixed grid.
#pragma once
#include <map>
#include <vector>

#include "engine/registry/counter.h"
#include "engine/sprite/effector_plugin.h"
#include "engine/sprite/sprite_effector.h"
#include "engine/stage/sc_effect.h"

class Effect_ShakeLayer final : public GearScEffect {
public:
    void Step() override;
    void OnDetach() override;
    void SetParam(IGCDBNode* node, IGCDBNode* page) override;

    // The offset of one axis at time t (ms) with the decay factor s.
    static float AxisOffset(int amplitude, int period, int phase, int edge, float s, int t);
    int Total() const { return total_; }
    const std::string& Target() const { return target_; }

private:
    struct Rest {
        float x = 0, y = 0, z = 0;
    };
    // The names of the target's layers ("sc" alone for the screen).
    std::vector<std::string> Names() const;

    int total_ = 0;
    int decay_ = 0;
    int decayType_ = 0;
    std::string target_;
    int amplitude_[2] = {0, 0};
    int period_[2] = {0, 0};
    int phase_[2] = {0, 0};
    int edge_ = 0;
    GearTimeCounter timer_;
    std::map<std::string, Rest> remembered_;
};

struct DistortionVertex {
    bool pinX = false, pinY = false;
    int restX = 0, restY = 0;
    float radius = 0;
    float radiusSpeed = 0;  // radians per ms
    float phase = 0;        // radians
    float angleSpeed = 0;   // radians per ms
    int x = 0, y = 0;
};

class GearEffectDistortion final : public GearSpriteEffector {
public:
    class DistortionPlugin;
    // Cell sizes of 0 or less make one cell of the whole picture.
    GearEffectDistortion(int cellWidth, int cellHeight, float radiusRate, float speedRate);
    DistortionPlugin* Plugin() { return plugin_.Get(); }

private:
    ref_ptr<DistortionPlugin> plugin_;
};

class GearEffectDistortion::DistortionPlugin final : public GearUnknownImpl<IGEffectorPlugin> {
public:
    DistortionPlugin(int cellWidth, int cellHeight, float radiusRate, float speedRate)
        : cellWidth_(cellWidth), cellHeight_(cellHeight), radiusRate_(radiusRate), speedRate_(speedRate) {}

    int32_t GetFlags() override { return GEAR_EFFECTOR_PAINT | GEAR_EFFECTOR_REDRAW_ALL; }
    void Attach(GearSpriteEffector* effector) override;
    void Stop() override;
    bool Step(IGBg* image) override;
    void BeginDraw(IGBg*, IGBg*) override {}
    void Draw(IGBg* dest, const RECT* clip, IGBg* picture) override;

    // The mesh for a picture of w x h, then its vertices at time t.
    void Build(int w, int h);
    void Move(int t);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::vector<DistortionVertex>& Vertices() const { return vertices_; }

private:
    int cellWidth_;
    int cellHeight_;
    int columns_ = 0;
    int rows_ = 0;
    float radiusRate_;
    float speedRate_;
    std::vector<DistortionVertex> vertices_;
    GearSpriteEffector* effector_ = nullptr;  // not owned: it owns this plug-in
    GearTimeCounter timer_;
};

class Effect_Yugami final : public GearScEffect {
public:
    // Phases: 0 new, 1 fade in, 2 full, 3 fade out, 4 at alpha 0.
    Effect_Yugami() { SetResident(); }
    void Step() override;
    void SetParam(IGCDBNode* node, IGCDBNode* page) override;

    int Phase() const { return timer_.GetPhase(); }
    GearEffectDistortion* Effector() { return effector_.Get(); }

    static constexpr int kEffectorKey = 10001;

private:
    GearTimeCounter timer_;
    ref_ptr<GearEffectDistortion> effector_;
    int cellWidth_ = 0, cellHeight_ = 0;
    int radiusRate_ = 0, speedRate_ = 0;
    int fadeIn_ = 0, fadeOut_ = 0;
};
