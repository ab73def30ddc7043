#pragma once

#include <string>

#include "alarms/alarm_evaluation.h"

/// What the logic asks of the main window. The Qt window implements it; tests record the calls.
class MainView {
 public:
  virtual ~MainView() = default;
  virtual void SetMainDisplay(const std::string& text) = 0;     ///< maindisplayst
  virtual void SetProbeLine(const std::string& text) = 0;       ///< StaticText2
  virtual void SetStatisticsLine(const std::string& text) = 0;  ///< StaticText3
  virtual void SetApplicationTitle(const std::string& text) = 0;
  virtual void SetWindowCaption(const std::string& text) = 0;
  virtual void SetCountdownCaption(const std::string& text) = 0;  ///< countd
  /// Checks the radio item of interval choice 1..9; 0 checks none.
  virtual void SetIntervalItemChecked(int choice) = 0;
  virtual void SetStoreAllChecked(bool checked) = 0;
  /// The small line under the values with the dew point and absolute humidity, shown or hidden,
  /// and the check mark of its menu item.
  virtual void SetAirLine(bool visible, const std::string& text) = 0;
  /// Shows or hides the chart's controls and resizes the client area.
  virtual void ApplyChartVisible(bool visible, int client_width, int client_height) = 0;
  /// tempalarmst or humialarmst.
  virtual void SetAlarmIndicator(AlarmQuantity quantity, const AlarmIndicator& indicator) = 0;

  virtual void StartMeasurementTimer() = 0;  ///< Timer1, 200 ms
  virtual void StopMeasurementTimer() = 0;
  virtual void StartExitTimer() = 0;  ///< endtimer, 500 ms
  /// Ends the program at once with `code`, without the close question.
  virtual void ExitProgram(int code) = 0;

  /// A plain information box; waits until it is closed.
  virtual void ShowInfo(const std::string& text) = 0;
  /// An error box that does not block: the measuring goes on while it is open.
  virtual void ShowError(const std::string& text) = 0;
  /// Yes/No question with caption "Warning!"; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  /// Something the program could not read or do as asked, while it goes on: `text` to standard
  /// error (nobody may see the window), `brief` into the status bar with `text` as its hint.
  virtual void ShowStatusMessage(const std::string& text, const std::string& brief) = 0;
  /// Ends the program with `code` at once after saying why: on standard error, and in a box that
  /// waits for OK while the window is shown. Nothing is saved, nothing asked.
  virtual void ExitWithMessage(const std::string& text, int code) = 0;
};

/// Where the user's folders are; tests point it at temporary folders.
class FolderSource {
 public:
  virtual ~FolderSource() = default;
  virtual std::string AppDataFolder() const = 0;
  virtual std::string DocumentsFolder() const = 0;
  virtual std::string ProgramFolder() const = 0;  ///< with a trailing delimiter
};
