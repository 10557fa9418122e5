// What the scenario's player and stage have run in this process, by feature name
// ("transition.rule", "se.loop"): shows that a playthrough reached every feature it meant to use.
#pragma once
#include <set>
#include <string>

void GearScNoteRan(const char* feature);
std::set<std::string> GearScRan();
void GearScClearRan();
