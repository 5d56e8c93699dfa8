#pragma once

#include <opencv2/core.hpp>

namespace letravo::ocrtool {

// A crop of the image turned so that the text reads left to right: crop
// pixel (x, y) lies at origin + x * u + y * v in the image.
struct Crop {
    cv::Mat image;
    cv::Point2f origin, u, v;
    float scale = 1; // crop pixels per image pixel
    cv::Point2f toImage(float x, float y) const { return origin + x * u + y * v; }
};

// The band of `length` x `thickness` around `center` running along
// `readingDir`, cut out at `scale` times its size.
Crop rectify(const cv::Mat& src, cv::Point2f center, cv::Point2f readingDir, float length,
             float thickness, float scale);

// A line the detector found, `length` x `thickness` around `center`, cut
// out to read along `readingDir`: a little room on its sides and
// `endMargin` thicknesses beyond its ends, small text magnified.
Crop cutLineBand(const cv::Mat& src, cv::Point2f center, cv::Point2f readingDir, float length,
                 float thickness, float endMargin);
// How far a line's text goes on beyond the crop cutLineBand gave it, whose
// ink lay in `inkBox`: the detector's box stops short where a drawing line
// crosses the text or a long stroke (ー, -) ends it. Looked for up to
// `reach` thicknesses out, in the rows of the text, taking in ink no further
// than `gap` thicknesses from the ink before it. In image units beyond each
// end of the box; {0, 0} when the text ends inside the crop.
struct Reach {
    float before = 0, after = 0;
};
Reach inkBeyondEnds(const cv::Mat& src, cv::Point2f center, cv::Point2f readingDir, float length,
                    float thickness, float endMargin, const cv::Rect& inkBox, float reach,
                    float gap);
// An upright column of stacked characters, cut out with room around it.
Crop cutColumnBox(const cv::Mat& src, const cv::Rect2f& box);
// How far a column's characters go on above and below its box: the
// detector often misses a small kana at its end (the レ of トイレ) or a
// character a drawing line crosses. Looked for up to `reach` column widths
// out, in the column's own width, taking in ink no further than `gap`
// widths from the ink before it. In image units; {0, 0} when the column
// ends inside its box.
Reach columnBeyondEnds(const cv::Mat& src, const cv::Rect2f& box, float reach, float gap);

// The ink of a crop as dark text on a light ground, with rules that run
// through the whole crop wiped out (with `crossingLines`, also lines that
// cross the text steeply, as the tool always reads), and the box around
// what is left.
struct Ink {
    cv::Mat grey; // dark on light, 0..255 stretched
    cv::Mat mask; // 255 where ink
    cv::Rect box;
    bool empty() const { return box.area() == 0; }
};

// `column`: the crop is an upright column of stacked characters (the
// crossing lines are those across it).
Ink findInk(const cv::Mat& bgr, bool crossingLines = true, bool column = false);

// The ink as Tesseract reads it best: `lineHeight` pixels high with
// `padding` of white around it. `sourcePixel`: the size of one pixel of
// the capture in the crop; with `smooth` > 0 the jagged edges of text drawn
// without anti-aliasing are softened by a blur of that many capture pixels.
cv::Mat forTesseract(const Ink& ink, int lineHeight, int padding, float sourcePixel = 1,
                     float smooth = 0);

// The ink with a little of its ground around it (`margin` ink heights), as
// the recogniser was trained on detector crops.
cv::Mat forRecogniser(const Ink& ink, float margin);

// A vertical column's characters laid side by side into one horizontal
// strip, so that the horizontal models read it. The column is cut into
// character cells at ink-free rows; `cellCount` is how many. Tesseract
// reads the cells top-aligned; the recogniser was trained on them `centred`
// on the strip's middle, as characters sit in a line.
Ink columnStrip(const Ink& column, int& cellCount, bool centred = false);

} // namespace letravo::ocrtool
