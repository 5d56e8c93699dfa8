#include "enginesettings.h"

#include <cstdlib>
#include <map>
#include <type_traits>
#include <variant>

namespace letravo::ocrtool {

void EngineSettings::override(const std::string& assignments) {
    using Field = std::variant<float*, int*, bool*, std::string*>;
    const std::map<std::string, Field> fields = {
        {"flipSteep", &flipSteep},
        {"steepAngle", &steepAngle},
        {"turnOverMargin", &turnOverMargin},
        {"lineHeight", &lineHeight},
        {"padding", &padding},
        {"psm", &pageSegMode},
        {"upscale", &upscale},
        {"boxThreshold", &boxThreshold},
        {"binaryThreshold", &binaryThreshold},
        {"unclipRatio", &unclipRatio},
        {"maxPixels", &maxPixels},
        {"turnedPassPixels", &turnedPassPixels},
        {"turnedAngle", &turnedAngle},
        {"turnedMinAngle", &turnedMinAngle},
        {"turnedMaxAngle", &turnedMaxAngle},
        {"turnedReplace", &turnedReplace},
        {"endMargin", &endMargin},
        {"reachEnds", &reachEnds},
        {"reachGap", &reachGap},
        {"reachSure", &reachSure},
        {"columnReach", &columnReach},
        {"columnGap", &columnGap},
        {"smooth", &smooth},
        {"joinGap", &joinGap},
        {"detectOnly", &detectOnly},
        {"language", &language},
        {"altLanguage", &altLanguage},
        {"altBelow", &altBelow},
        {"latinLanguage", &latinLanguage},
        {"recogniser", &recogniser},
        {"recMargin", &recMargin},
        {"recUnsure", &recUnsure},
        {"recTesseractSure", &recTesseractSure},
        {"dumpReadings", &dumpReadings},
        {"alternativeBelow", &alternativeBelow},
        {"alternativeAtLeast", &alternativeAtLeast},
        {"looseText", &looseText},
        {"looseConfidence", &looseConfidence},
        {"looseRecogniserSure", &looseRecogniserSure},
        {"looseClearance", &looseClearance},
        {"looseGap", &looseGap},
        {"uprightConfidence", &uprightConfidence},
        {"vocabulary", &vocabulary},
    };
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
