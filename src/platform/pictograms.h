#pragma once

// The pictograms and type faces the window and the chart draw, each in a font the system has.
namespace platform {

struct Pictograms {
  const char* indicator_font;
  const char* high_alarm;
  const char* low_alarm;
  const char* no_alarm;
  const char* no_data;
  /// The indicator's turning hand while readings come, step by step.
  const char* activity[4];
  const char* chart_font;
  const char* temperature;
  const char* humidity;
};

/// Windows: the symbol fonts' own codes (Wingdings up arrow, down arrow, check mark, ballot x;
/// Webdings thermometer and rain cloud), in the private-use range where a symbol font keeps them,
/// so neither the code page nor a font fallback can change a pictogram.
inline constexpr Pictograms kSymbolFontPictograms{"Wingdings", "\uF0E9", "\uF0EA",
                                                  "\uF0FC",    "\uF0FB", {"\uF0AB", "\uF0AC", "\uF0AD", "\uF0AE"},
                                                  "Webdings",  "\uF0E1", "\uF0DB"};

/// Elsewhere: Unicode symbols of DejaVu Sans (▲ ▼ ✓ ✗, clockwise quarters so the steps read as a
/// turning hand, ℃ and an umbrella with rain drops).
inline constexpr Pictograms kUnicodePictograms{"DejaVu Sans", "\u25B2", "\u25BC",
                                               "\u2713",      "\u2717", {"\u25F4", "\u25F7", "\u25F6", "\u25F5"},
                                               "DejaVu Sans", "\u2103", "\u2614"};

#ifdef _WIN32
inline constexpr const Pictograms& kNativePictograms = kSymbolFontPictograms;
#else
inline constexpr const Pictograms& kNativePictograms = kUnicodePictograms;
#endif

/// The fixed-pitch faces: the large readout, and the tables of the smaller windows.
struct Typefaces {
  const char* readout;
  const char* table;
};

#ifdef _WIN32
inline constexpr Typefaces kNativeTypefaces{"Lucida Console", "Courier New"};
#else
inline constexpr Typefaces kNativeTypefaces{"DejaVu Sans Mono", "DejaVu Sans Mono"};
#endif

}  // namespace platform
