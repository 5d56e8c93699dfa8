#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace letravo::ocrtool {

// ONNX Runtime's C library, loaded at run time from the file the build put
// in the program folder: the tool needs no headers of it to build, and
// runs on OpenCV alone where the file is missing or does not load.
class OnnxRuntime {
public:
    // The library at `path`, loaded once for the process; nullptr where it
    // cannot be loaded, with the reason in `error`.
    static std::shared_ptr<OnnxRuntime> load(const std::string& path, std::string& error);

    // One network with one input and one output, both float tensors.
    // forward() may be called from several threads at once.
    class Session {
    public:
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        // `blob` is N-dimensional CV_32F (NCHW); the output comes back the
        // same way, in a buffer of its own.
        cv::Mat forward(const cv::Mat& blob);

    private:
        friend class OnnxRuntime;
        Session(std::shared_ptr<OnnxRuntime> runtime, void* session);
        std::shared_ptr<OnnxRuntime> m_runtime;
        void* m_session;
        std::string m_inputName, m_outputName;
    };

    // Throws std::runtime_error with the library's message where the file
    // does not load as a network.
    std::unique_ptr<Session> open(const std::string& modelPath, int threads);

    ~OnnxRuntime();
    OnnxRuntime(const OnnxRuntime&) = delete;
    OnnxRuntime& operator=(const OnnxRuntime&) = delete;

private:
    OnnxRuntime() = default;
    template <typename F> F function(size_t slot) const;
    void check(void* status) const;

    const void* const* m_api = nullptr;
    void* m_env = nullptr;
    void* m_cpuMemory = nullptr;
    std::weak_ptr<OnnxRuntime> m_self;
};

} // namespace letravo::ocrtool
