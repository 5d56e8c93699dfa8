/*
 * Turns the lines read from an image into two or three files that match line for line. All content
 * is built in memory, written and flushed under temporary names, and only then renamed into place,
 * the companions first and the main text last. A failure on the way removes the temporary files
 * and puts back the companions already replaced, so the order of these steps matters.
 */
#include "resultfile.h"

#include "lineconfidence.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace letravo::ocrtool {

namespace {

// Works byte by byte, which UTF-8 allows: these three values never occur inside a longer
// character. A CR LF pair becomes two blanks.
std::string singleLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    return out;
}

// Writes `content` to `path` and flushes it to the disk; on failure removes
// what was written and says why.
bool writeFileContent(const std::string& path, const std::string& content, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // A write may take fewer bytes than asked, so the loop goes on from `done`; one interrupted by
    // a signal before writing anything is simply tried again.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += size_t(n);
    }
    // Flushed before the caller renames the file, so that a crash cannot leave the final name on
    // content that never reached the disk. The close runs even when the flush failed, or the
    // descriptor would leak.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        error = path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string formatResultLine(int number, const TextLine& line) {
    std::string out = std::to_string(number) + ": " + singleLine(line.text);
    for (const cv::Point2f& p : line.corners) {
        // Whole pixels: the reader takes each field both as a decimal and
        // as a whole number, and a fraction would zero the pixel column.
        const long x = std::lround(p.x);
        // Halves round away from zero: a corner at (10.4, 5.5) is written as (10, 6).
        const long y = std::lround(p.y);
        out += ", (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    return out;
}

std::string formatOtherReadings(const TextLine& line) {
    std::string out;
    const std::string text = singleLine(line.text);
    std::vector<std::string> written;
    for (const std::string& other : line.others) {
        const std::string one = singleLine(other);
        // Compared after the blanks are put in: for the text "A B", the others "A<tab>B", "C", "C"
        // give just "C".
        if (one.empty() || one == text ||
            std::find(written.begin(), written.end(), one) != written.end())
            continue;
        out += (written.empty() ? "" : "\t") + one;
        written.push_back(one);
    }
    return out;
}

bool writeResultFiles(const std::string& textPath, const std::string& certaintyPath,
                      const std::vector<TextLine>& lines, std::string& error) {
    return writeResultFiles(textPath, certaintyPath, {}, lines, error);
}

bool writeResultFiles(const std::string& textPath, const std::string& certaintyPath,
                      const std::string& alternativesPath, const std::vector<TextLine>& lines,
                      std::string& error) {
    std::string text, certainty, alternatives;
    // Every line adds one row to each file, even an empty one, since the row number is what ties
    // the files together.
    for (size_t i = 0; i < lines.size(); ++i) {
        text += formatResultLine(int(i) + 1, lines[i]) + "\n";
        certainty += formatCertainty(lines[i].certainty) + "\n";
        alternatives += formatOtherReadings(lines[i]) + "\n";
    }
    struct Companion {
        std::string path, content, temp, earlier;
        bool hadEarlier = false;
    };
    std::vector<Companion> companions{{certaintyPath, certainty, {}, {}}};
    if (!alternativesPath.empty())
        companions.push_back({alternativesPath, alternatives, {}, {}});
    // Beside its target, so that the rename stays within one file system.
    const std::string textTemp = textPath + ".tmp";
    if (!writeFileContent(textTemp, text, error))
        return false;
    for (size_t i = 0; i < companions.size(); ++i) {
        Companion& c = companions[i];
        c.temp = c.path + ".tmp";
        if (!writeFileContent(c.temp, c.content, error)) {
            // The file that failed was already removed by writeFileContent; only those completed
            // before it are left to clear.
            for (size_t j = 0; j < i; ++j)
                ::unlink(companions[j].temp.c_str());
            ::unlink(textTemp.c_str());
            return false;
        }
    }
    // The companions go in place first, the earlier ones kept aside under a
    // second name: should one of them or result.txt then fail to go in
    // place, they are put back, so that the files never speak of different
    // runs.
    const auto putBack = [&](size_t placed) {
        // `placed` counts the companions already renamed; one that had no earlier file is removed.
        for (size_t j = 0; j < placed; ++j) {
            const Companion& c = companions[j];
            if (c.hadEarlier)
                std::rename(c.earlier.c_str(), c.path.c_str());
            else
                ::unlink(c.path.c_str());
        }
    };
    for (size_t i = 0; i < companions.size(); ++i) {
        Companion& c = companions[i];
        // link() fails on an existing name, so a leftover from an interrupted run has to go first.
        c.earlier = c.path + ".earlier";
        ::unlink(c.earlier.c_str());
        // A hard link rather than a rename keeps the earlier file under its own name until the new
        // one replaces it.
        c.hadEarlier = ::link(c.path.c_str(), c.earlier.c_str()) == 0;
        if (std::rename(c.temp.c_str(), c.path.c_str()) != 0) {
            error = c.path + ": " + std::strerror(errno);
            for (size_t j = i; j < companions.size(); ++j)
                ::unlink(companions[j].temp.c_str());
            ::unlink(textTemp.c_str());
            // This companion was not replaced, so just its second name goes; putBack(i) restores
            // the ones before it.
            if (c.hadEarlier)
                ::unlink(c.earlier.c_str());
            putBack(i);
            return false;
        }
    }
    // Nothing after this rename can fail the call, so the main text needs no second name.
    if (std::rename(textTemp.c_str(), textPath.c_str()) != 0) {
        error = textPath + ": " + std::strerror(errno);
        ::unlink(textTemp.c_str());
        putBack(companions.size());
        return false;
    }
    for (const Companion& c : companions)
        if (c.hadEarlier)
            ::unlink(c.earlier.c_str());
    return true;
}

} // namespace letravo::ocrtool
