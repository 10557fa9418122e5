// The screens and the director the game program runs with: each screen of this library
// that has landed replaces its stand-in's maker.
#pragma once
#include "game/shell/screens.h"

AvgScreenMakers AvgGameScreens();
