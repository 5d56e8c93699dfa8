#include "linecrop.h"

#include "planegeometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

namespace letravo::ocrtool {

Crop rectify(const cv::Mat& src, cv::Point2f center, cv::Point2f readingDir, float length,
             float thickness, float scale) {
    Crop c;
    const cv::Point2f u = readingDir * (1.0f / norm(readingDir));
    const cv::Point2f v(-u.y, u.x);
    c.scale = scale;
    c.u = u / scale;
    c.v = v / scale;
    c.origin = center - u * (length / 2) - v * (thickness / 2);
    const cv::Size size(std::max(1, int(std::lround(length * scale))),
                        std::max(1, int(std::lround(thickness * scale))));
    cv::Mat m = (cv::Mat_<double>(2, 3) << c.u.x, c.v.x, c.origin.x, c.u.y, c.v.y, c.origin.y);
    cv::warpAffine(src, c.image, m, size, cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return c;
}

namespace {

// Text some 64 pixels high: the size the readers do best on; large text
// is left as it is.
float magnification(float thickness) {
    return std::clamp(64.0f / thickness, 1.0f, 4.0f);
}

} // namespace

Crop cutLineBand(const cv::Mat& src, cv::Point2f center, cv::Point2f readingDir, float length,
                 float thickness, float endMargin) {
    const float margin = 0.15f * thickness;
    // The ends get more room: the detector's box often stops short of the
    // first or last character.
    return rectify(src, center, readingDir, length + 2 * endMargin * thickness,
                   thickness + 2 * margin, magnification(thickness));
}

Reach inkBeyondEnds(const cv::Mat& src, cv::Point2f center, cv::Point2f readingDir, float length,
                    float thickness, float endMargin, const cv::Rect& inkBox, float reach,
                    float gap) {
    const Crop wide = cutLineBand(src, center, readingDir, length, thickness, endMargin + reach);
    const Ink ink = findInk(wide.image);
    const int rows0 = std::clamp(inkBox.y, 0, ink.mask.rows);
    const int rows1 = std::clamp(inkBox.y + inkBox.height, rows0, ink.mask.rows);
    if (ink.empty() || rows1 == rows0)
        return {};
    cv::Mat columns; // per column of the wide crop: any ink in the text's rows
    cv::reduce(ink.mask.rowRange(rows0, rows1), columns, 0, cv::REDUCE_MAX);
    const uchar* has = columns.ptr<uchar>(0);
    const int n = columns.cols;
    // The narrow crop inside the wide one, and the detector's box.
    const int narrowStart = int(std::lround(reach * thickness * wide.scale));
    const int boxStart = int(std::lround((reach + endMargin) * thickness * wide.scale));
    const int boxEnd = n - boxStart, narrowEnd = n - narrowStart;
    const int maxGap = std::max(1, int(std::lround(gap * thickness * wide.scale)));
    auto walk = [&](int from, int step) {
        int last = from, blank = 0;
        for (int x = from + step; x >= 0 && x < n && blank <= maxGap; x += step) {
            if (has[x]) {
                last = x;
                blank = 0;
            } else {
                ++blank;
            }
        }
        return last;
    };
    Reach r;
    // Only text that reaches the narrow crop's edge is followed: what ends
    // inside it was cut whole.
    const int first = walk(narrowStart + inkBox.x, -1);
    if (first <= narrowStart)
        r.before = float(boxStart - first) / wide.scale;
    const int last = walk(narrowStart + inkBox.x + inkBox.width - 1, 1);
    if (last >= narrowEnd - 1)
        r.after = float(last + 1 - boxEnd) / wide.scale;
    return r;
}

Crop cutColumnBox(const cv::Mat& src, const cv::Rect2f& box) {
    const float margin = 0.15f * box.width;
    const cv::Point2f center = (box.tl() + box.br()) * 0.5f;
    return rectify(src, center, {1, 0}, box.width + 2 * margin, box.height + 2 * margin,
                   magnification(box.width));
}

Reach columnBeyondEnds(const cv::Mat& src, const cv::Rect2f& box, float reach, float gap) {
    const float out = reach * box.width;
    const cv::Rect2f tall(box.x, box.y - out, box.width, box.height + 2 * out);
    const Crop crop = cutColumnBox(src, tall);
    const Ink ink = findInk(crop.image, true, true);
    if (ink.empty())
        return {};
    // The column's own width in the tall crop (cutColumnBox leaves a margin
    // of 0.15 widths on every side).
    const float margin = 0.15f * box.width * crop.scale;
    const int x0 = std::clamp(int(std::lround(margin)), 0, ink.mask.cols);
    const int x1 = std::clamp(int(std::lround(margin + box.width * crop.scale)), x0, ink.mask.cols);
    if (x1 == x0)
        return {};
    cv::Mat rows; // per row of the tall crop: any ink in the column's width
    cv::reduce(ink.mask.colRange(x0, x1), rows, 1, cv::REDUCE_MAX);
    const int n = rows.rows;
    auto has = [&](int y) { return rows.at<uchar>(y, 0) != 0; };
    const int boxTop = int(std::lround(margin + out * crop.scale));
    const int boxBottom = int(std::lround(margin + (out + box.height) * crop.scale));
    // The column's ink inside its box.
    int top = -1, bottom = -1;
    for (int y = std::max(0, boxTop); y < std::min(n, boxBottom); ++y) {
        if (has(y)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {};
    const int maxGap = std::max(1, int(std::lround(gap * box.width * crop.scale)));
    auto walk = [&](int from, int step) {
        int last = from, blank = 0;
        for (int y = from + step; y >= 0 && y < n && blank <= maxGap; y += step) {
            if (has(y)) {
                last = y;
                blank = 0;
            } else {
                ++blank;
            }
        }
        return last;
    };
    Reach r;
    const int first = walk(top, -1), last = walk(bottom, 1);
    if (first < boxTop)
        r.before = float(boxTop - first) / crop.scale;
    if (last >= boxBottom)
        r.after = float(last + 1 - boxBottom) / crop.scale;
    return r;
}

namespace {

// Drawing lines that cross the text steeply (leaders, walls, the extension
// lines of dimensions): straight runs of ink from the crop's top edge to its
// bottom edge, which no character of the line reaches, since the crop has
// room above and below its text. Only the line's own width is taken out:
// where a character's stroke joins it, the ink there is wider than the line
// and stays. Lines within 30 degrees of the text are left to the rules
// along it, so that 一, ー and the bars of = and ± are never taken.
void wipeCrossingLines(cv::Mat& mask, cv::Mat& grey, double ground) {
    const int rows = mask.rows, cols = mask.cols;
    if (rows < 8)
        return;
    std::vector<cv::Vec4i> segments;
    cv::HoughLinesP(mask, segments, 1, pi / 180, std::max(4, rows / 3), 0.6 * rows,
                    2 + 0.05 * rows);
    const float steep = std::tan(30 * pi / 180);
    for (const cv::Vec4i& sgm : segments) {
        const float dx = float(sgm[2] - sgm[0]), dy = float(sgm[3] - sgm[1]);
        if (std::abs(dy) < steep * std::abs(dx) || dy == 0)
            continue;
        const float slope = dx / dy; // x step per row
        auto xAt = [&](int y) { return float(sgm[0]) + (float(y) - float(sgm[1])) * slope; };
        // Per row: the run of ink around the line, [left, right).
        std::vector<std::pair<int, int>> runs(size_t(rows), {0, 0});
        int inside = 0, covered = 0;
        std::vector<int> widths;
        for (int y = 0; y < rows; ++y) {
            const int x = int(std::lround(xAt(y)));
            if (x < 0 || x >= cols)
                continue;
            ++inside;
            const uchar* m = mask.ptr<uchar>(y);
            int hit = -1;
            for (int k : {0, -1, 1, -2, 2}) {
                if (x + k >= 0 && x + k < cols && m[x + k]) {
                    hit = x + k;
                    break;
                }
            }
            if (hit < 0)
                continue;
            ++covered;
            int l = hit, r = hit + 1;
            while (l > 0 && m[l - 1])
                --l;
            while (r < cols && m[r])
                ++r;
            runs[size_t(y)] = {l, r};
            widths.push_back(r - l);
        }
        // From edge to edge: a character's stroke stops short of the room
        // left above and below the text.
        auto reached = [&](int y) { return runs[size_t(y)].second > 0; };
        if (inside < 0.8 * rows || covered < 0.92 * inside || !(reached(0) || reached(1)) ||
            !(reached(rows - 1) || reached(rows - 2)))
            continue;
        std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
        const int lineWidth = widths[widths.size() / 2];
        for (int y = 0; y < rows; ++y) {
            const auto [l, r] = runs[size_t(y)];
            if (r - l == 0 || r - l > lineWidth + 2)
                continue;
            mask.row(y).colRange(l, r).setTo(0);
            grey.row(y).colRange(l, r).setTo(ground);
        }
    }
}

} // namespace

Ink findInk(const cv::Mat& bgr, bool crossingLines, bool column) {
    Ink ink;
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Mat bin;
    cv::threshold(grey, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // The ground is the larger part of a text crop.
    if (2 * size_t(cv::countNonZero(bin)) < bin.total()) {
        grey = 255 - grey;
        bin = 255 - bin;
    }
    cv::Mat mask = 255 - bin;
    const double ground = cv::mean(grey, bin)[0];
    for (int y = 0; y < mask.rows; ++y) {
        if (cv::countNonZero(mask.row(y)) > 0.85 * mask.cols) {
            mask.row(y).setTo(0);
            grey.row(y).setTo(ground);
        }
    }
    for (int x = 0; x < mask.cols; ++x) {
        if (cv::countNonZero(mask.col(x)) > 0.95 * mask.rows) {
            mask.col(x).setTo(0);
            grey.col(x).setTo(ground);
        }
    }
    if (crossingLines && column) {
        // Across a column: a wall or a hatching line from side to side.
        cv::Mat acrossMask = mask.t(), acrossGrey = grey.t();
        wipeCrossingLines(acrossMask, acrossGrey, ground);
        mask = acrossMask.t();
        grey = acrossGrey.t();
    } else if (crossingLines) {
        wipeCrossingLines(mask, grey, ground);
    }
    // Dash runs and rules that enter the crop from its ends: thin pieces that
    // touch the left or right edge, and the thin pieces in line with them.
    // Thin is against the text's size: the crop's height for a line, its
    // width for an upright column, whose every character would be thin
    // against the column's length.
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    std::vector<bool> junk(size_t(count), false);
    const float unit = float(column ? mask.cols : mask.rows);
    const float thin = 0.25f * unit;
    auto isThin = [&](int i) { return stats.at<int>(i, cv::CC_STAT_HEIGHT) < thin; };
    for (int i = 1; i < count; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool atEnd = x == 0 || x + w >= mask.cols;
        // a flat piece (a dash, a rule along the text) or an upright bar
        // (a rule across the text's end)
        if (atEnd && (isThin(i) || (!column && w < 0.12 * unit && h > 0.75 * unit)))
            junk[size_t(i)] = true;
    }
    for (bool grown = true; grown;) {
        grown = false;
        for (int i = 1; i < count; ++i) {
            if (junk[size_t(i)] || !isThin(i))
                continue;
            const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
            const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
            const double cy = centroids.at<double>(i, 1);
            for (int j = 1; j < count && !junk[size_t(i)]; ++j) {
                if (!junk[size_t(j)])
                    continue;
                const int xj = stats.at<int>(j, cv::CC_STAT_LEFT);
                const int wj = stats.at<int>(j, cv::CC_STAT_WIDTH);
                const int gap = std::max(xj - (x + w), x - (xj + wj));
                if (gap < 0.3 * unit && std::abs(centroids.at<double>(j, 1) - cy) < 0.08 * unit)
                    junk[size_t(i)] = grown = true;
            }
        }
    }
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols; ++x) {
            if (junk[size_t(labels.at<int>(y, x))]) {
                mask.at<uchar>(y, x) = 0;
                grey.at<uchar>(y, x) = cv::saturate_cast<uchar>(ground);
            }
        }
    }

    // Ground to white and ink to black, so that the padding around the crop
    // is of the ground's own colour.
    const double inkLevel = cv::countNonZero(mask) ? cv::mean(grey, mask)[0] : 0;
    const double span = std::max(1.0, ground - inkLevel);
    grey.convertTo(ink.grey, CV_8U, 255.0 / span, -inkLevel * 255.0 / span);
    ink.mask = mask;
    ink.box = cv::boundingRect(mask);
    return ink;
}

cv::Mat forTesseract(const Ink& ink, int lineHeight, int padding, float sourcePixel, float smooth) {
    const int m = 2;
    cv::Rect r(ink.box.x - m, ink.box.y - m, ink.box.width + 2 * m, ink.box.height + 2 * m);
    r &= cv::Rect(0, 0, ink.grey.cols, ink.grey.rows);
    // A long line of low ink would become an image Tesseract crawls over.
    const double s =
        std::min(double(lineHeight) / std::max(1, ink.box.height), 4000.0 / std::max(1, r.width));
    cv::Mat scaled;
    cv::resize(ink.grey(r), scaled, cv::Size(), s, s, s > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
    if (smooth > 0)
        cv::GaussianBlur(scaled, scaled, cv::Size(), smooth * sourcePixel * s);
    cv::Mat out;
    cv::copyMakeBorder(scaled, out, padding, padding, padding, padding, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    return out;
}

cv::Mat forRecogniser(const Ink& ink, float margin) {
    const int m = std::max(2, int(std::lround(margin * ink.box.height)));
    cv::Mat out;
    cv::copyMakeBorder(ink.grey(ink.box), out, m, m, m, m, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

namespace {

// Small characters set close in a column touch, and no ink-free row parts
// them: a cell much taller than the column is wide is cut where its ink
// narrows to a waist near each expected boundary. A tall single character
// (1, I, a bar) has no waist and stays whole.
std::vector<std::pair<int, int>> splitTouchingCells(const cv::Mat& inkRows,
                                                    const std::vector<std::pair<int, int>>& cells,
                                                    int pitch) {
    std::vector<std::pair<int, int>> out;
    for (const auto& [top, bottom] : cells) {
        const int h = bottom - top;
        const int n = int(std::lround(h / (1.05 * pitch)));
        if (h <= 1.6 * pitch || n < 2) {
            out.push_back({top, bottom});
            continue;
        }
        std::vector<int> rowInk(static_cast<size_t>(h));
        double mean = 0;
        for (int y = 0; y < h; ++y) {
            rowInk[size_t(y)] = cv::countNonZero(inkRows.row(top + y));
            mean += rowInk[size_t(y)];
        }
        mean /= h;
        std::vector<int> cuts;
        const int reach = std::max(1, pitch / 4);
        for (int k = 1; k < n; ++k) {
            const int expected = h * k / n;
            int best = expected;
            for (int y = std::max(1, expected - reach); y <= std::min(h - 2, expected + reach);
                 ++y) {
                if (rowInk[size_t(y)] < rowInk[size_t(best)])
                    best = y;
            }
            if (rowInk[size_t(best)] <= 0.25 * mean)
                cuts.push_back(best);
        }
        int from = top;
        for (int c : cuts) {
            out.push_back({from, top + c});
            from = top + c + 1;
        }
        out.push_back({from, bottom});
    }
    return out;
}

} // namespace

Ink columnStrip(const Ink& column, int& cellCount, bool centred) {
    // Pieces (of 三, 二, ...) join while the cell stays about as tall as the
    // column is wide.
    std::vector<std::pair<int, int>> pieces;
    const cv::Mat inkRows = column.mask(column.box);
    for (int y = 0; y < inkRows.rows;) {
        if (cv::countNonZero(inkRows.row(y)) == 0) {
            ++y;
            continue;
        }
        int e = y;
        while (e < inkRows.rows && cv::countNonZero(inkRows.row(e)) > 0)
            ++e;
        pieces.push_back({y, e});
        y = e;
    }
    std::vector<std::pair<int, int>> cells;
    const int pitch = column.box.width;
    for (const auto& p : pieces) {
        if (!cells.empty() && p.second - cells.back().first <= 1.15 * pitch)
            cells.back().second = p.second;
        else
            cells.push_back(p);
    }
    cells = splitTouchingCells(inkRows, cells, pitch);
    // What a drawing line leaves of itself between two characters once it
    // is wiped across the column (a speck read as ・ or ー) is no character:
    // the smallest of a column's own, the small kana, are half as wide as
    // it and more.
    auto speck = [&](const std::pair<int, int>& c) {
        const cv::Rect ink = cv::boundingRect(inkRows.rowRange(c.first, c.second));
        return ink.height < 0.35 * pitch && ink.width < 0.5 * pitch;
    };
    if (!std::all_of(cells.begin(), cells.end(), speck))
        std::erase_if(cells, speck);
    const int gap = std::max(2, pitch / 4);
    const int stripWidth = int(cells.size()) * (column.box.width + gap);
    cv::Mat strip(column.box.height, std::max(1, stripWidth), CV_8U, cv::Scalar(255));
    int tallest = 1;
    for (const auto& c : cells)
        tallest = std::max(tallest, c.second - c.first);
    int x = 0;
    for (const auto& c : cells) {
        const int h = c.second - c.first;
        const int top = centred ? (tallest - h) / 2 : 0;
        const cv::Rect src(column.box.x, column.box.y + c.first, column.box.width, h);
        column.grey(src).copyTo(strip(cv::Rect(x, top, column.box.width, h)));
        x += column.box.width + gap;
    }
    cellCount = int(cells.size());
    strip = strip(cv::Rect(0, 0, std::max(1, x - gap), tallest)).clone();
    Ink stripInk;
    stripInk.grey = strip;
    stripInk.box = cv::Rect(0, 0, strip.cols, strip.rows);
    return stripInk;
}

} // namespace letravo::ocrtool
