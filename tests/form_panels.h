// The window's text panels as its layout resource, app/form1.ui, lays them out, read from that
// file: the memo's tests, which have no window, stand memos of their own where the panels stand,
// and follow the layout when it changes. The window's tests check that such a memo shows what
// the window's panel shows.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

#include "memo.h"

struct TFormPanel {
  QString name;
  QSize size;
  Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded;
  Qt::ScrollBarPolicy horizontal = Qt::ScrollBarAsNeeded;
};

// The memos of the layout, in its order. Throws std::runtime_error where it cannot be read.
std::vector<TFormPanel> FormPanels();

// The window's font, as the window takes the layout's: its points at the layout's 96 pixels per
// inch as pixels, and a sans font of that size where the family is missing.
QFont FormFont();

// A memo of its own laid out as `panel`, in the window's font; not yet shown.
std::unique_ptr<TMemo> MemoAs(const TFormPanel& panel);
