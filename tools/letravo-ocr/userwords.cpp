/*
 * Reads a word list and picks, among several readings of a line, one that is on the list. The
 * list's text is taken line by line, and an unusable line is skipped without ending the parse. A
 * list file that cannot be opened gives an empty list, with which the choice leaves the first
 * reading as it is.
 */
#include "userwords.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace letravo::ocrtool {

namespace {

// The lead byte tells the length of the sequence, and each byte after it must start with the bits
// 10. 0xE3, for instance, calls for two more bytes.
bool isUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        // Catches a stray continuation byte as well as a sequence cut off by the end of the text.
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

} // namespace

std::vector<std::string> parseUserWords(const std::string& content) {
    std::vector<std::string> words;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        // A byte-order mark at the start of the file is no part of a word.
        if (words.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        // The limit counts the bytes of the whole line, what follows the tab included.
        if (line.size() > kMaxUserWordBytes || !isUtf8(line) || line.rfind('#', 0) == 0)
            continue;
        // Without a tab, find gives npos and substr takes the whole line.
        const std::string word = trimmed(line.substr(0, line.find('\t')));
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    }
    return words;
}

std::vector<std::string> loadUserWords(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    return parseUserWords(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

std::string chooseByUserWords(const std::string& chosen, const std::vector<std::string>& others,
                              const std::vector<std::string>& words) {
    // The match is exact, so letter case and inner spaces count.
    const auto isWord = [&](const std::string& text) {
        return std::find(words.begin(), words.end(), text) != words.end();
    };
    if (words.empty() || isWord(chosen))
        return chosen;
    for (const std::string& other : others)
        if (isWord(other))
            return other;
    return chosen;
}

} // namespace letravo::ocrtool
