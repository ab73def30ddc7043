#include "chart/chart_file.h"
#include "common/format.h"
#include "core/reader.h"

namespace {

// In the configuration folder, beside the settings of the copies that share it; named after the
// probe as its chart file is.
std::string ProbeLockFile(const std::string& folder, const std::string& file_serial, char delimiter) {
  return folder + delimiter + ".probe-" + FileNameSerial(file_serial, delimiter) + ".lock";
}

// The process id the holder noted in the lock file, when it did.
std::string Holder(const std::string& lock_file) {
  std::string note;
  // Without a note the holder stays unnamed.
  (void)platform::ReadRegularFile(lock_file, &note, 32);
  int32_t pid = 0;
  if (!ParseInt32(note.substr(0, note.find('\n')), &pid) || pid <= 0) return "";
  return " (process " + FormatInt(pid) + ")";
}

}  // namespace

std::string Reader::OtherCopyWithAProbe() {
  const std::string folder = ConfigFolder();
  for (const std::string& name : platform::FileNamesIn(folder, ".probe-", ".lock")) {
    const std::string path = folder + platform::PathDelimiter() + name;
    // Taken and let go at once when free: a copy starting in that instant would think this one
    // holds its probe, a far smaller harm than an alarm for a probe another copy reads.
    platform::FileLock probe;
    if (probe.Lock(path, 0) == platform::FileLock::Outcome::Busy) {
      const std::string holder = Holder(path);
      return holder.empty() ? " (its process unnamed)" : holder;
    }
  }
  return "";
}

// Taken once the probe's identity is known, which the open gives: copies for other probes run side
// by side, and the open itself writes nothing. Everything that writes (the chart, the logs, the
// alarm scripts, the web server's port) comes after.
bool Reader::TakeProbeLock() {
  const std::string folder = ConfigFolder();
  const platform::FileResult made = platform::CreateFolders(folder);
  const std::string path = ProbeLockFile(folder, state_.probe.file_serial, platform::PathDelimiter());
  platform::FileResult failure;
  // No waiting: the holder keeps the lock for as long as it runs.
  switch (probe_lock_.Lock(path, 0, &failure)) {
    case platform::FileLock::Outcome::Held:
      // The note only names the holder to a second copy; the lock holds without it.
      (void)probe_lock_.WriteNote(FormatInt(platform::CurrentProcessId()) + "\n");
      return true;
    case platform::FileLock::Outcome::Failed:
      // A folder that could not be made says more than the missing folder the lock then met.
      if (!made.ok) failure = made;
      // The program runs all the same; only a second copy would not be stopped.
      view_.ShowStatusMessage((made.ok ? path : made.path) + ": " + platform::FileErrorText(failure) +
                                  "; a second copy for this probe would not be stopped",
                              "No lock for this probe: " + platform::FileErrorText(failure));
      return true;
    case platform::FileLock::Outcome::Busy:
      break;
  }
  const std::string probe = state_.probe.handle < 1 ? "without a probe" : "for the probe " + state_.probe.serial;
  // No more readings, before the probe closes and while the box waits: nor a probe called lost.
  view_.StopMeasurementTimer();
  // Through the probe thread, as every driver call; the wait is bounded, the program ends.
  if (state_.probe.handle >= 1) CloseProbeWithin(std::chrono::seconds(3));
  view_.ExitWithMessage(
      "Tavrel runs already " + probe + Holder(path) + " with the configuration in " + folder + "; this copy ends", 1);
  return false;
}
