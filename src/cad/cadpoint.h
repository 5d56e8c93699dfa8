#pragma once

#include <array>

// A point as the CAD's automation passes it: X, Y and Z in drawing units.
// The program's own geometry uses the same triple, with Z = 0.
struct CadPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    std::array<double, 3> toArray() const { return {x, y, z}; }
    friend bool operator==(const CadPoint&, const CadPoint&) = default;
};
