#include "base/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace cp932 {
namespace {

// One converter per direction and thread: iconv_open reads the gconv module
// tables, far too slow to repeat for every cell of a 10,000-row table.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    iconv_t handle() {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return m_cd;
    }

private:
    iconv_t m_cd;
};

iconv_t toCp932() {
    thread_local Converter c("CP932", "UTF-16LE");
    return c.handle();
}

iconv_t fromCp932() {
    thread_local Converter c("UTF-16LE", "CP932");
    return c.handle();
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

QByteArray encode(QStringView text, char substitute) {
    QByteArray out;
    if (text.isEmpty())
        return out;
    out.resize(text.size() * 2 + 2); // CP932 needs at most two bytes per UTF-16 unit
    iconv_t cd = toCp932();

    auto* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t inLeft = size_t(text.size()) * 2;
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("CP932 conversion failed");
        // Skip the character that has no mapping (both halves of a pair).
        const auto* unit = reinterpret_cast<const char16_t*>(in);
        size_t skip = 2;
        if (inLeft >= 4 && isHighSurrogate(unit[0]) && isLowSurrogate(unit[1]))
            skip = 4;
        in += skip;
        inLeft -= skip;
        *dst++ = substitute;
        --outLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(dst - out.data());
    return out;
}

QString decode(QByteArrayView bytes) {
    QString out;
    if (bytes.isEmpty())
        return out;
    out.resize(bytes.size()); // one UTF-16 unit per byte at most
    iconv_t cd = fromCp932();

    auto* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    auto* dst = reinterpret_cast<char*>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("CP932 conversion failed");
        ++in;
        --inLeft;
        *reinterpret_cast<char16_t*>(dst) = u'\uFFFD';
        dst += 2;
        outLeft -= 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate((dst - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

} // namespace cp932
