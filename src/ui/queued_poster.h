#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

#include "core/probe_thread.h"

/// Hands tasks to the event loop of `context`'s thread as queued calls; tasks still queued when
/// `context` is destroyed are dropped with it.
class QueuedPoster : public UiPoster {
 public:
  explicit QueuedPoster(QObject* context) : context_(context) {}
  void Post(std::function<void()> task) override {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
  }

 private:
  QObject* context_;
};
