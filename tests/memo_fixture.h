// A memo on its own, without the window: shown at a size of its own in the window's font, with
// the lines a command would give it, and read as a screen reader reads it.
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QString>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "memo.h"

// One thing the user does: types a text, or presses a key with modifiers.
struct TInput {
  QString text;
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
inline TInput T(const char* utf8) { return {QString::fromUtf8(utf8)}; }
inline TInput K(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return {QString(), key, modifiers};
}

// Types a text in ASCII as its keys.
inline void TypeKeys(TMemo* memo, const QString& text) { QTest::keyClicks(memo, text); }

// Does the inputs in a memo, each text typed by `type`.
inline void Press(TMemo* memo, const std::vector<TInput>& inputs,
                  const std::function<void(TMemo*, const QString&)>& type = TypeKeys) {
  for (const TInput& input : inputs) {
    if (input.key != Qt::Key_unknown)
      QTest::keyClick(memo, input.key, input.modifiers);
    else
      type(memo, input.text);
  }
}

inline QAccessibleTextInterface* TextOf(TMemo* memo) {
  return QAccessible::queryAccessibleInterface(memo)->textInterface();
}

// The selection as [start, end); the caret twice when nothing is selected.
inline std::pair<int, int> Selection(TMemo* memo) {
  QAccessibleTextInterface* text = TextOf(memo);
  if (text->selectionCount() == 0) return {text->cursorPosition(), text->cursorPosition()};
  int start = 0, end = 0;
  text->selection(0, &start, &end);
  return {start, end};
}

// The selected text, in UTF-8.
inline std::string Selected(TMemo* memo) {
  const auto [start, end] = Selection(memo);
  return TextOf(memo)->text(start, end).toStdString();
}

// The mouse moves to `to` in `area` with `buttons` held.
inline void MoveMouse(QWidget* area, QPoint to, Qt::MouseButtons buttons = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, buttons, modifiers);
  QApplication::sendEvent(area, &move);
}

// The text from `from` to the end as a screen reader reads it: in pieces, each from where the one
// before ended.
inline QString AccessibleText(TMemo* memo, int from = 0) {
  QAccessibleTextInterface* text = TextOf(memo);
  QString whole;
  for (int at = from; at < text->characterCount();) {
    const QString piece = text->text(at, -1);
    if (piece.isEmpty()) break;
    whole += piece;
    at += static_cast<int>(piece.size());
  }
  return whole;
}

// The same in UTF-8.
inline std::string Read(TMemo* memo) { return AccessibleText(memo).toStdString(); }

// The rows of the text as they are shown, by the accessible lines.
inline std::vector<std::string> Rows(TMemo* memo) {
  std::vector<std::string> rows;
  QAccessibleTextInterface* text = TextOf(memo);
  for (int at = 0, start = 0, end = 0; at < text->characterCount(); at = end) {
    rows.push_back(text->textAtOffset(at, QAccessible::LineBoundary, &start, &end).toStdString());
    if (end <= at) break;
  }
  return rows;
}

class BareMemoTest : public ::testing::Test {
 protected:
  // A new memo of `size`, shown, holding `lines` (Windows-1251), each followed by a line break,
  // with the caret at the start.
  TMemo* Memo(const std::vector<std::string>& lines, QSize size = {200, 120}) {
    TMemo* memo = memos_.emplace_back(std::make_unique<TMemo>()).get();
    QFont font = memo->font();
    font.setPixelSize(11);
    memo->setFont(font);
    // As the line panels have it: no scroll bars, the text moves with the caret.
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->resize(size);
    memo->Lines()->Update([&] {
      for (const std::string& line : lines) memo->Lines()->Add(line);
    });
    memo->show();
    QApplication::processEvents();
    return memo;
  }
  // A new memo like `memo`, of its size and font, that was given memo's text in one edit: what
  // memo shows when nothing of an earlier text is left in it.
  TMemo* Fresh(TMemo* memo) {
    TMemo* fresh = Memo({}, memo->size());
    fresh->setFont(memo->font());
    QAccessible::queryAccessibleInterface(fresh)->editableTextInterface()->insertText(
        0, QString::fromStdString(Read(memo)));
    QApplication::processEvents();
    return fresh;
  }

 private:
  std::vector<std::unique_ptr<TMemo>> memos_;
};
