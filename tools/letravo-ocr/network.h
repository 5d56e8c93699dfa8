#pragma once

#include <cstddef>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace letravo::ocrtool {

// Where one of the tool's networks comes from. OpenCV 4.6 loads the graph
// the build rewrote for it; ONNX Runtime, where the program folder has it,
// loads the graph as trained, and is two to three times as fast.
struct NetworkFile {
    std::string opencv;
    std::string onnxRuntime;    // the graph for ONNX Runtime; "" for none
    std::string runtimeLibrary; // libonnxruntime.so.1; "" to run on OpenCV
};

// One network, run on one input blob (NCHW, CV_32F) at a time.
class Network {
public:
    virtual ~Network() = default;
    // The output, in a buffer of the caller's. The input is the network's
    // for the run: OpenCV copies it and lets it go before it runs.
    virtual cv::Mat forward(cv::Mat blob) = 0;
    // "ONNX Runtime" or "OpenCV", for traces.
    virtual const char* runtime() const = 0;
};

// The network on ONNX Runtime where the file names it and the library
// loads, with `threads` threads of its own; else on OpenCV (whose threads
// are the process's, cv::setNumThreads).
std::unique_ptr<Network> openNetwork(const NetworkFile& file, int threads);

// Whether openNetwork gives a network on ONNX Runtime for `file`.
bool runsOnOnnxRuntime(const NetworkFile& file);

// The cores this process may run on.
size_t usableCores();

} // namespace letravo::ocrtool
