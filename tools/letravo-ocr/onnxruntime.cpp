#include "onnxruntime.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace letravo::ocrtool {

namespace {

// The library's C interface is a table of functions (OrtApi) that it hands
// out for a version asked for. The table only ever grows at its end, so a
// function keeps its place in every later version: these are the places of
// the ones called here, and the version that has them all.
constexpr uint32_t apiVersion = 11;
enum Slot : size_t {
    GetErrorMessage = 2,
    CreateEnv = 3,
    CreateSession = 7,
    Run = 9,
    CreateSessionOptions = 10,
    DisableMemPattern = 17,
    SetSessionGraphOptimizationLevel = 23,
    SetIntraOpNumThreads = 24,
    SetInterOpNumThreads = 25,
    SessionGetInputCount = 30,
    SessionGetOutputCount = 31,
    SessionGetInputName = 36,
    SessionGetOutputName = 37,
    CreateTensorWithDataAsOrtValue = 49,
    GetTensorMutableData = 51,
    GetTensorElementType = 60,
    GetDimensionsCount = 61,
    GetDimensions = 62,
    GetTensorTypeAndShape = 65,
    CreateCpuMemoryInfo = 69,
    AllocatorFree = 76,
    GetAllocatorWithDefaultOptions = 78,
    ReleaseEnv = 92,
    ReleaseStatus = 93,
    ReleaseMemoryInfo = 94,
    ReleaseSession = 95,
    ReleaseValue = 96,
    ReleaseTensorTypeAndShapeInfo = 99,
    ReleaseSessionOptions = 100,
    AddSessionConfigEntry = 130,
};

// The library's enumerations, as far as they are used here.
constexpr int loggingLevelError = 3;
constexpr int graphOptimizationAll = 99;
constexpr int arenaAllocator = 1;
constexpr int memTypeDefault = 0;
constexpr int elementFloat = 1;

struct ApiBase {
    const void* const* (*getApi)(uint32_t version);
    const char* (*versionString)();
};

using Status = void*;
using Release = void (*)(void*);

} // namespace

template <typename F> F OnnxRuntime::function(size_t slot) const {
    return reinterpret_cast<F>(const_cast<void*>(m_api[slot]));
}

void OnnxRuntime::check(void* status) const {
    if (!status)
        return;
    const std::string message = function<const char* (*)(const void*)>(GetErrorMessage)(status);
    function<Release>(ReleaseStatus)(status);
    throw std::runtime_error("ONNX Runtime: " + message);
}

std::shared_ptr<OnnxRuntime> OnnxRuntime::load(const std::string& path, std::string& error) {
    // One for the process: the library is never unloaded (its threads and
    // its own static objects outlive any one caller), and one environment
    // serves every session.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<OnnxRuntime>> loaded;
    const std::lock_guard<std::mutex> guard(lock);
    if (auto it = loaded.find(path); it != loaded.end())
        return it->second;

    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        error = why ? why : "cannot load " + path;
        return nullptr;
    }
    using GetApiBase = const ApiBase* (*)();
    auto getApiBase = reinterpret_cast<GetApiBase>(::dlsym(library, "OrtGetApiBase"));
    const ApiBase* base = getApiBase ? getApiBase() : nullptr;
    if (!base) {
        error = path + " is not ONNX Runtime (no OrtGetApiBase)";
        return nullptr;
    }
    std::shared_ptr<OnnxRuntime> runtime(new OnnxRuntime());
    runtime->m_api = base->getApi(apiVersion);
    if (!runtime->m_api) {
        error = "ONNX Runtime " + std::string(base->versionString()) + " at " + path +
                " is older than this tool needs";
        return nullptr;
    }
    try {
        runtime->check(runtime->function<Status (*)(int, const char*, void**)>(CreateEnv)(
            loggingLevelError, "letravo-ocr", &runtime->m_env));
        runtime->check(runtime->function<Status (*)(int, int, void**)>(CreateCpuMemoryInfo)(
            arenaAllocator, memTypeDefault, &runtime->m_cpuMemory));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    runtime->m_self = runtime;
    loaded.emplace(path, runtime);
    return runtime;
}

OnnxRuntime::~OnnxRuntime() {
    if (m_cpuMemory)
        function<Release>(ReleaseMemoryInfo)(m_cpuMemory);
    if (m_env)
        function<Release>(ReleaseEnv)(m_env);
}

