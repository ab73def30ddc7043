#include "ui/menu_bar_label.h"

#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

MenuBarLabel::MenuBarLabel(const QString& text, QWidget* parent, QMenuBar* bar) : QLabel(text, parent), bar_(bar) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Plain text: no looking for markup in every new text.
  setTextFormat(Qt::PlainText);
}

void MenuBarLabel::paintEvent(QPaintEvent* event) {
  {
    // The bar's empty area drawn over the whole bar, as the bar draws it, and clipped to this
    // label: the same pixels whatever the style's gradients or lines.
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.translate(-mapTo(bar_, QPoint(0, 0)));
    QStyleOptionMenuItem area;
    area.palette = bar_->palette();
    area.state = QStyle::State_None;
    area.menuItemType = QStyleOptionMenuItem::EmptyArea;
    area.checkType = QStyleOptionMenuItem::NotCheckable;
    area.rect = bar_->rect();
    area.menuRect = bar_->rect();
    bar_->style()->drawControl(QStyle::CE_MenuBarEmptyArea, &area, &painter, bar_);
  }
  QLabel::paintEvent(event);
}
