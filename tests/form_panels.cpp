#include "form_panels.h"

#include <QFile>
#include <QMetaEnum>
#include <QXmlStreamReader>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// What the layout gives: its panels, and the window's font as the attributes it names, such as
// family or pointsize, with their values.
struct TLayout {
  std::vector<TFormPanel> panels;
  std::vector<std::pair<QString, QString>> font;
};

std::runtime_error Unread(const QString& why) {
  return std::runtime_error(SLOVOMER_FORM_UI ": " + why.toStdString());
}

// The size of the <rect> the reader is at.
QSize Size(QXmlStreamReader& xml) {
  QSize size;
  while (xml.readNextStartElement())
    if (xml.name() == u"width")
      size.setWidth(xml.readElementText().toInt());
    else if (xml.name() == u"height")
      size.setHeight(xml.readElementText().toInt());
    else
      xml.skipCurrentElement();
  return size;
}

// The policy that the <enum> the reader is at names, as in Qt::ScrollBarAlwaysOn.
Qt::ScrollBarPolicy Policy(QXmlStreamReader& xml) {
  const QString name = xml.readElementText();
  bool known = false;
  const int policy = QMetaEnum::fromType<Qt::ScrollBarPolicy>().keyToValue(
      name.section(QStringLiteral("::"), -1).toLatin1(), &known);
  if (!known) throw Unread(QStringLiteral("no scroll bar policy ") + name);
  return static_cast<Qt::ScrollBarPolicy>(policy);
}

// Reads the <widget> the reader is at and the widgets in it: of a memo its size and scroll bars,
// of the form its font.
void ReadWidget(QXmlStreamReader& xml, bool form, TLayout& layout) {
  const bool panel = xml.attributes().value(QLatin1String("class")) == u"TMemo";
  TFormPanel read;
  read.name = xml.attributes().value(QLatin1String("name")).toString();
  while (xml.readNextStartElement()) {
    if (xml.name() == u"widget") {
      ReadWidget(xml, false, layout);
      continue;
    }
    const QString property = xml.name() == u"property"
                                 ? xml.attributes().value(QLatin1String("name")).toString()
                                 : QString();
    while (xml.readNextStartElement())  // the property's value
      if (panel && property == u"geometry")
        read.size = Size(xml);
      else if (panel && property == u"verticalScrollBarPolicy")
        read.vertical = Policy(xml);
      else if (panel && property == u"horizontalScrollBarPolicy")
        read.horizontal = Policy(xml);
      else if (form && property == u"font")
        while (xml.readNextStartElement())
          layout.font.emplace_back(xml.name().toString(), xml.readElementText());
      else
        xml.skipCurrentElement();
  }
  if (panel) layout.panels.push_back(read);
}

const TLayout& Layout() {
  static const TLayout layout = [] {
    QFile file(QStringLiteral(SLOVOMER_FORM_UI));
    if (!file.open(QIODevice::ReadOnly)) throw Unread(file.errorString());
    QXmlStreamReader xml(&file);
    TLayout read;
    if (xml.readNextStartElement() && xml.name() == u"ui") {
      while (xml.readNextStartElement())
        if (xml.name() == u"widget")
          ReadWidget(xml, true, read);
        else
          xml.skipCurrentElement();
    }
    if (xml.hasError())
      throw Unread(QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    if (read.panels.empty()) throw Unread(QStringLiteral("no TMemo"));
    return read;
  }();
  return layout;
}

}  // namespace

std::vector<TFormPanel> FormPanels() { return Layout().panels; }

QFont FormFont() {
  QFont font;
  for (const auto& [what, value] : Layout().font) {
    const bool on = value == u"true";
    if (what == u"family")
      font.setFamilies({value});
    else if (what == u"pointsize")
      font.setPointSize(value.toInt());
    else if (what == u"bold")
      font.setBold(on);
    else if (what == u"italic")
      font.setItalic(on);
    else if (what == u"underline")
      font.setUnderline(on);
    else if (what == u"strikeout")
      font.setStrikeOut(on);
    else
      throw Unread(QStringLiteral("the font's ") + what +
                   QStringLiteral(", which is not read here"));
  }
  if (font.pointSizeF() > 0) font.setPixelSize(qRound(font.pointSizeF() * 96 / 72));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

std::unique_ptr<TMemo> MemoAs(const TFormPanel& panel) {
  auto memo = std::make_unique<TMemo>();
  memo->setFont(FormFont());
  memo->setVerticalScrollBarPolicy(panel.vertical);
  memo->setHorizontalScrollBarPolicy(panel.horizontal);
  memo->resize(panel.size);
  return memo;
}
