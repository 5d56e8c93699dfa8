#include "loosetext.h"

#include "disjointsets.h"
#include "imagefile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace letravo::ocrtool {

// A CAD screen's ground is one flat colour: the most common one, at 4 bits
// a channel.
cv::Vec3b groundColour(const cv::Mat& bgr) {
    std::vector<int> counts(4096, 0);
    for (int y = 0; y < bgr.rows; y += 2) {
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; x += 2)
            ++counts[(row[x][0] >> 4) << 8 | (row[x][1] >> 4) << 4 | (row[x][2] >> 4)];
    }
    const int bin = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
    return {uchar((bin >> 8) * 16 + 8), uchar(((bin >> 4) & 15) * 16 + 8),
            uchar((bin & 15) * 16 + 8)};
}

cv::Mat inkOf(const cv::Mat& bgr, const cv::Vec3b& ground) {
    cv::Mat diff;
    cv::absdiff(bgr, cv::Scalar(ground[0], ground[1], ground[2]), diff);
    std::array<cv::Mat, 3> channels;
    cv::split(diff, channels.data());
    return cv::max(cv::max(channels[0], channels[1]), channels[2]) > 60;
}

namespace {

constexpr float pi = 3.14159265f;

// Leaders and lines at a slant cross labels as well, and joined to a line
// the characters it crosses are one piece far larger than text. No stroke
// of a character the search takes is as long.
cv::Mat slantedLines(const cv::Mat& ink, int lineLength) {
    cv::Mat slanted(ink.size(), CV_8U, cv::Scalar(0));
    std::vector<cv::Vec4i> segments;
    cv::HoughLinesP(ink, segments, 1, pi / 180, lineLength / 2, lineLength, 2);
    for (const cv::Vec4i& g : segments)
        cv::line(slanted, {g[0], g[1]}, {g[2], g[3]}, cv::Scalar(255), 3);
    return slanted & ink;
}

} // namespace

cv::Mat drawingLines(const cv::Mat& ink, int lineLength, bool slanted) {
    cv::Mat across, down;
    cv::morphologyEx(ink, across, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {lineLength, 1}));
    cv::morphologyEx(ink, down, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {1, lineLength}));
    cv::Mat lines = across | down;
    if (slanted)
        lines |= slantedLines(ink & ~lines, lineLength);
    return lines;
}

namespace {

struct Piece {
    cv::Rect box;
    bool stroke = false;           // one straight stroke: a tick, a dash, a hatch end, an l
    bool diagonal = false;         // ... at 45 or 135 degrees: the end of a hatch line, mostly
    bool attached = false;         // touches a drawing line
    std::vector<cv::Point> points; // its ink, in pixels of the image
};

// What differs from the ground, and the long straight lines in it.
struct Ink {
    cv::Mat mask; // without the lines
    cv::Mat lines;
};

Ink inkWithoutLines(const cv::Mat& inkMask, const LooseTextSettings& s) {
    Ink ink;
    // Walls, axes and dimension lines run through and beside labels; without
    // them the characters stand apart.
    ink.lines = drawingLines(inkMask, s.lineLength, false);
    ink.mask = inkMask & ~ink.lines;
    // A character a slanted line crosses stays a character: the ticks and
    // arrowheads it would be taken for are on level and upright lines.
    if (s.slantedLines)
        ink.mask &= ~slantedLines(ink.mask, s.lineLength);
    return ink;
}

// Which of the `count` labelled pieces touch (or lie a pixel from) a line.
std::vector<bool> touchingLines(const cv::Mat& labels, int count, const cv::Mat& lines) {
    std::vector<bool> attached(size_t(count), false);
    cv::Mat nearLine;
    cv::dilate(lines, nearLine, cv::Mat());
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const uchar* line = nearLine.ptr<uchar>(y);
        for (int x = 0; x < labels.cols; ++x) {
            if (line[x] && label[x])
                attached[size_t(label[x])] = true;
        }
    }
    return attached;
}

