// What the benchmarks of the window share: the main window on the offscreen platform, and the
// sample files that they write before their runs and remove after.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "form1.h"
#include "forms.h"

namespace bench {

// Makes the main window, shown when `show`; `files` writes the sample files and gives their
// names; then the benchmarks run, and the files go.
inline int RunOnTheWindow(int argc, char** argv, bool show,
                          const std::function<std::vector<std::string>()>& files) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  TApplication application(argc, argv);
  Application->CreateForm(Form1);
  if (show) Form1->show();
  const std::vector<std::string> written = files();
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string& file : written) std::remove(file.c_str());
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
