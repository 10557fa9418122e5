// Thumbnails: one picture reduced into a smaller one by area averaging, each output
// pixel the mean of the source box it covers, partly covered pixels weighted by their
// covered fraction. The save/load screen and the gallery make their thumbnails with it.
#pragma once

struct IGBg;

// Fills every pixel of destination (already made at the wanted size) from source by the
// factor source width / destination width, used for both directions. The output's
// alpha byte is 0; the source's alpha is not read. A factor of 1 or less (a destination
// as wide as the source or wider) leaves the destination as it is. Box rows that fall
// below the source (a destination taller than the source's aspect) come out black.
void ShrinkBg(IGBg* source, IGBg* destination);
