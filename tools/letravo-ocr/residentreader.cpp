/*
 * Lets a short-lived process hand an image to a long-lived one over an abstract Unix socket, and
 * holds both ends of that exchange. readResident hashes the state of the program's files into an
 * identity, connects (starting a detached copy of its own executable if nobody answers), and sends
 * a header line, the image path and two descriptors. serveResident binds the name, loads its job
 * and then serves one connection at a time, comparing the identity before it runs anything. No
 * length is sent: each side takes the end of the other's stream as the end of the message.
 */
#include "residentreader.h"

#include "ocrformat/ocrfiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace letravo::ocrtool {

namespace {

// Raised whenever what goes over the socket changes.
constexpr int protocolVersion = 1;
// A large capture on one busy core has taken half a minute; a reader that
// has not answered in this long is taken for hung.
constexpr int replyTimeoutMs = 120'000;
// A reader just started binds its socket before it loads anything.
constexpr int startTimeoutMs = 3'000;
// A peer that connects has this long to hand over its job.
constexpr int requestTimeoutMs = 5'000;
// Bounds the reply as well: readResident passes it to readToEnd, so a longer answer counts as a
// failure.
constexpr size_t maxRequest = 64 * 1024;

// Owns one descriptor, -1 meaning none, and closes it on destruction. It can be moved but not
// copied, so two objects do not close the same number.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    // Swaps instead of closing: the descriptor held before passes to the source and closes with
    // it. For a temporary, as in `socket = connectTo(name)`, that is at the end of the statement.
    Fd& operator=(Fd&& o) noexcept {
        std::swap(m_fd, o.m_fd);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Passing the previous result as `h` chains several pieces into one hash, which then depends on
// their order.
std::uint64_t fnv1a(const void* data, size_t size, std::uint64_t h = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Zero-padded to 16 digits, so the width is constant: 255 gives "00000000000000ff". The 17th byte
// holds the terminator.
std::string hex(std::uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// Both ends build the address here, so a name too long for sun_path is cut the same way for each.
sockaddr_un abstractAddress(const std::string& name, socklen_t& length) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t n = std::min(name.size(), sizeof a.sun_path - 1);
    std::memcpy(a.sun_path + 1, name.data(), n); // sun_path[0] == 0: abstract
    // Every byte within the length belongs to an abstract name, zeros included. Passing sizeof a
    // instead would name a different socket, so the length stops right after the copied
    // characters.
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

// The kernel supplies these credentials; they are not something the peer sends. A query that fails
// counts as another user.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::getuid();
}

// Returns an empty Fd for every failure, so the caller cannot tell a missing listener from one of
// another user.
Fd connectTo(const std::string& name) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return fd;
    socklen_t length = 0;
    const sockaddr_un address = abstractAddress(name, length);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return Fd();
    // Anyone may bind an abstract name: a reader of another user would see
    // this user's images and could answer with anything.
    if (!peerIsThisUser(fd.get()))
        return Fd();
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a peer that has gone an error return; without it SIGPIPE would by
        // default end the process. A short send is normal and the loop continues after it.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Everything the peer sends until it closes its end, within `timeoutMs`;
// nullopt on a timeout, an error or more than `limit` bytes.
std::optional<std::string> readToEnd(int fd, int timeoutMs, size_t limit) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Recomputed on each pass against a fixed deadline, so a peer that trickles bytes, or a
        // run of interrupted polls, cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        // Zero bytes mean the peer has closed its sending side; this is the one exit that returns
        // data, possibly an empty string.
        if (n == 0)
            return bytes;
        bytes.append(buffer, size_t(n));
        if (bytes.size() > limit)
            return std::nullopt;
    }
}

// Starts a reader detached from the caller: in a session of its own, on
// /dev/null, holding none of the caller's descriptors (the cut command
// waits on the tool's pipes, and must not wait on the reader's).
void startReader() {
    // Everything that allocates is prepared before the fork: in the child of a multithreaded
    // process only async-signal-safe calls are allowed until execve.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("LETRAVO_OCR_SERVE=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char name[] = "letravo-ocr", mode[] = "--resident";
    char* argv[] = {name, mode, nullptr};

    // The first child starts a session and exits at once after forking again, so waitpid returns
    // quickly and leaves no zombie. The grandchild is not a session leader and so cannot pick up a
    // controlling terminal by opening one.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        // The standard descriptors are redirected first; close_range then closes everything from 3
        // up, normally including `null` itself.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0u, 0);
        // From the root folder the reader does not keep the caller's folder in use, and
        // /proc/self/exe starts the running binary wherever it lies. If either call fails the
        // grandchild ends with _exit, which skips the exit handlers inherited from the caller.
        if (::chdir("/") == 0)
            ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(127);
    }
    if (child > 0)
        ::waitpid(child, nullptr, 0);
}

} // namespace

