/*
 * Composes the messages for standard error and settles which exit status prevails.
 */
#include "outcome.h"

#include "cp1251.h"
#include "sysutils.h"

std::string Message(const std::string* file, std::string_view text) {
  while (text.ends_with(' ')) text.remove_suffix(1);
  std::string line = "slovomer-report: ";
  if (file) line.append(*file).append(": ");
  return line.append(text).append("\n");
}

void Failed(const std::string* file, TFileResult& result) {
  result.messages += Message(file, cp1251::ToUtf8(ErrorBoxText(CurrentError().Message())));
  result.status = kError;
}

// The numbers do not follow gravity: kError is 1 and kNoSuchLine 2, yet Worse(2, 1) gives 1.
int Worse(int status, int other) {
  if (other == kError || (other == kNoSuchLine && status == kDone)) return other;
  return status;
}
