#include "ui/air_line_view.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <algorithm>

namespace {
constexpr int kLineHeight = 14;
constexpr int kLineRight = 378;  // the right edge of the toggle buttons
constexpr int kFontPixels = 11;
}  // namespace

AirLineView::AirLineView(QLabel* display, QMenu* menu, std::function<void()> toggled,
                         std::function<void()> refit_display)
    : display_(display), refit_display_(std::move(refit_display)), display_height_(display->height()) {
  label_ = new QLabel(display->parentWidget());
  label_->setObjectName("airlinest");
  // From the values' left edge on, under the toggle buttons too, which end above it.
  const int width = kLineRight - display->x();
  label_->setGeometry(display->x(), display->y() + display_height_ - kLineHeight, width, kLineHeight);
  label_->setFixedSize(width, kLineHeight);
  QFont small = label_->font();
  small.setPixelSize(kFontPixels);
  label_->setFont(small);
  label_->setStyleSheet("color: black");
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setToolTip(" dew point and absolute humidity of the last measurement ");
  label_->setStatusTip(label_->toolTip());
  label_->hide();

  item_ = menu->addAction("Dew point and absolute humidity");
  item_->setObjectName("airlinemi");
  item_->setCheckable(true);
  item_->setStatusTip(" show dew point and absolute humidity under the values ");
  QObject::connect(item_, &QAction::triggered, label_, [toggled = std::move(toggled)] { toggled(); });
}

void AirLineView::Set(bool visible, const QString& text) {
  item_->setChecked(visible);
  label_->setText(text);
  label_->setVisible(visible);
  Fit();
  const int height = visible ? display_height_ - kLineHeight : display_height_;
  if (display_->height() == height) return;
  display_->setFixedSize(display_->width(), height);
  refit_display_();
}

void AirLineView::Fit() {
  // The small window without the chart ends left of the line's right edge: the type shrinks until
  // the whole text shows.
  const int room = std::min(label_->width(), label_->parentWidget()->width() - label_->x()) - 2;
  QFont font = label_->font();
  for (int px = kFontPixels; px >= 6; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).horizontalAdvance(label_->text()) <= room) break;
  }
  label_->setFont(font);
}
