#pragma once

// How the pixels of source.png map into the drawing, as the cut command
// measured them: image pixel (px, py), counted from the top-left corner with
// y growing downwards, lies at drawing X = leftX + px * scale and
// Y = topY - py * scale. All zero until the first cut that captures, and kept
// until the next one.
struct CaptureTransform {
    double scale = 0.0; // drawing units per screen pixel of the drawing view
    double leftX = 0.0; // drawing X of the image's left edge
    double topY = 0.0;  // drawing Y of the image's top edge
    int imageWidth = 0; // size of source.png in pixels
    int imageHeight = 0;
};
