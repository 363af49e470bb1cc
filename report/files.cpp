#include "files.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "answer.h"
#include "input.h"
#include "os.h"
#include "pipeline.h"

namespace {

// The names of the files: the operands, or those of a list as it is read.
class TNames {
 public:
  explicit TNames(const TOptions& options) : operands_(options.files) {
    if (options.files0From) {
      list_.emplace(*options.files0From);
    } else if (operands_.empty()) {
      operands_.emplace_back(kStandardInput);
    }
  }
  // The names of a list are files' names, "-" among them.
  bool Listed() const { return list_.has_value(); }
  bool Next(std::string& name) {
    if (list_) return list_->Next(name);
    if (next_ == operands_.size()) return false;
    name = operands_[next_++];
    return true;
  }

 private:
  std::vector<std::string> operands_;
  std::size_t next_ = 0;
  std::optional<TNameList> list_;
};

// A file of a group, and what it gave.
struct TFile {
  std::string name;
  std::size_t entry = 0;  // in a list, from 1
  TFileResult result;
  bool inTurn = false;  // a large file or a stream, read by the writer when its turn comes
  std::size_t end = 0;  // where its output ends in that of its group
};

// Files are answered in groups of consecutive files, so that handing a group over costs little
// beside answering it. The first groups take one file each and later ones twice as many, so that
// a short list still gives every processor files; a group holds about kGroupOutput bytes of
// output, as the files so far give, and no more than kGroupFiles files.
constexpr std::size_t kGroupOutput = std::size_t{1} << 20, kGroupFiles = 1024;
std::size_t GroupSize(std::size_t group, std::size_t threads, std::size_t outputPerFile) {
  const std::size_t ramp = std::size_t{1} << std::min<std::size_t>(group / threads, 10);
  return std::clamp<std::size_t>(kGroupOutput / std::max<std::size_t>(outputPerFile, 1), 1,
                                 std::min(ramp, kGroupFiles));
}

class TFiles {
 public:
  TFiles(const TOptions& options, TOutput& output)
      : options_(options), output_(output), answer_(options, output), names_(options) {
    // Whether there are several is known once a second name has come.
    for (std::string name; ahead_.size() < 2 && names_.Next(name);) ahead_.push_back(name);
  }

  int Run() {
    if (ahead_.size() == 1) {
      TFileResult result;
      answer_.InTurn({ahead_.front(), IsInput(ahead_.front()), nullptr, Entry(1)}, result, [] {});
      status_ = result.status;
    } else if (!ahead_.empty()) {
      const std::size_t threads = ProcessorCount();
      groups_.resize(PiecesInFlight(threads));
      WriteInOrder(
          kUntilDone, threads,
          [&](std::size_t g, std::string& out) { return AnswerGroup(Of(g), out), true; },
          [&](std::size_t g, std::string& out) { WriteGroup(Of(g), out); },
          [&](std::size_t g) {
            const std::size_t files = files_.load(std::memory_order_relaxed);
            const std::size_t perFile = files ? bytes_.load(std::memory_order_relaxed) / files : 0;
            return TakeGroup(Of(g), GroupSize(g, threads, perFile));
          },
          // What has been answered goes out while the next names are still to come.
          [&] { output_.Flush(); });
    }
    output_.Flush();
    return status_;
  }

 private:
  // Group g lies where the group PiecesInFlight before it lay, which has been written.
  std::vector<TFile>& Of(std::size_t g) { return groups_[g % groups_.size()]; }

  // The next names, in order; false when there are none.
  bool TakeGroup(std::vector<TFile>& group, std::size_t size) {
    group.resize(size);
    std::size_t n = 0;
    for (; n < size; ++n) {
      TFile& file = group[n];
      if (!ahead_.empty()) {
        file.name = std::move(ahead_.front());
        ahead_.pop_front();
      } else if (!names_.Next(file.name)) {
        break;
      }
      file.entry = Entry(++taken_);
      file.result = TFileResult();
    }
    group.resize(n);
    return n > 0;
  }

  // On a worker: the small files of a group, answered one after the other into out. A large
  // file and a stream wait for their turn, when the writer reads them.
  void AnswerGroup(std::vector<TFile>& group, std::string& out) {
    // Each worker opens and closes its files in a table of descriptors of its own: threads that
    // share one take turns at its lock for every open and close, which a million small files
    // make most of the work. A system without that call keeps the one table of the process.
#ifdef CLONE_FILES
    static thread_local const bool ownTable = ::unshare(CLONE_FILES) == 0;
    (void)ownTable;
#endif
    // The group's folders are held no longer than the group, so that a name is looked up as it
    // stands when its group is answered.
    TFolders folders;
    for (std::size_t i = 0; i < group.size(); ++i) {
      TFile& file = group[i];
      const std::string_view next = i + 1 < group.size() ? group[i + 1].name : std::string_view();
      const TFound found = folders.Find(file.name, next);
      file.inTurn = IsInput(file.name) || found.kind != TKind::Small;
      if (!file.inTurn)
        answer_.Whole({file.name, false, &file.name, file.entry}, found, out, file.result);
      file.end = out.size();
    }
    files_ += group.size();
    bytes_ += out.size();
  }

  // On the writer: each file's messages, header and output, in the list's order. The output of
  // files that need nothing before it goes out in one piece.
  void WriteGroup(std::vector<TFile>& group, std::string_view out) {
    std::size_t from = 0, to = 0;
    for (TFile& file : group) {
      if (file.inTurn || !file.result.messages.empty() || Headed()) {
        output_.Write(out.substr(from, to - from));
        from = to;
      }
      if (file.inTurn) {
        answer_.InTurn({file.name, IsInput(file.name), &file.name, file.entry}, file.result,
                       [&] { Header(file.name); });
      } else {
        WriteError(file.result.messages);
        if (file.result.status == kDone) Header(file.name);
      }
      to = file.end;
      status_ = Worse(status_, file.result.status);
    }
    output_.Write(out.substr(from, to - from));
  }

  // The place of the n-th name in a list; 0 for an operand.
  std::size_t Entry(std::size_t n) const { return names_.Listed() ? n : 0; }

  bool IsInput(const std::string& name) const { return !names_.Listed() && name == kStandardInput; }

  // Among several files, the line that names the next one in the plain output, for a file that
  // gave its answer.
  bool Headed() const { return !options_.json; }
  void Header(const std::string& name) {
    if (Headed()) output_.Write((headers_++ ? "\n==> " : "==> ") + name + " <==\n");
  }

  const TOptions& options_;
  TOutput& output_;
  const TFileAnswer answer_;
  TNames names_;
  std::size_t taken_ = 0;                           // names taken into groups
  std::deque<std::string> ahead_;                   // names read to tell whether there are several
  std::vector<std::vector<TFile>> groups_;          // in flight
  std::atomic<std::size_t> files_ = 0, bytes_ = 0;  // the files answered and their output
  std::size_t headers_ = 0;
  int status_ = kDone;
};

}  // namespace

int AnswerFiles(const TOptions& options, TOutput& output) { return TFiles(options, output).Run(); }
