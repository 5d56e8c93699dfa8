#include "resultfile.h"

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

bool writeResultFile(const std::string& path, const std::vector<TextLine>& lines,
                     std::string& error) {
    std::string content;
    for (size_t i = 0; i < lines.size(); ++i)
        content += formatResultLine(int(i) + 1, lines[i]) + "\n";

    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = temp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(n);
    }
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        error = temp + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace letravo::ocrtool
