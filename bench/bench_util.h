// What the benchmarks share: sample files of Russian text and the yardstick tools they run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ansi_string.h"

extern char** environ;

namespace bench {

// Russian words in Windows-1251, for text of a natural shape.
constexpr std::string_view kWords[] = {
    "и"_a,     "в"_a,      "не"_a,    "на"_a,     "он"_a,          "что"_a,     "как"_a,  "это"_a,
    "она"_a,   "кот"_a,    "слово"_a, "строка"_a, "предложение"_a, "ветер"_a,   "ушли"_a, "лес"_a,
    "из-за"_a, "Москва"_a, "ёлка"_a,  "тишина"_a, "говорить"_a,    "сегодня"_a, "2024"_a};

// Russian text of about size bytes in lines of about lineLength bytes, CR LF between lines.
inline std::string Text(std::size_t size, std::size_t lineLength) {
  std::mt19937 random(42);
  std::string text;
  text.reserve(size + lineLength + 16);
  std::size_t lineStart = 0;
  while (text.size() < size) {
    text += kWords[random() % std::size(kWords)];
    const unsigned r = random() % 16;
    text += r == 0 ? ". " : r == 1 ? ", " : " ";
    if (lineLength && text.size() - lineStart >= lineLength) {
      text += "\r\n";
      lineStart = text.size();
    }
  }
  return text;
}

// A line of `size` bytes made of piece repeated.
inline std::string Repeated(std::string_view piece, std::size_t size) {
  std::string line;
  line.reserve(size + piece.size());
  while (line.size() < size) line += piece;
  line.resize(size);
  return line;
}

inline std::string WriteTemp(const std::string& name, const std::string& bytes) {
  std::string path = "/tmp/slovomer-bench-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The seconds that run takes.
inline double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle of the figures: of rounds that share a machine with others, the one that a passing
// load moves least.
inline double Median(std::vector<double> figures) {
  if (figures.empty()) return 0;
  const auto middle = figures.begin() + static_cast<std::ptrdiff_t>(figures.size() / 2);
  std::nth_element(figures.begin(), middle, figures.end());
  return *middle;
}

// The time between a user's commands, which rounds that reload a file wait before each: clicks
// come seconds apart. Memory freed for that long may have gone back to the host of a virtual
// machine (Linux's free page reporting hands it over after 2 s), and a block mapped afresh then
// costs the host's page set-up as well as the system's; back to back, a new block would find the
// pages freed a moment before, still set up, and flatter a reload that takes new memory.
inline void WaitAsAUserDoes() { std::this_thread::sleep_for(std::chrono::seconds(3)); }

// Runs a command with its output thrown away, and waits for it. False when it could not start or
// did not succeed: a yardstick that did no work measures nothing. peakKiB, when given, takes the
// most memory that the command held at once. With a time limit in seconds the command is killed
// once it has run that long, and counts as failed.
inline bool RunQuietly(std::vector<std::string> args, const char* locale = nullptr,
                       long* peakKiB = nullptr, double limit = 0) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!locale || std::string(*e).rfind("LC_ALL=", 0) != 0) env.emplace_back(*e);
  if (locale) env.push_back(std::string("LC_ALL=") + locale);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  rusage usage{};
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    const auto start = std::chrono::steady_clock::now();
    while (limit > 0 && wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limit) {
        kill(pid, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (limit <= 0 || !WIFEXITED(status)) wait4(pid, &status, 0, &usage);
  }
  if (peakKiB) *peakKiB = usage.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
