/*
 * Applies a comma-separated list of assignments to the settings: the header's macro list becomes a
 * table from key to member pointer, and each item is looked up there and converted to the type of
 * the member it names. Items are applied from left to right, so the last of a repeated name stays.
 */
#include "enginesettings.h"

#include <cstdlib>
#include <map>
#include <type_traits>
#include <variant>

namespace letravo::ocrtool {

void EngineSettings::override(const std::string& assignments) {
    using Field = std::variant<float*, int*, bool*, std::string*>;
#define LETRAVO_OCR_SETTING_KEY(type, name, value) {#name, &name},
    const std::map<std::string, Field> fields = {
        LETRAVO_OCR_ENGINE_SETTINGS(LETRAVO_OCR_SETTING_KEY)};
#undef LETRAVO_OCR_SETTING_KEY
    size_t start = 0;
    while (start < assignments.size()) {
        size_t end = assignments.find(',', start);
        if (end == std::string::npos)
            end = assignments.size();
        const std::string item = assignments.substr(start, end - start);
        start = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        const auto field = fields.find(item.substr(0, eq));
        if (field == fields.end())
            continue;
        const std::string text = item.substr(eq + 1);
        const float v = std::strtof(text.c_str(), nullptr);
        // The pointer's type picks the conversion: psm=6 is parsed as a float and cast to int,
        // detectOnly=0 becomes false, and a string member takes its text unparsed.
        std::visit(
            [&](auto* member) {
                using T = std::remove_pointer_t<decltype(member)>;
                if constexpr (std::is_same_v<T, std::string>)
                    *member = text;
                else if constexpr (std::is_same_v<T, bool>)
                    *member = v != 0;
                else
                    *member = T(v);
            },
            field->second);
    }
}

} // namespace letravo::ocrtool
