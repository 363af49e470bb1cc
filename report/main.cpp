// slovomer-report: the answers of the window's commands, from the command line and with no window.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>

#include "cp1251.h"
#include "files.h"
#include "memory.h"
#include "messages.h"
#include "options.h"
#include "outcome.h"
#include "output.h"
#include "sysutils.h"

namespace {

int Run(int argc, char** argv, TOutput& output) {
  const TOptions options = ParseOptions(argc, argv);
  if (options.help || options.version) {
    output.Write(options.help ? HelpText() : VersionText());
    output.Flush();
    return kDone;
  }
  return AnswerFiles(options, output);
}

}  // namespace

int main(int argc, char** argv) {
  // The system's error texts and the program's messages in the user's language.
  std::setlocale(LC_ALL, "");
  BindMessages();
  // No toolkit paints here: the memory question keeps back what the program's own threads may
  // still map, their output in flight and a thread's malloc arena, in place of the window's
  // reserve.
  SetMemoryReserve(kMemoryReserve, std::size_t{64} << 20);
  // Each thread's malloc arena maps 64 MiB of the address space: under a limit on it, the arenas
  // take no more than a quarter of what is left, and the threads share them.
  if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    constexpr std::size_t kArena = std::size_t{64} << 20;
    KeepFewHeapArenas(
        static_cast<int>(std::clamp<std::size_t>(AvailableMemory() / (4 * kArena), 1, 8)));
  }
  TOutput output(STDOUT_FILENO);
  try {
    return Run(argc, argv, output);
  } catch (const TUsageError& error) {
    if (*error.what()) WriteError(Message(nullptr, error.what()));
    WriteError(UsageHint());
    return kUsage;
  } catch (const EWriteError& error) {
    WriteError(Message(nullptr, error.Message()));  // the program's own, in UTF-8 already
    return kError;
  } catch (...) {
    WriteError(Message(nullptr, cp1251::ToUtf8(ErrorBoxText(CurrentError().Message()))));
    return kError;
  }
}
