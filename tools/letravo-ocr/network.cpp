/*
 * Runs a neural network on one of two backends behind a single interface, chosen when the network
 * is opened. If both the graph and the library for ONNX Runtime are named and the library loads,
 * the network gets a session there; otherwise OpenCV reads its own graph file. The same check
 * answers callers who only ask which backend would be used.
 */
#include "network.h"

#include "onnxruntime.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <opencv2/dnn.hpp>
#include <sched.h>

namespace letravo::ocrtool {

namespace {

class OpenCvNetwork : public Network {
public:
    explicit OpenCvNetwork(const std::string& path) : m_net(cv::dnn::readNetFromONNX(path)) {
        m_net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        m_net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    }
    cv::Mat forward(cv::Mat blob) override {
        m_net.setInput(blob);
        // Frees the pixels only if the caller moved its blob in; a Mat copy shares them.
        blob.release();
        // The output lives in the network's own buffers.
        return m_net.forward().clone();
    }
    const char* runtime() const override { return "OpenCV"; }

private:
    cv::dnn::Net m_net;
};

class RuntimeNetwork : public Network {
public:
    explicit RuntimeNetwork(std::unique_ptr<OnnxRuntime::Session> session)
        : m_session(std::move(session)) {}
    cv::Mat forward(cv::Mat blob) override { return m_session->forward(blob); }
    const char* runtime() const override { return "ONNX Runtime"; }

private:
    std::unique_ptr<OnnxRuntime::Session> m_session;
};

std::shared_ptr<OnnxRuntime> runtimeFor(const NetworkFile& file) {
    // An empty path is a choice of OpenCV, so nothing is loaded or reported.
    if (file.onnxRuntime.empty() || file.runtimeLibrary.empty())
        return nullptr;
    std::string error;
    std::shared_ptr<OnnxRuntime> runtime = OnnxRuntime::load(file.runtimeLibrary, error);
    if (!runtime) {
        // Said once: every network then runs on OpenCV, only slower.
        static std::once_flag said;
        // The flag is shared by all calls and threads, so a later failure with another error stays
        // silent.
        std::call_once(said, [&] {
            std::fprintf(stderr,
                         "letravo-ocr: ONNX Runtime not loaded, the networks run on "
                         "OpenCV: %s\n",
                         error.c_str());
        });
    }
    return runtime;
}

} // namespace

// Really loads the library, so it can print the message above.
bool runsOnOnnxRuntime(const NetworkFile& file) {
    return runtimeFor(file) != nullptr;
}

std::unique_ptr<Network> openNetwork(const NetworkFile& file, int threads) {
    if (std::shared_ptr<OnnxRuntime> runtime = runtimeFor(file))
        return std::make_unique<RuntimeNetwork>(runtime->open(file.onnxRuntime, threads));
    return std::make_unique<OpenCvNetwork>(file.opencv);
}

size_t usableCores() {
    cpu_set_t set;
    // Counts the affinity mask, not the machine: pinned to 4 of 16 cores gives 4.
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return size_t(std::max(1, CPU_COUNT(&set)));
}

} // namespace letravo::ocrtool
