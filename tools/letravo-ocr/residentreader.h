#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace letravo::ocrtool {

// The resident reader keeps the models loaded between cuts. The per-cut
// tool hands it the job over a per-user abstract socket: the image and the
// current folder go across as file descriptors the tool itself opened, so
// the reader reads and writes only what the tool could, and never resolves
// a path a peer names. Both ends check that the other runs as the same
// user (SO_PEERCRED). Whatever goes wrong there, the tool reads the image
// itself, so the files are the same either way.

// How a job ended: the tool's exit code, and the message it prints when
// that is not 0.
struct JobOutcome {
    int exitCode = 0;
    std::string message;
};

// The tool's job: read the image at `imagePath` and write result.txt and
// result.conf into the current folder; `shownPath` is the path as the
// caller gave it, for messages.
using CaptureJob =
    std::function<JobOutcome(const std::string& imagePath, const std::string& shownPath)>;

// The program and its model files as they are now: a rebuild or a model
// replaced gives another identity, and a reader of another refuses the job.
std::string programIdentity(const std::filesystem::path& programFolder);

// The abstract socket name of this user's reader for the program in
// `programFolder` (LETRAVO_OCR_RESIDENT_NAME, if set, names it instead).
std::string residentName(const std::filesystem::path& programFolder);

// Hands the image to the resident reader, starting one if none answers, and
// waits for it; nullopt where the job was not done there (no reader, it
// ended or hung, another user's, another identity), for the caller to read
// in-process.
std::optional<JobOutcome> readResident(const std::filesystem::path& programFolder,
                                       const std::string& imagePath);

// The resident reader's end: listens at `name`, and once `load` has
// returned the job, does the jobs handed to it one after the other until
// none came for `idleSeconds`; `quiet` is called once when no job came for
// `quietSeconds` after one. Returns at once when another reader listens
// at `name` already.
struct ResidentTimes {
    int idleSeconds = 600;
    int quietSeconds = 60;
};
void serveResident(const std::string& name, const std::string& identity,
                   const std::function<CaptureJob()>& load, const std::function<void()>& quiet,
                   ResidentTimes times, const std::filesystem::path& programFolder);

} // namespace letravo::ocrtool
