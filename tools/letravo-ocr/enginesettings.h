#pragma once

#include <string>
#include <vector>

namespace letravo::ocrtool {

// Tunable thresholds of the pipeline; the defaults were chosen on the
// benchmark's tuning seeds. What was tried and dropped is in docs/ocr.md.
// Each setting is written once, here: its type, its name (which is also the
// key LETRAVO_OCR_TUNE sets it by) and its default.
// clang-format off
#define LETRAVO_OCR_ENGINE_SETTINGS(X)                                                             \
    X(float, steepAngle, 70)          /* degrees from level of a line that may read either way */  \
    X(float, flipSteep, 0.5f)         /* classifier certainty to turn such a line over */          \
    X(float, turnOverMargin, 0)       /* ... the recogniser, reading it both ways, turns it over   \
                                         where surer of the other (mean certainty, by this) */     \
    X(bool, turnByVocabulary, true)   /* ... unless only one way reads as a drawing's text */      \
    X(float, turnedSkipSure, 0.9f)    /* ... and reads it only one way where that reads as a       \
                                         drawing's text, each character this sure */              \
    X(int, lineHeight, 64)            /* ink height handed to Tesseract, pixels */                 \
    X(int, padding, 16)               /* ... with this much white around it */                     \
    X(int, psm, 13)                   /* Tesseract's page segmentation: a raw line, no layout */   \
    X(float, upscale, 2.0f)           /* detector input scale, within maxPixels */                 \
    X(float, boxThreshold, 0.5f)      /* detector box score */                                     \
    X(float, binaryThreshold, 0.3f)   /* detector text probability */                              \
    X(float, unclipRatio, 1.5f)       /* detector box growth */                                    \
    X(int, maxPixels, 1'000'000)      /* detector input budget (OpenCV 4.6 fails far above) */     \
    X(int, turnedPassPixels, 500'000) /* budget of a second pass on the turned capture; 0: none */ \
    X(int, detectorRunPixels, 1'100'000) /* one run of the first pass at most this; more: tiles */ \
    X(int, turnedRunPixels, 500'000)  /* ... of the turned pass */                               \
    X(bool, passesAtOnce, false)      /* the two detector passes side by side: 150 MiB more */     \
    X(int, keepDetectorPixels, 2'000'000) /* ONNX Runtime: a capture up to this keeps the        \
                                             detector's buffers through its reading, for the next \
                                             cut; a larger one gives them back before it */      \
    X(float, turnedAngle, 90)         /* ... turned by this many degrees */                        \
    X(float, turnedMinAngle, 35)      /* ... adding lines this steep (degrees from level) */       \
    X(float, turnedMaxAngle, 91)      /* ... up to this */                                         \
    X(float, turnedReplace, 1.3f)     /* ... replacing first-pass pieces it is this much longer */ \
    X(float, endMargin, 0.3f)         /* room beyond a line's ends, in thicknesses */              \
    X(float, reachEnds, 1.5f)         /* look this far (thicknesses) beyond them for more text */  \
    X(float, reachGap, 0.5f)          /* ... that lies this close (thicknesses) to the line's ink */ \
    X(float, columnSkipSure, 0.9f)    /* a tall box not read as a column where its line reads as   \
                                         a drawing's text of 2+ characters, each this sure */     \
    X(float, columnFirstSure, 0.9f)   /* ... its line not read on where its strip reads as kana    \
                                         and kanji, 2+ characters, each this sure (above 1: off) */ \
    X(float, columnReach, 1.5f)       /* a column's characters looked for this far (widths) out */ \
    X(float, columnGap, 0.8f)         /* ... this close to its ink */                              \
    X(float, reachSure, 0.9f)         /* ... taken where the recogniser is this sure of them */    \
    X(bool, longerNotMarks, true)     /* ... and they are not marks alone */                       \
    X(float, smooth, 0.5f)            /* blur, in capture pixels, against jagged text */           \
    X(float, joinGap, 0.8f)           /* line parts closer than this (thicknesses) join */         \
    X(float, joinAcrossLine, 2.5f)    /* ... and this close where a line along them fills the gap */ \
    X(float, angledRowGap, 0.5f)      /* a short or angled line grows along its ink across gaps    \
                                         of this (thicknesses); 0: never */                        \
    X(bool, detectOnly, false)        /* benchmark: report the detector's boxes unread */          \
    X(std::string, language, "jpn")   /* Tesseract model of the first reading */                   \
    X(std::string, altLanguage, "Japanese") /* second reading; the more confident wins */          \
    X(float, altBelow, 85)            /* ... read only below this first confidence */              \
    X(std::string, latinLanguage, "eng") /* third reading, of lines without Japanese */            \
    X(bool, recogniser, true)         /* the drawing recogniser reads every line; off: Tesseract */ \
    X(float, recMargin, 0.25f)        /* room around the ink for it, in ink heights */             \
    X(float, recUnsure, 0.7f)         /* Tesseract's reading is kept where the recogniser's        \
                                         lowest probability is below this */                       \
    X(float, recTesseractSure, 85)    /* ... and Tesseract's confidence at least this */           \
    X(bool, dumpReadings, false)      /* benchmark: report every reading of a line */              \
    X(int, looseText, 1)              /* read rows of ink the detector missed */                   \
    X(float, looseConfidence, 70)     /* ... taken only this sure (Tesseract) */                   \
    X(float, looseRecogniserSure, 0.8f) /* ... or the recogniser this sure of every character */   \
    X(float, looseClearance, 1.0f)    /* ... this far (row heights) from found text */             \
    X(float, looseGap, 0.3f)          /* ... whose characters at an angle lie this close (sizes) */ \
    X(bool, looseLone, true)          /* ... a lone character only if drawing marks do not make it */ \
    X(bool, looseSlanted, true)       /* ... with lines at a slant taken out, as level ones are */ \
    X(float, looseDiagonalSlack, 8)   /* ... strokes this near 45/135 degrees join no row       \
                                         (degrees; negative: all may) */                           \
    X(bool, columnKana, true)         /* a column's reading taken only if all kana and kanji */    \
    X(bool, columnEndMarks, true)     /* ... once the marks at its ends are dropped */             \
    X(int, outlinedText, 1)           /* read labels in drawn outlines without the outline */      \
    X(int, outlinedSlanted, 7)        /* ... and without lines at a slant through them, their gap \
                                         closed over this far (pixels); 0: not looked for so */    \
    X(int, hatchedText, 1)            /* ... and labels in hatching without the hatch lines */     \
    X(int, repeatedLines, 1)          /* ... and drop a line read again within another */          \
    X(float, uprightConfidence, 60)   /* one upright character in a tall box */                    \
    X(int, cleanup, 7)                /* CleanupRule bits each reader's text goes through */       \
    X(int, vocabulary, 7)             /* VocabularyRule bits choosing among readings */            \
    X(float, alternativeBelow, 0.9f)  /* ... with the recogniser's second choices of characters   \
                                         read less sure than this */                               \
    X(float, alternativeAtLeast, 0.05f) /* ... where the second choice is this likely */
// clang-format on

struct EngineSettings {
#define LETRAVO_OCR_SETTING_FIELD(type, name, value) type name = value;
    LETRAVO_OCR_ENGINE_SETTINGS(LETRAVO_OCR_SETTING_FIELD)
#undef LETRAVO_OCR_SETTING_FIELD

    // "name=value,name=value" from the benchmark's tuning runs; unknown
    // names and items without "=" are passed over.
    void override(const std::string& assignments);

    // The user's words (userwords.h), which choose among a line's readings.
    std::vector<std::string> userWords;
};

} // namespace letravo::ocrtool
