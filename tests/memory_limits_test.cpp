// Memory running short, as the user meets it: a command that cannot get the memory it needs
// gives the out-of-memory box, and the next command works.
#include <sys/resource.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "form_fixture.h"
#include "mapped_bytes.h"
#include "memory.h"

namespace {

namespace fs = std::filesystem;

// Memory made scarce through the platform's seam for as long as it lives.
class TScarceMemory {
 public:
  explicit TScarceMemory(std::size_t bytes) { SetMemoryCeiling(bytes); }
  ~TScarceMemory() { SetMemoryCeiling(static_cast<std::size_t>(-1)); }
  TScarceMemory(const TScarceMemory&) = delete;
  TScarceMemory& operator=(const TScarceMemory&) = delete;
};

class MemoryLimitsTest : public FormTest {
 protected:
  // Something in every panel from test.txt, the whole text on view.
  void FillEveryPanel() {
    Name("test.txt");
    Run(Form1->Button2, "2");
    Run(Form1->Button3, "1");
    Run(Form1->Button1, "1");
    ExpectNoBox();
  }
  // The button gives the out-of-memory box and the window stays as it was.
  void ExpectOutOfMemory(QPushButton* button) {
    SCOPED_TRACE(button->text().toStdString());
    const TState before = State();
    Click(button);
    ExpectBox(TShownBox::Error, "Out of memory.");
    EXPECT_EQ(State(), before);
  }
};

TEST_F(MemoryLimitsTest, AFileTooLargeForTheMemoryLeftGivesTheBoxAndLeavesThePanelsAsTheyWere) {
  // 10 MB in 100,000 lines, with 4 MB left to take.
  std::string file;
  for (int i = 0; i < 100'000; ++i)
    file += std::string(98, static_cast<char>('a' + i % 26)) + "\r\n";
  WriteFile("test.txt", "one two\r\nthree\r\n");
  {
    const TScarceMemory scarce(4 << 20);
    FillEveryPanel();  // a small file has room
    WriteFile("test.txt", file);
    Form1->Edit2->setText("2");
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
      ExpectOutOfMemory(button);
    ExpectTheNextCommandAnswers();
  }
  Name("test.txt");
  Click(Form1->Button1);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo1).size(), 100'000u);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
}

bool AddressSanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer);
#else
  return false;
#endif
}

// The test program runs this test again under an address-space limit of what it has mapped now
// and 768 MB more; the limited one does the work.
TEST_F(MemoryLimitsTest, UnderAnAddressSpaceLimitEveryCommandGivesTheBoxAndTheWindowGoesOn) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur == RLIM_INFINITY) {
    if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
    ExpectThisTestPassesIn(
        "prlimit", {QString("--as=%1").arg(MappedBytes() + (std::size_t{768} << 20)), "--"},
        QCoreApplication::applicationFilePath(), QProcessEnvironment::systemEnvironment(), 300'000);
    return;
  }
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  // A sparse file larger than the limit, which the store cannot take.
  std::ofstream(Path("huge.txt"), std::ios::binary).put('x');
  fs::resize_file(Path("huge.txt"), std::uintmax_t{1} << 31);
  Name("huge.txt");
  Form1->Edit2->setText("1");
  for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
    ExpectOutOfMemory(button);
  // A line of 224 MB, one word and one sentence: the store takes it, but a report needs a copy of
  // it as well, and its panel another.
  {
    std::ofstream out(Path("long.txt"), std::ios::binary);
    const std::string piece(1 << 20, 'a');
    for (int i = 0; i < 224; ++i) out << piece;
  }
  Name("long.txt");
  Form1->Edit2->setText("1");
  for (QPushButton* button : {Form1->Button3, Form1->Button4}) ExpectOutOfMemory(button);
  ExpectTheNextCommandAnswers();
}

}  // namespace
