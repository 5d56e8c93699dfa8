#include "resultfile.h"

#include "lineconfidence.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace letravo::ocrtool {

namespace {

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
        const long y = std::lround(p.y);
        out += ", (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    return out;
}

bool writeResultFiles(const std::string& textPath, const std::string& certaintyPath,
                      const std::vector<TextLine>& lines, std::string& error) {
    std::string text, certainty;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += formatResultLine(int(i) + 1, lines[i]) + "\n";
        certainty += formatCertainty(lines[i].certainty) + "\n";
    }
    const std::string textTemp = textPath + ".tmp";
    const std::string certaintyTemp = certaintyPath + ".tmp";
    if (!writeFileContent(textTemp, text, error))
        return false;
    if (!writeFileContent(certaintyTemp, certainty, error)) {
        ::unlink(textTemp.c_str());
        return false;
    }
    // The certainties go in place first, the earlier ones kept aside under a
    // second name: should result.txt then fail to go in place, they are put
    // back, so that the two files never speak of different runs.
    const std::string earlier = certaintyPath + ".earlier";
    ::unlink(earlier.c_str());
    const bool hadEarlier = ::link(certaintyPath.c_str(), earlier.c_str()) == 0;
    if (std::rename(certaintyTemp.c_str(), certaintyPath.c_str()) != 0) {
        error = certaintyPath + ": " + std::strerror(errno);
        ::unlink(certaintyTemp.c_str());
        ::unlink(textTemp.c_str());
        if (hadEarlier)
            ::unlink(earlier.c_str());
        return false;
    }
    if (std::rename(textTemp.c_str(), textPath.c_str()) != 0) {
        error = textPath + ": " + std::strerror(errno);
        ::unlink(textTemp.c_str());
        if (hadEarlier)
            std::rename(earlier.c_str(), certaintyPath.c_str());
        else
            ::unlink(certaintyPath.c_str());
        return false;
    }
    if (hadEarlier)
        ::unlink(earlier.c_str());
    return true;
}

} // namespace letravo::ocrtool
