// What the stage has run in this process, by feature name ("transition.rule", "se.loop"):
// lets a playthrough show that a scenario reached every feature it meant to use.
#pragma once
#include <set>
#include <string>

void GearStageNoteRan(const char* feature);
std::set<std::string> GearStageRan();
void GearStageClearRan();
