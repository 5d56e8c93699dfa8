#pragma once

#include <array>
#include <string_view>

namespace letravo::ocr {

// The OCR tool and the model files it loads, all in the program folder, in
// the order the cut command checks them. The build copies the models there;
// letravo-ocr reads them by these names beside its own executable.
inline constexpr std::array<std::string_view, 8> ocrFiles = {
    "letravo-ocr",          "letravo-ocr-det.onnx",     "letravo-ocr-cls.onnx",
    "letravo-ocr-rec.onnx", "letravo-ocr-rec-keys.txt", "jpn.traineddata",
    "Japanese.traineddata", "eng.traineddata",
};

inline constexpr std::string_view ocrToolFile = ocrFiles[0];
inline constexpr std::string_view ocrDetectorFile = ocrFiles[1];
inline constexpr std::string_view ocrClassifierFile = ocrFiles[2];
inline constexpr std::string_view ocrRecogniserFile = ocrFiles[3];
inline constexpr std::string_view ocrRecogniserKeysFile = ocrFiles[4];
// Tesseract loads its models by language name from the program folder:
// jpn, Japanese and eng, read from the names above.

// ONNX Runtime, which the tool runs its classifier and recogniser on where
// the program folder has this folder (else on OpenCV, from the files
// above): the library and, by the same names as above, the graphs as
// trained.
inline constexpr std::string_view ocrRuntimeFolder = "onnxruntime";
inline constexpr std::string_view ocrRuntimeLibraryFile = "libonnxruntime.so.1";

// The files the program and the tool pass between them: the cut's image,
// which the program names on the tool's command line, and what the tool
// leaves in its current folder, the result's lines and one confidence per
// line (the program reads none when the file is missing).
inline constexpr std::string_view sourceImageFile = "source.png";
inline constexpr std::string_view resultFile = "result.txt";
inline constexpr std::string_view confidenceFile = "result.conf";
// The other readings of each line, in the same order: the ones the tool
// weighed and did not choose, best first, separated by tabs.
inline constexpr std::string_view alternativesFile = "result.alt";
// The user's word list: what the user corrected rows to, which the program
// adds at each insertion and the tool reads to choose among its readings.
inline constexpr std::string_view userWordsFile = "letravo-words.txt";

} // namespace letravo::ocr
