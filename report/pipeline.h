// Work shared among the processors and written in order, in pieces: the runs of a text, the
// parts of a long answer, or the groups of files of a list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>

// Takes piece number k of the output, in out.
using TPiece = std::function<void(std::size_t k, std::string& out)>;
// Makes piece number k in out; false when there is no piece k, and so none after it.
using TMake = std::function<bool(std::size_t k, std::string& out)>;
// What piece k needs before it is made, taken one piece at a time and in order: false when there
// is no piece k.
using TTake = std::function<bool(std::size_t k)>;

// Hands what make gives for pieces 0 to count - 1, or until there are no more, to write, in
// order: `threads` threads take and make pieces at once, write takes each as soon as those before
// it have gone, on the calling thread, and no more pieces wait than PiecesInFlight(threads).
// `idle`, when given, is called on that thread each time the next piece is not ready yet.
void WriteInOrder(std::size_t count, std::size_t threads, const TMake& make, const TPiece& write,
                  const TTake& take = nullptr, const std::function<void()>& idle = nullptr);
inline constexpr std::size_t kUntilDone = std::numeric_limits<std::size_t>::max();
inline std::size_t PiecesInFlight(std::size_t threads) {
  return 2 * std::max<std::size_t>(threads, 1);
}
