// The scenario's own text markup on its way to a text sprite: emotion marks become the
// private glyph codes 0x9880-0x9887 (before any conversion to Unicode), escapes, ruby
// over a base or over the kanji run before the tag, emphasis dots, name templates, and
// the hero's chosen name in place of the default one inside kanji runs.
#pragma once
#include <string>

#include "engine/base/object.h"

class GearTextSprite;
struct IGScPlayer;

// Replaces "（" + one of "驚怒汗泣照笑俯" + "）" and "――" by their glyph codes, in place.
void ConvertEmotionMarks(std::string* text);

// Hands the text to the sprite (AddText calls) in its current attribute. The player's
// local "namemod" keys switch the hero's name (no player: off). E_FAIL for a "\" at the
// end, a "＜" without "＞" or a "≪" without "≫": what was handed over stays, the
// pending rest is dropped.
HRESULT AppendScenarioText(GearTextSprite* sprite, const char* text, IGScPlayer* player);