std::unique_ptr<OnnxRuntime::Session> OnnxRuntime::open(const std::string& modelPath, int threads) {
    void* options = nullptr;
    check(function<Status (*)(void**)>(CreateSessionOptions)(&options));
    void* session = nullptr;
    try {
        check(function<Status (*)(void*, int)>(SetIntraOpNumThreads)(options, threads));
        check(function<Status (*)(void*, int)>(SetInterOpNumThreads)(options, 1));
        check(function<Status (*)(void*, int)>(SetSessionGraphOptimizationLevel)(
            options, graphOptimizationAll));
        // Threads that spin while they wait for work take the cores from
        // the other lane's line and from Tesseract (and the detector ran
        // no faster with them: 0.54 s a capture against 0.53 s).
        auto config = function<Status (*)(void*, const char*, const char*)>(AddSessionConfigEntry);
        check(config(options, "session.intra_op.allow_spinning", "0"));
        check(config(options, "session.inter_op.allow_spinning", "0"));
        // The memory pattern plans one block for a run at each new input
        // size: the detector's tiles and passes are new sizes, and a 1600
        // x 900 cut ran its tiles at 356-384 ms instead of 97-99 ms and
        // peaked at 443 MiB instead of 311.
        check(function<Status (*)(void*)>(DisableMemPattern)(options));
        check(function<Status (*)(const void*, const char*, const void*, void**)>(CreateSession)(
            m_env, modelPath.c_str(), options, &session));
    } catch (...) {
        function<Release>(ReleaseSessionOptions)(options);
        throw;
    }
    function<Release>(ReleaseSessionOptions)(options);
    std::unique_ptr<Session> s(new Session(m_self.lock(), session));

    size_t inputs = 0, outputs = 0;
    check(function<Status (*)(const void*, size_t*)>(SessionGetInputCount)(session, &inputs));
    check(function<Status (*)(const void*, size_t*)>(SessionGetOutputCount)(session, &outputs));
    if (inputs != 1 || outputs != 1)
        throw std::runtime_error(modelPath + " is not a network of one input and one output");
    void* allocator = nullptr;
    check(function<Status (*)(void**)>(GetAllocatorWithDefaultOptions)(&allocator));
    auto name = [&](size_t slot) {
        char* text = nullptr;
        check(function<Status (*)(const void*, size_t, void*, char**)>(slot)(session, 0, allocator,
                                                                             &text));
        std::string copy = text ? text : "";
        function<Status (*)(void*, void*)>(AllocatorFree)(allocator, text);
        return copy;
    };
    s->m_inputName = name(SessionGetInputName);
    s->m_outputName = name(SessionGetOutputName);
    return s;
}

OnnxRuntime::Session::Session(std::shared_ptr<OnnxRuntime> runtime, void* session)
    : m_runtime(std::move(runtime)), m_session(session) {}

OnnxRuntime::Session::~Session() {
    m_runtime->function<Release>(ReleaseSession)(m_session);
}

cv::Mat OnnxRuntime::Session::forward(const cv::Mat& blob) {
    const OnnxRuntime& ort = *m_runtime;
    CV_Assert(blob.type() == CV_32F && blob.isContinuous());
    std::vector<int64_t> shape(size_t(blob.dims));
    for (int i = 0; i < blob.dims; ++i)
        shape[size_t(i)] = blob.size[i];

    // The values are returned through `release`, whatever goes wrong.
    struct Owned {
        void* value = nullptr;
        Release release;
        ~Owned() {
            if (value)
                release(value);
        }
    };
    Owned input{nullptr, ort.function<Release>(ReleaseValue)};
    ort.check(
        ort.function<Status (*)(const void*, void*, size_t, const int64_t*, size_t, int, void**)>(
            CreateTensorWithDataAsOrtValue)(
            ort.m_cpuMemory, const_cast<void*>(static_cast<const void*>(blob.data)),
            blob.total() * sizeof(float), shape.data(), shape.size(), elementFloat, &input.value));
    Owned output{nullptr, ort.function<Release>(ReleaseValue)};
    const char* inputName = m_inputName.c_str();
    const char* outputName = m_outputName.c_str();
    const void* inputs[] = {input.value};
    ort.check(ort.function<Status (*)(void*, const void*, const char* const*, const void* const*,
                                      size_t, const char* const*, size_t, void**)>(Run)(
        m_session, nullptr, &inputName, inputs, 1, &outputName, 1, &output.value));

    Owned info{nullptr, ort.function<Release>(ReleaseTensorTypeAndShapeInfo)};
    ort.check(ort.function<Status (*)(const void*, void**)>(GetTensorTypeAndShape)(output.value,
                                                                                   &info.value));
    int type = 0;
    ort.check(ort.function<Status (*)(const void*, int*)>(GetTensorElementType)(info.value, &type));
    size_t count = 0;
    ort.check(
        ort.function<Status (*)(const void*, size_t*)>(GetDimensionsCount)(info.value, &count));
    std::vector<int64_t> dims(count);
    ort.check(ort.function<Status (*)(const void*, int64_t*, size_t)>(GetDimensions)(
        info.value, dims.data(), count));
    if (type != elementFloat || count == 0)
        throw std::runtime_error("ONNX Runtime: the network's output is not a float tensor");
    void* data = nullptr;
    ort.check(ort.function<Status (*)(void*, void**)>(GetTensorMutableData)(output.value, &data));
    std::vector<int> sizes(dims.begin(), dims.end());
    cv::Mat out(int(sizes.size()), sizes.data(), CV_32F);
    std::memcpy(out.data, data, out.total() * sizeof(float));
    return out;
}

} // namespace letravo::ocrtool
