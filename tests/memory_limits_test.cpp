// Memory running short, as the user meets it: a command that cannot get the memory it needs
// gives the out-of-memory box, and the next command works.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QScrollBar>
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
  // Something in every panel from test.txt, the whole text on view and painted.
  void FillEveryPanel() {
    Name("test.txt");
    Run(Form1->Button2, "2");
    Run(Form1->Button3, "1");
    Run(Form1->Button1, "1");
    ExpectNoBox();
    EXPECT_FALSE(Form1->grab().isNull());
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

// Whether this is the run under an address-space limit. The test program runs the test again
// under a limit; the limited run does the work, and the unlimited one only checks that it passed.
bool RunsUnderAnAddressSpaceLimit() {
  rlimit limit{};
  EXPECT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) return true;
  ExpectThisTestPassesIn(
      "prlimit", {QString("--as=%1").arg(MappedBytes() + (std::size_t{4} << 30)), "--"},
      QCoreApplication::applicationFilePath(), QProcessEnvironment::systemEnvironment(), 300'000);
  return false;
}

// Lowers the limit so that the memory question leaves `bytes` of address space, beyond the
// reserve that it keeps for the toolkit. Once the window has painted: the toolkit's paint
// threads map what they need when it first paints.
void LeaveAddressSpace(std::size_t bytes) {
  const rlim_t soft = MappedBytes() + AddressSpaceReserve() + bytes;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  limit.rlim_cur = soft;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
}

TEST_F(MemoryLimitsTest, UnderAnAddressSpaceLimitEveryCommandGivesTheBoxAndTheWindowGoesOn) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  LeaveAddressSpace(std::size_t{768} << 20);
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

// The toolkit paints on threads of its own, and hangs in a paint when it cannot start one: a file
// that the address space left could hold, but only by leaving the toolkit less than it needs,
// gives the box, and the window goes on painting and answering.
TEST_F(MemoryLimitsTest, AFileThatWouldLeaveTheToolkitTooLittleAddressSpaceGivesTheBox) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  // As much again as the reserve: the window's later paints may start threads that its first
  // paint did not, and the next command must still find room.
  const std::size_t left = AddressSpaceReserve();
  LeaveAddressSpace(left);
  // A file that would leave half the reserve: 1000 lines, then zeros, which end the text; read,
  // it would need little more than its block.
  {
    std::ofstream out(Path("large.txt"), std::ios::binary);
    for (int i = 0; i < 1000; ++i) out << "one two three\r\n";
  }
  fs::resize_file(Path("large.txt"), left + AddressSpaceReserve() / 2);
  Name("large.txt");
  ExpectOutOfMemory(Form1->Button1);
  Form1->Memo1->verticalScrollBar()->setValue(Form1->Memo1->verticalScrollBar()->maximum());
  EXPECT_FALSE(Form1->grab().isNull());
  ExpectTheNextCommandAnswers();
}

}  // namespace
