/*
 * Reads one line of text from a grey crop by greedy CTC decoding, and shares a pool of networks
 * among the reading threads. A read borrows a network only for its forward run; scaling before it
 * and decoding after it run outside the lock. m_netsLock guards the idle list and m_nets, which
 * counts idle networks, lent ones and those being made. Whoever raises that count lowers it again
 * when the making fails, or the slot would stay taken. m_preparing is outside the lock, so the
 * calls that touch it must not overlap.
 */
#include "textrecogniser.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace letravo::ocrtool {

std::string CtcReading::text() const {
    std::string s;
    for (const CtcCharacter& c : characters)
        s += c.utf8;
    return s;
}

float CtcReading::meanProbability() const {
    if (characters.empty())
        return 0;
    float sum = 0;
    for (const CtcCharacter& c : characters)
        sum += c.probability;
    return sum / float(characters.size());
}

float CtcReading::minProbability() const {
    // No characters give 0, so an empty reading counts as wholly unsure; otherwise 1 is the top of
    // the softmax range.
    float m = characters.empty() ? 0 : 1;
    for (const CtcCharacter& c : characters)
        m = std::min(m, c.probability);
    return m;
}

std::vector<CtcReading> CtcReading::alternatives(float unsure, float likely) const {
    std::vector<CtcReading> out;
    for (size_t i = 0; i < characters.size(); ++i) {
        const CtcCharacter& c = characters[i];
        if (c.probability >= unsure || c.runnerUp.empty() || c.runnerUpProbability < likely)
            continue;
        CtcReading other = *this;
        other.characters[i].utf8 = c.runnerUp;
        other.characters[i].probability = c.runnerUpProbability;
        // The two choices change places, so the first one is still there as the runner-up.
        other.characters[i].runnerUp = c.utf8;
        other.characters[i].runnerUpProbability = c.probability;
        out.push_back(std::move(other));
    }
    return out;
}

std::unique_ptr<Network> TextRecogniser::makeNetwork() const {
    // The engine reads on up to two lanes, a network each, which share the
    // cores, two threads each at most: a line is too small a run for more
    // (OpenCV's threads are set for them by the engine instead).
    const size_t cores = usableCores();
    // Up to three cores give each network one thread, four or more give two.
    return openNetwork(m_model, int(std::clamp<size_t>(cores / std::min<size_t>(cores, 2), 1, 2)));
}

TextRecogniser::TextRecogniser(const NetworkFile& model, const std::string& keysPath)
    : m_model(model) {
    m_idleNets.push_back(makeNetwork());
    m_nets = 1;
    std::ifstream in(keysPath);
    if (!in)
        throw std::runtime_error("cannot read the recogniser's character list " + keysPath);
    m_keys.push_back({});
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An empty line is kept too: a key's index is its class number, and dropping one would
        // shift all after it.
        m_keys.push_back(line);
    }
    // The model's last class is the blank character.
    m_keys.push_back(" ");
}

void TextRecogniser::allowNetworks(size_t networks) {
    const std::lock_guard<std::mutex> lock(m_netsLock);
    // At least one, or a reader finding no idle network would wait for ever.
    m_maxNets = std::max<size_t>(1, networks);
}

void TextRecogniser::releaseSpareNetworks() {
    // Declared outside the locked block, so the networks are destroyed after the lock is let go
    // and hold up no reader.
    std::vector<std::unique_ptr<Network>> spare;
    {
        const std::lock_guard<std::mutex> lock(m_netsLock);
        while (m_idleNets.size() > 1) {
            spare.push_back(std::move(m_idleNets.back()));
            m_idleNets.pop_back();
            --m_nets;
        }
    }
}

void TextRecogniser::releaseNetworks() {
    if (m_preparing.valid())
        m_preparing.wait();
    std::vector<std::unique_ptr<Network>> idle;
    {
        const std::lock_guard<std::mutex> lock(m_netsLock);
        // A network on ONNX Runtime holds only its weights and one line's
        // buffers between cuts, and takes 90 ms to make again, on the
        // cores the next capture's detector runs on: it stays.
        if (!m_idleNets.empty() &&
            std::string_view(m_idleNets.front()->runtime()) == "ONNX Runtime")
            return;
        // Networks lent to readers stay counted and come back through giveBack.
        m_nets -= m_idleNets.size();
        idle.swap(m_idleNets);
    }
}