// The connected pieces of `ink` small enough to be characters, apart from
// those `taken` by the detector's boxes.
std::vector<Piece> piecesOf(const Ink& ink, const cv::Mat& taken, const LooseTextSettings& s) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink.mask, labels, stats, centroids, 8);
    // Pieces that touch a drawing line are mostly its ticks, arrowheads and
    // the stubs of lines meeting it.
    const std::vector<bool> attached = touchingLines(labels, count, ink.lines);
    std::vector<Piece> pieces;
    for (int i = 1; i < count; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH),
                           stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (box.height > s.maxHeight || box.width > s.maxHeight)
            continue;
        const cv::Point c(int(centroids.at<double>(i, 0)), int(centroids.at<double>(i, 1)));
        if (taken.at<uchar>(c) || taken.at<uchar>(box.y + box.height / 2, box.x + box.width / 2))
            continue;
        Piece piece;
        piece.box = box;
        piece.attached = attached[size_t(i)];
        if (std::max(box.width, box.height) >= 4) {
            std::vector<cv::Point> points;
            cv::findNonZero(labels(box) == i, points);
            const cv::RotatedRect area = cv::minAreaRect(points);
            const cv::Size2f size = area.size;
            const float thin = std::min(size.width, size.height);
            const float longSide = std::max(size.width, size.height);
            piece.stroke = thin <= 3.5f && longSide >= 4 * thin;
            const float along = size.width >= size.height ? area.angle : area.angle + 90;
            const float folded = std::fmod(std::abs(along) + 180.0f, 90.0f); // 45: diagonal
            piece.diagonal = piece.stroke && std::abs(folded - 45) <= s.diagonalSlack;
            // Text this large has strokes of 3 pixels and more; door swings
            // and other arcs are drawn one pixel wide.
            if (longSide >= s.hairlineSize) {
                cv::Mat core;
                cv::erode(labels(box) == i, core, cv::Mat());
                piece.stroke |= cv::countNonZero(core) == 0;
            }
            piece.points = std::move(points);
        } else {
            cv::findNonZero(labels(box) == i, piece.points);
        }
        for (cv::Point& p : piece.points)
            p += box.tl();
        pieces.push_back(piece);
    }
    return pieces;
}

// Pieces join into a row when one lies within the other's height with a
// small gap between them, into a character when one sits above the other
// (the dot of i, the strokes of 三, the halves of =), and into a line at an
// angle when pieces of like size all but touch.
std::vector<std::vector<int>> rowsOf(const std::vector<Piece>& pieces, const LooseTextSettings& s) {
    const int n = int(pieces.size());
    DisjointSets sets(n);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const cv::Rect &a = pieces[i].box, &b = pieces[j].box;
            const int high = std::max(a.height, b.height);
            const int low = std::min(a.height, b.height);
            const int overlapY = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            const int gapX = std::max(b.x - (a.x + a.width), a.x - (b.x + b.width));
            const int overlapX = -gapX;
            const int gapY = -overlapY;
            const bool sideBySide = overlapY >= 0.6f * low && gapX <= s.maxGap * high;
            const bool stacked = overlapX >= 0.5f * std::min(a.width, b.width) &&
                                 gapY <= 0.3f * std::max(a.width, b.width) &&
                                 std::max(a.y + a.height, b.y + b.height) - std::min(a.y, b.y) <=
                                     1.3f * std::max(a.width, b.width);
            const float sizeA = float(std::max(a.width, a.height));
            const float sizeB = float(std::max(b.width, b.height));
            const float big = std::max(sizeA, sizeB);
            const float distance = std::hypot(float(std::max(0, gapX)), float(std::max(0, gapY)));
            // A straight stroke at 45 or 135 degrees near a character is
            // mostly the end of a hatch line the wiping left, not the next
            // character of its row (level or at an angle).
            const bool neitherDiagonal = !pieces[i].diagonal && !pieces[j].diagonal;
            const bool close = neitherDiagonal && std::min(sizeA, sizeB) >= 0.4f * big &&
                               distance <= s.angledGap * big;
            if ((sideBySide && neitherDiagonal) || stacked || close)
                sets.join(i, j);
        }
    }
    return sets.groups();
}

struct Row {
    cv::RotatedRect rect;
    float length = 0, thickness = 0;
};

