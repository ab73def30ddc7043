#pragma once

#include <QString>
#include <functional>

class QAction;
class QLabel;
class QMenu;

/// The main window's small line under the values with the dew point and absolute humidity, and
/// its check item in the "Chart update" menu; hidden until the configuration or the item shows it.
/// The line takes its height from the bottom of the values' box, so nothing else in the window
/// moves: the values are fitted into the smaller box again.
class AirLineView {
 public:
  /// Places the line under `display` and appends the item to `menu`; `toggled` runs at each click
  /// of the item, `refit_display` after the display's box changed its height.
  AirLineView(QLabel* display, QMenu* menu, std::function<void()> toggled, std::function<void()> refit_display);

  void Set(bool visible, const QString& text);
  /// Fits the text's type into the part of the line the window shows; after a change of its width.
  void Fit();

 private:
  QLabel* display_;
  QLabel* label_ = nullptr;
  QAction* item_ = nullptr;
  std::function<void()> refit_display_;
  int display_height_;  ///< the box's designed height
};