void TextRecogniser::prepareNetwork() {
    if (m_preparing.valid())
        m_preparing.wait();
    {
        const std::lock_guard<std::mutex> lock(m_netsLock);
        if (!m_idleNets.empty() || m_nets >= m_maxNets)
            return;
        // The slot is taken before the thread starts, so that readers meanwhile cannot exceed the
        // limit.
        ++m_nets;
    }
    try {
        m_preparing = std::async(std::launch::async, [this] {
            std::unique_ptr<Network> net;
            try {
                net = makeNetwork();
            } catch (...) {
                // A line that finds none makes its own, and says why it cannot.
                {
                    const std::lock_guard<std::mutex> lock(m_netsLock);
                    --m_nets;
                }
                // A waiting reader can now use the freed slot.
                m_netFree.notify_one();
                return;
            }
            giveBack(std::move(net));
        });
    } catch (const std::system_error&) {
        // no thread: the first line makes it
        const std::lock_guard<std::mutex> lock(m_netsLock);
        --m_nets;
    }
}

std::unique_ptr<Network> TextRecogniser::takeNetwork() {
    std::unique_lock<std::mutex> lock(m_netsLock);
    for (;;) {
        if (!m_idleNets.empty()) {
            std::unique_ptr<Network> net = std::move(m_idleNets.back());
            m_idleNets.pop_back();
            return net;
        }
        if (m_nets < m_maxNets) {
            ++m_nets;
            // Making a network is slow; other readers can take and return theirs meanwhile.
            lock.unlock();
            try {
                return makeNetwork();
            } catch (...) {
                lock.lock();
                --m_nets;
                throw;
            }
        }
        // The loop checks again after waking, as another reader may have been quicker.
        m_netFree.wait(lock);
    }
}

void TextRecogniser::giveBack(std::unique_ptr<Network> net) {
    {
        const std::lock_guard<std::mutex> lock(m_netsLock);
        m_idleNets.push_back(std::move(net));
    }
    m_netFree.notify_one();
}

CtcReading TextRecogniser::read(const cv::Mat& grey) {
    CtcReading reading;
    if (grey.empty())
        return reading;
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    const double aspect = double(bgr.cols) / bgr.rows;
    // A 200 x 40 crop becomes 240 wide; a 400 x 40 one would need 480 and is squeezed to 320.
    const int width = std::clamp(int(std::ceil(inputHeight * aspect)), 1, inputWidth);
    cv::Mat resized;
    cv::resize(bgr, resized, cv::Size(width, inputHeight), 0, 0, cv::INTER_AREA);
    cv::Mat f;
    resized.convertTo(f, CV_32FC3, 1.0 / 127.5, -1.0);
    // Zero is mid-grey on the -1 to 1 scale.
    cv::Mat padded(inputHeight, inputWidth, CV_32FC3, cv::Scalar::all(0));
    f.copyTo(padded(cv::Rect(0, 0, width, inputHeight)));
    cv::Mat out; // 1 x T x classes, softmax
    {
        std::unique_ptr<Network> net = takeNetwork();
        try {
            out = net->forward(cv::dnn::blobFromImage(padded));
        } catch (...) {
            giveBack(std::move(net));
            throw;
        }
        giveBack(std::move(net));
    }
    const int steps = out.size[1], classes = out.size[2];
    // Checked before decoding, which indexes m_keys by class.
    if (classes != int(m_keys.size()))
        throw std::runtime_error("the recogniser's character list does not fit its model");
    int previous = 0;
    for (int t = 0; t < steps; ++t) {
        const float* row = out.ptr<float>(0, t);
        const int best = int(std::max_element(row, row + classes) - row);
        // Classes 0, 5, 5, 0, 5 give two characters: a repeat merges unless a blank parts it.
        if (best != 0 && best != previous) {
            const float x = (float(t) + 0.5f) * float(inputWidth) / float(steps);
            int second = 0; // the blank is no alternative to a character
            for (int k = 1; k < classes; ++k) {
                if (k != best && (second == 0 || row[k] > row[second]))
                    second = k;
            }
            // Dividing by the unpadded width makes the position relative to the crop: with 40
            // steps and width 240, step 14 lies at 116 / 240 = 0.48. The probability is that of
            // the character's first step.
            reading.characters.push_back({m_keys[size_t(best)], x / float(width), row[best],
                                          second ? m_keys[size_t(second)] : std::string(),
                                          second ? row[second] : 0.0f});
        }
        previous = best;
    }
    return reading;
}

} // namespace letravo::ocrtool
