#pragma once

#include <string>

#include "chart/chart_point.h"

/// `file_serial` with any delimiter or "/" left in it turned into "-", so the device's text
/// cannot point outside the folder of a file named after it.
std::string FileNameSerial(const std::string& file_serial, char delimiter);

/// `data_path` + "chart.temp" + delimiter + `FileNameSerial` + ".thb4". Creates the chart folder
/// on the way; a failure to create it shows up when the file is opened.
std::string ChartFilePath(const std::string& data_path, const std::string& file_serial, char delimiter);

struct ChartFileResult {
  bool ok = true;
  std::string message;  ///< the message box text when !ok
};

/// The 128064-byte little-endian image of the store, oldest record first, spare record last.
std::string ChartImage(const ChartState& chart);

/// Replaces the file at `path` by the store's image, all or nothing: the old file stays intact
/// until the new one is complete. The store is never changed.
ChartFileResult SaveChart(const ChartState& chart, const std::string& path);

/// Reads up to 128064 bytes into the store from record 0 on and recounts ChartDepth. Nothing at
/// `path`: nothing changes and the result is ok. A file that cannot be read, or something that is
/// no regular file (a FIFO, a device, a folder), leaves the store unchanged and fails.
/// The caller recomputes the statistics afterwards.
ChartFileResult LoadChart(ChartState& chart, const std::string& path);

/// -1 plus the number of records 0..4000 with Stamp > 5; the spare record is not counted.
int32_t CountChartDepth(const ChartState& chart);