// The box of a row of pieces. Its direction runs through the middles of
// its characters; nearly level or upright, or a single character, it is
// read as it stands.
Row rowBox(const std::vector<Piece>& pieces, const std::vector<int>& g) {
    cv::Rect box = pieces[g[0]].box;
    std::vector<cv::Point> points;
    for (int i : g) {
        box |= pieces[i].box;
        points.insert(points.end(), pieces[i].points.begin(), pieces[i].points.end());
    }
    const float level = std::sin(5 * pi / 180), upright = std::cos(5 * pi / 180);
    float biggest = 0;
    for (int i : g)
        biggest = std::max<float>(biggest, std::max(pieces[i].box.width, pieces[i].box.height));
    std::vector<cv::Point2f> middles;
    for (int i : g) {
        const cv::Rect& r = pieces[i].box;
        if (std::max(r.width, r.height) >= 0.5f * biggest)
            middles.push_back({r.x + r.width / 2.0f, r.y + r.height / 2.0f});
    }
    Row row;
    cv::RotatedRect& rect = row.rect;
    float& length = row.length;
    float& thickness = row.thickness;
    bool angled = false;
    if (middles.size() >= 2) {
        cv::Point2f mean(0, 0);
        for (const cv::Point2f& m : middles)
            mean += m;
        mean *= 1.0f / float(middles.size());
        float sxx = 0, syy = 0, sxy = 0;
        for (const cv::Point2f& m : middles) {
            sxx += (m.x - mean.x) * (m.x - mean.x);
            syy += (m.y - mean.y) * (m.y - mean.y);
            sxy += (m.x - mean.x) * (m.y - mean.y);
        }
        const float theta = 0.5f * std::atan2(2 * sxy, sxx - syy);
        const cv::Point2f u(std::cos(theta), std::sin(theta)), v(-u.y, u.x);
        float lo = 1e9f, hi = -1e9f, lo2 = 1e9f, hi2 = -1e9f, spread = 0;
        for (const cv::Point2f& m : middles)
            spread = std::max(spread, std::abs((m - mean).dot(u)));
        for (const cv::Point& p : points) {
            const cv::Point2f d = cv::Point2f(p) - mean;
            lo = std::min(lo, d.dot(u));
            hi = std::max(hi, d.dot(u));
            lo2 = std::min(lo2, d.dot(v));
            hi2 = std::max(hi2, d.dot(v));
        }
        length = hi - lo + 1;
        thickness = hi2 - lo2 + 1;
        const float slope = std::abs(u.y);
        angled = 2 * spread >= 0.5f * biggest && slope > level && slope < upright;
        if (angled) {
            const cv::Point2f centre = mean + u * ((lo + hi) / 2) + v * ((lo2 + hi2) / 2);
            rect =
                cv::RotatedRect(centre, cv::Size2f(std::max(length, 1.05f * thickness), thickness),
                                theta * 180 / pi);
        }
    }
    if (!angled) {
        rect = cv::RotatedRect(cv::Point2f(box.x + box.width / 2.0f, box.y + box.height / 2.0f),
                               cv::Size2f(float(box.width), float(box.height)), 0);
        thickness = float(std::min(box.width, box.height));
        length = float(std::max(box.width, box.height));
        // A tall row is a column or a label turned on its side; a short
        // one is read as it stands, whatever its height.
        if (length < 1.5f * thickness)
            thickness = float(box.height);
    }
    return row;
}

} // namespace

namespace {

// How far apart two lines' courses are, in degrees (0-90).
float turnedBy(float a, float b) {
    const float d = std::fmod(std::abs(a - b), 180.0f);
    return std::min(d, 180 - d);
}

// The course of a row's ink: that of its narrowest box (the middles of a
// kanji's parts side by side would tilt a line through them).
struct Course {
    cv::Point2f centre;
    float length = 0, thickness = 0, angle = 0;
};

Course courseOf(const std::vector<cv::Point>& points) {
    if (points.empty())
        return {};
    const cv::RotatedRect r = cv::minAreaRect(points);
    Course c;
    c.centre = r.center;
    c.length = std::max(r.size.width, r.size.height) + 1;
    c.thickness = std::min(r.size.width, r.size.height) + 1;
    c.angle = r.size.width >= r.size.height ? r.angle : r.angle + 90.0f;
    return c;
}

} // namespace

