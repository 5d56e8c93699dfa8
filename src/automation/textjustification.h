#pragma once

// A text's justification codes as the CAD's automation numbers them; 3
// ("aligned") and 5 ("fit") need a second point, which no text here has.
namespace justification {
inline constexpr int left = 0; // the text starts at its insertion point
inline constexpr int center = 1;
inline constexpr int right = 2;
inline constexpr int middle = 4;
inline constexpr int middleLeft = 9; // the alignment point is the middle of the left edge
} // namespace justification
