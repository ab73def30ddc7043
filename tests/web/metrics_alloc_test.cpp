// Counts the allocations of this test program, to show that building the metrics needs none
// once the output has room.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "web/metrics.h"
#include "web_fixture.h"

namespace {
thread_local long allocations = 0;
}

// Every plain form is replaced, so that each allocation is counted and each release matches its
// allocation (AddressSanitizer checks that pairs match).
namespace {
void* Allocate(std::size_t size) {
  ++allocations;
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

TEST(MetricsAllocations, NoneOnceTheOutputHasRoom) {
  WebFixture f;
  f.probe.serial = "a serial longer than any small-string buffer \"\\\n";
  f.settings.AlarmTempEnabled = true;
  f.settings.AlarmHumiEnabled = true;
  ReadingCounters counters{10, 2, true, 1710411300045};
  AlarmState alarms;
  WebInputs in = f.Inputs();
  in.counters = &counters;
  in.alarms = &alarms;
  std::string out;
  AppendMetricsText(out, in);
  out.clear();
  const long before = allocations;
  AppendMetricsText(out, in);
  EXPECT_EQ(allocations - before, 0);
  EXPECT_GT(out.size(), 1000u);
}

}  // namespace