std::vector<std::optional<cv::RotatedRect>>
angledRowsThrough(const cv::Mat& bgr, const std::vector<cv::RotatedRect>& seeds,
                  const LooseTextSettings& s, float gap) {
    std::vector<std::optional<cv::RotatedRect>> out(seeds.size());
    if (bgr.empty() || seeds.empty())
        return out;
    // Only level and upright lines go: the row grows along an angled
    // label's own ink, which a slanted line's removal would cut.
    LooseTextSettings levelOnly = s;
    levelOnly.slantedLines = false;
    const Ink ink = inkWithoutLines(inkOf(bgr, groundColour(bgr)), levelOnly);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink.mask, labels, stats, centroids, 8);
    auto boxOf = [&](int i) {
        return cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                        stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    };
    // Pieces touching a drawing line are mostly its ticks and the stubs of
    // lines meeting it.
    const std::vector<bool> attached = touchingLines(labels, count, ink.lines);
    auto pointsOf = [&](int i) {
        const cv::Rect b = boxOf(i);
        std::vector<cv::Point> points;
        cv::findNonZero(labels(b) == i, points);
        for (cv::Point& p : points)
            p += b.tl();
        return points;
    };
    // A tick, a dash, a line through the seed: no character of its own.
    auto isStroke = [&](int i) {
        const cv::Size2f size = cv::minAreaRect(pointsOf(i)).size;
        const float thin = std::min(size.width, size.height);
        return thin <= 3.5f && std::max(size.width, size.height) >= 4 * thin;
    };
    for (size_t k = 0; k < seeds.size(); ++k) {
        const cv::RotatedRect& seed = seeds[k];
        const float length = std::max(seed.size.width, seed.size.height);
        cv::Point2f corners[4];
        seed.points(corners);
        const std::vector<cv::Point2f> seedPolygon(corners, corners + 4);
        const cv::Rect seedBox = seed.boundingRect();
        // The seed's own pieces; the detector's box of a character at an
        // angle may hold only part of it, so the line is as thick as its
        // largest character at least.
        std::vector<int> own;
        float largestOwn = 0;
        for (int i = 1; i < count; ++i) {
            const cv::Rect b = boxOf(i);
            if ((b & seedBox).area() == 0 || std::max(b.width, b.height) > s.maxHeight)
                continue;
            const cv::Point2f c(float(centroids.at<double>(i, 0)),
                                float(centroids.at<double>(i, 1)));
            if (cv::pointPolygonTest(seedPolygon, c, false) < 0 &&
                (!b.contains(seed.center) || std::max(b.width, b.height) > 3 * length ||
                 isStroke(i)))
                continue;
            own.push_back(i);
            largestOwn = std::max(largestOwn, float(std::max(b.width, b.height)));
        }
        if (own.empty())
            continue;
        std::vector<cv::Point> ownPoints;
        for (int i : own) {
            const std::vector<cv::Point> p = pointsOf(i);
            ownPoints.insert(ownPoints.end(), p.begin(), p.end());
        }
        // A level box around a line at an angle is as thick as the line is
        // long: then the line is as thick as its own ink. (One character's
        // ink has no course of its own.)
        const Course ownCourse = courseOf(ownPoints);
        const bool ownLine = own.size() >= 2 && ownCourse.length >= 1.8f * ownCourse.thickness;
        const float thickness =
            std::max(largestOwn, ownLine && turnedBy(ownCourse.angle, seed.angle) > s.angledMin
                                     ? ownCourse.thickness
                                     : std::min(seed.size.width, seed.size.height));
        if (thickness < s.minHeight)
            continue;
        // Characters are no larger than the line is thick; the drawing's
        // longer strokes (a leader, a hatch line) are not followed.
        const float largest = 1.2f * thickness;
        const float reach = length + 4 * thickness;
        const cv::Rect window =
            cv::Rect(cv::Point(int(seed.center.x - reach), int(seed.center.y - reach)),
                     cv::Size(int(2 * reach), int(2 * reach))) &
            cv::Rect(0, 0, labels.cols, labels.rows);
        std::vector<int> near = own;
        std::vector<bool> inSeed(own.size(), true);
        for (int i = 1; i < count; ++i) {
            const cv::Rect b = boxOf(i);
            if ((b & window).area() == 0 || std::max(b.width, b.height) > largest ||
                std::max(b.width, b.height) < 0.25f * thickness ||
                std::find(own.begin(), own.end(), i) != own.end() ||
                (attached[size_t(i)] && std::max(b.width, b.height) < 0.6f * thickness))
                continue;
            near.push_back(i);
            inSeed.push_back(false);
        }
        // The row grows from the seed's pieces to those that all but touch
        // them, as the characters of a label do and its neighbours do not.
        std::vector<bool> member = inSeed;
        std::vector<size_t> frontier;
        for (size_t j = 0; j < near.size(); ++j) {
            if (member[j])
                frontier.push_back(j);
        }
        while (!frontier.empty()) {
            const cv::Rect a = boxOf(near[frontier.back()]);
            frontier.pop_back();
            for (size_t j = 0; j < near.size(); ++j) {
                if (member[j])
                    continue;
                const cv::Rect b = boxOf(near[j]);
                const int gapX = std::max(b.x - (a.x + a.width), a.x - (b.x + b.width));
                const int gapY = std::max(b.y - (a.y + a.height), a.y - (b.y + b.height));
                if (std::hypot(float(std::max(0, gapX)), float(std::max(0, gapY))) <=
                    gap * thickness) {
                    member[j] = true;
                    frontier.push_back(j);
                }
            }
        }
        std::vector<cv::Point> points;
        for (size_t j = 0; j < near.size(); ++j) {
            if (member[j]) {
                const std::vector<cv::Point> p = pointsOf(near[j]);
                points.insert(points.end(), p.begin(), p.end());
            }
        }
        const Course row = courseOf(points);
        // Only a row at an angle: level and upright lines are cut longer
        // where their ink goes on (linecrop.h, inkBeyondEnds). Two
        // characters set a little apart across the line, or the stubs a
        // drawing line leaves beside them, tilt it by some degrees; a row
        // truly at an angle fills far less of its upright box than of its
        // own.
        const float slope = std::abs(std::sin(row.angle * pi / 180));
        if (slope < std::sin(s.angledMin * pi / 180) || slope > std::cos(s.angledMin * pi / 180) ||
            row.length < 1.5f * row.thickness || row.thickness > 1.5f * thickness ||
            row.thickness < 0.6f * thickness ||
            row.length * row.thickness > s.angledFill * float(cv::boundingRect(points).area()))
            continue;
        // The seed's own ink, where it is a line, holds the course; a row
        // on the seed's course takes its place only where it is longer.
        if ((ownLine && turnedBy(row.angle, ownCourse.angle) > s.angledMin) ||
            (turnedBy(row.angle, seed.angle) < s.angledMin && row.length < 1.25f * length))
            continue;
        out[k] = cv::RotatedRect(row.centre, cv::Size2f(row.length, row.thickness), row.angle);
    }
    return out;
}