// Hashes file metadata, not contents, so it is cheap enough to run for each cut, and a file merely
// touched also changes the result. The order of the files is part of the hash. An empty string
// means that one of ocrFiles is not there, and readResident then gives up.
std::string programIdentity(const fs::path& programFolder) {
    // Device, inode, size and modification time; all -1 for a file that
    // is not there.
    auto fileFields = [](const fs::path& path) {
        struct stat st {};
        std::array<std::int64_t, 5> fields{-1, -1, -1, -1, -1};
        if (::stat(path.c_str(), &st) == 0)
            fields = {std::int64_t(st.st_dev), std::int64_t(st.st_ino), std::int64_t(st.st_size),
                      std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
        return fields;
    };
    std::uint64_t h = fnv1a(&protocolVersion, sizeof protocolVersion);
    for (std::string_view file : letravo::ocr::ocrFiles) {
        const auto fields = fileFields(programFolder / file);
        if (fields[0] == -1)
            return {};
        h = fnv1a(fields.data(), sizeof fields, h);
    }
    // ONNX Runtime's folder is optional, but a reader that runs on it (or
    // on OpenCV without it) is another reader.
    const fs::path runtime = programFolder / letravo::ocr::ocrRuntimeFolder;
    // A missing file is not an error here: its five -1 values are hashed in its place, so adding
    // or removing one changes the identity too.
    for (std::string_view file :
         {letravo::ocr::ocrRuntimeLibraryFile, letravo::ocr::ocrDetectorFile,
          letravo::ocr::ocrClassifierFile, letravo::ocr::ocrRecogniserFile}) {
        const auto fields = fileFields(runtime / file);
        h = fnv1a(fields.data(), sizeof fields, h);
    }
    return hex(h);
}

// The folder is hashed as spelled, so two spellings of one folder give two names and two readers.
// An environment variable set to nothing counts as unset.
std::string residentName(const fs::path& programFolder) {
    if (const char* name = std::getenv("LETRAVO_OCR_RESIDENT_NAME"); name && *name)
        return name;
    const std::string folder = programFolder.string();
    return "letravo-ocr-" + std::to_string(::getuid()) + "-" +
           hex(fnv1a(folder.data(), folder.size()));
}

std::optional<JobOutcome> readResident(const fs::path& programFolder,
                                       const std::string& imagePath) {
    const std::string identity = programIdentity(programFolder);
    if (identity.empty())
        return std::nullopt;
    // Opened before any connection is tried, so an image that cannot be read does not cost the
    // start of a reader.
    Fd image(::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC));
    Fd folder(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!image || !folder)
        return std::nullopt;

    const std::string name = residentName(programFolder);
    Fd socket = connectTo(name);
    // Retries every 5 ms for up to 3 s after the start. Several callers may each start a reader at
    // once; one of them wins the bind, the others return from serveResident, and all callers
    // connect to the winner.
    if (!socket) {
        startReader();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(startTimeoutMs);
        while (!socket && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            socket = connectTo(name);
        }
        if (!socket)
            return std::nullopt;
    }

    // The first line is what the reader compares; all after the first line break is the path,
    // which may therefore hold line breaks itself.
    const std::string request =
        "job " + std::to_string(protocolVersion) + " " + identity + "\n" + imagePath;
    iovec data{const_cast<char*>(request.data()), request.size()};
    // Aligned because the CMSG macros access the buffer as a cmsghdr. CMSG_SPACE sizes it with
    // padding, while cmsg_len below takes CMSG_LEN, without the trailing padding.
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(2 * sizeof(int));
    // The order is part of the protocol: serveResident takes the first as the image and the second
    // as the folder.
    const int fds[2] = {image.get(), folder.get()};
    std::memcpy(CMSG_DATA(rights), fds, sizeof fds);
    ssize_t sent;
    do {
        sent = ::sendmsg(socket.get(), &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return std::nullopt;
    // The descriptors went with the first bytes, so what remains after a short sendmsg can follow
    // as plain data. The shutdown then ends readToEnd on the other side, while this side can still
    // receive the reply.
    if (size_t(sent) < request.size() && !sendAll(socket.get(), request.substr(size_t(sent))))
        return std::nullopt;
    ::shutdown(socket.get(), SHUT_WR);

    // "done CODE\nMESSAGE"; anything else (a refusal, a reader that ended
    // mid-job, silence) leaves the job to the caller.
    const std::optional<std::string> reply = readToEnd(socket.get(), replyTimeoutMs, maxRequest);
    // rfind from position 0 tests only the prefix. "done 3\nno text" has its line break at 6, so
    // the code is substr(5, 1), "3", and the message "no text".
    if (!reply || reply->rfind("done ", 0) != 0)
        return std::nullopt;
    const size_t end = reply->find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    char* last = nullptr;
    const std::string code = reply->substr(5, end - 5);
    const long exitCode = std::strtol(code.c_str(), &last, 10);
    // The whole field must be a number within an exit status's range: "12x" fails because strtol
    // stops at the x, and 256 is refused.
    if (code.empty() || *last != '\0' || exitCode < 0 || exitCode > 255)
        return std::nullopt;
    return JobOutcome{int(exitCode), reply->substr(end + 1)};
}

void serveResident(const std::string& name, const std::string& identity,
                   const std::function<CaptureJob()>& load, const std::function<void()>& quiet,
                   ResidentTimes times, const fs::path& programFolder) {
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return;
    socklen_t length = 0;
    const sockaddr_un address = abstractAddress(name, length);
    // The bind doubles as the lock that keeps one reader per name. An abstract name disappears
    // with its socket, so a reader that crashed leaves nothing to remove.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listener.get(), 16) != 0)
        return; // another reader serves
    // Loading comes after listen, so callers can connect meanwhile and wait in the backlog, and a
    // process that lost the bind never loads the models.
    const CaptureJob job = load();

    using Clock = std::chrono::steady_clock;
    Clock::time_point lastJob = Clock::now();
    bool quieted = true; // nothing to give back before the first job
    for (;;) {
        // Counted from the end of the last finished job; refused connections do not prolong the
        // reader's life. With 60 and 600 seconds, the loop wakes after 60 to call quiet, then
        // waits until 600 and returns.
        const Clock::time_point idleEnd = lastJob + std::chrono::seconds(times.idleSeconds);
        const Clock::time_point until =
            quieted ? idleEnd
                    : std::min(idleEnd, lastJob + std::chrono::seconds(times.quietSeconds));
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{listener.get(), POLLIN, 0};
        // A negative timeout would make poll wait forever. Clamped to 0, it still looks once for a
        // waiting connection before the reader goes idle or ends.
        const int ready = ::poll(&p, 1, int(std::max<long long>(0, left)));
        if (ready < 0 && errno == EINTR)
            continue;
        // When quietSeconds is not below idleSeconds, quiet is not called and the reader simply
        // returns.
        if (ready == 0 && !quieted && until < idleEnd) {
            quiet();
            quieted = true;
            continue;
        }
        if (ready <= 0)
            return; // idle long enough, or the socket failed
        Fd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer || !peerIsThisUser(peer.get()))
            continue;

        // The descriptors arrive with the request's first bytes.
        pollfd q{peer.get(), POLLIN, 0};
        // Connections are served one at a time, so a peer that connects and stays silent would
        // otherwise block the others.
        if (::poll(&q, 1, requestTimeoutMs) <= 0)
            continue;
        char buffer[4096];
        iovec data{buffer, sizeof buffer};
        // With room for four, three descriptors arrive as three and fail the count check below,
        // instead of being cut to two.
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(peer.get(), &message, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            continue;
        // Each descriptor goes into an Fd at once, so every later `continue` closes those
        // received.
        std::vector<Fd> received;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            // cmsg_len includes the header: two descriptors leave 8 bytes of 4-byte ints, hence a
            // count of 2.
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                received.emplace_back(fd);
            }
        }
        std::string request(buffer, size_t(n));
        // At most 4096 bytes are in hand here, so the subtraction cannot wrap below zero.
        const std::optional<std::string> rest =
            readToEnd(peer.get(), requestTimeoutMs, maxRequest - request.size());
        if (!rest)
            continue;
        request += *rest;

        const size_t end = request.find('\n');
        const std::string expected = "job " + std::to_string(protocolVersion) + " " + identity;
        if (end == std::string::npos || request.compare(0, end, expected) != 0) {
            sendAll(peer.get(), "refused\n");
            // The program or its models changed under this reader: the
            // next cut starts a new one.
            if (programIdentity(programFolder) != identity)
                return;
            continue;
        }
        struct stat image {
        }, folder{};
        // The order matters: fchdir runs only once the other checks have passed, so a refused
        // request leaves the current folder as it was.
        if (received.size() != 2 || ::fstat(received[0].get(), &image) != 0 ||
            !S_ISREG(image.st_mode) || ::fstat(received[1].get(), &folder) != 0 ||
            !S_ISDIR(folder.st_mode) || ::fchdir(received[1].get()) != 0) {
            sendAll(peer.get(), "refused\n");
            continue;
        }
        // The job reads the image through the descriptor the tool opened,
        // and writes into the tool's current folder.
        const JobOutcome outcome =
            job("/proc/self/fd/" + std::to_string(received[0].get()), request.substr(end + 1));
        // Leaves the tool's folder before replying. If that fails the reader ends without an
        // answer, and the caller, finding no "done ", takes the job as not done.
        if (::chdir("/") != 0)
            return;
        // The reply ends when `peer` closes at the end of this pass, which is what readToEnd in
        // the caller waits for.
        sendAll(peer.get(), "done " + std::to_string(outcome.exitCode) + "\n" + outcome.message);
        lastJob = Clock::now();
        quieted = false;
    }
}

} // namespace letravo::ocrtool
