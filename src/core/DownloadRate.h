#pragma once

#include <cstdint>

namespace qor {

// The least a download must bring. Each try has a bound on its silence, and
// there are three tries, but a server that sends a byte just inside that
// bound would keep the merchant on the first page for ever: so a body that
// brings fewer than `minBytes` in a window of `windowMs` ends the download
// on its error road.
struct DownloadRateFloor {
  std::int64_t windowMs = 0;
  std::int64_t minBytes = 0;
};

// 64 KiB in every two minutes, about 550 bytes a second (4.4 kbit/s). A
// canteen's till on its worst line (a 2G data link, or one ADSL line shared
// by every till at the lunch rush) still brings several kilobytes a second,
// ten times this; the window is long enough that a pause of a minute (a
// cell hand-over, a router's retries) costs nothing. Only a server or a path
// that has all but stopped falls below it.
inline constexpr DownloadRateFloor kDownloadRateFloor{120'000, 64 * 1024};

// Watches one body against a floor, window after window from its start.
class DownloadRate {
 public:
  explicit DownloadRate(DownloadRateFloor floor = kDownloadRateFloor) : floor_(floor) {}

  // A body begins (each try's afresh: the waits between tries are not the
  // server's): its first window opens now.
  void Begin(std::int64_t nowMs);
  // `bytes` more arrived at `nowMs`; false when a window that has passed
  // brought fewer than the floor's bytes. Arrivals are the only moments it
  // is asked: the transfer's own silence bound ends a body that stops.
  bool Arrived(std::int64_t bytes, std::int64_t nowMs);

 private:
  DownloadRateFloor floor_;
  std::int64_t windowStartMs_ = 0;
  std::int64_t windowBytes_ = 0;
};

}  // namespace qor