std::vector<cv::RotatedRect> findLooseText(const cv::Mat& bgr,
                                           const std::vector<cv::RotatedRect>& found,
                                           const std::vector<cv::Rect>& outlined,
                                           const LooseTextSettings& s,
                                           const std::string& debugImage) {
    if (bgr.empty())
        return {};
    const Ink ink = inkWithoutLines(inkOf(bgr, groundColour(bgr)), s);
    // Ink the detector already took is not looked at again.
    cv::Mat taken(ink.mask.size(), CV_8U, cv::Scalar(0));
    for (const cv::RotatedRect& r : found) {
        cv::Point2f p[4];
        cv::RotatedRect(r.center, r.size + cv::Size2f(4, 4), r.angle).points(p);
        std::vector<cv::Point> poly(p, p + 4);
        cv::fillConvexPoly(taken, poly, cv::Scalar(255));
    }
    // Labels in outlines are read on their own, and their outlines are
    // drawing.
    for (const cv::Rect& r : outlined)
        taken(r & cv::Rect(0, 0, taken.cols, taken.rows)).setTo(255);
    const std::vector<Piece> pieces = piecesOf(ink, taken, s);
    const std::vector<std::vector<int>> groups = rowsOf(pieces, s);

    std::vector<Row> rows;
    for (const auto& g : groups) {
        // A row needs a character of its own, not only strokes and marks
        // on the drawing's lines.
        const bool character = std::any_of(g.begin(), g.end(), [&](int i) {
            return !pieces[i].stroke && !pieces[i].attached && pieces[i].box.height >= s.minHeight;
        });
        if (!character)
            continue;
        const Row row = rowBox(pieces, g);
        if (row.thickness < s.minHeight || row.thickness > s.maxHeight ||
            row.length > 15 * row.thickness)
            continue;
        // A leftover of a label the detector found in part is not a label.
        const float margin = s.clearance * row.thickness;
        const cv::RotatedRect grown(
            row.rect.center, row.rect.size + cv::Size2f(2 * margin, 2 * margin), row.rect.angle);
        const bool near = std::any_of(found.begin(), found.end(), [&](const cv::RotatedRect& r) {
            std::vector<cv::Point2f> meet;
            return cv::rotatedRectangleIntersection(grown, r, meet) != cv::INTERSECT_NONE;
        });
        if (!near)
            rows.push_back(row);
    }
    if (int(rows.size()) > s.maxBoxes) {
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.thickness > b.thickness; });
        rows.resize(size_t(s.maxBoxes));
    }
    if (!debugImage.empty()) {
        cv::Mat shown;
        cv::cvtColor(ink.mask, shown, cv::COLOR_GRAY2BGR);
        shown.setTo(cv::Scalar(0, 0, 128), taken & ~ink.mask);
        for (const Piece& piece : pieces)
            cv::rectangle(shown, piece.box,
                          piece.stroke     ? cv::Scalar(255, 0, 0)
                          : piece.attached ? cv::Scalar(0, 0, 255)
                                           : cv::Scalar(0, 255, 0));
        for (const Row& r : rows) {
            cv::Point2f p[4];
            r.rect.points(p);
            for (int k = 0; k < 4; ++k)
                cv::line(shown, p[k], p[(k + 1) % 4], cv::Scalar(0, 255, 255));
        }
        writeImage(debugImage, shown);
    }
    std::vector<cv::RotatedRect> out;
    for (const Row& r : rows)
        out.push_back(r.rect);
    return out;
}

} // namespace letravo::ocrtool
