#include "forms.h"

#include <xcb/xcb.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accessibility.h"
#include "memo_control.h"
#include "memory.h"
#include "unicode.h"

TApplication* Application = nullptr;

QString ApplicationTitle(const QString& programFile) {
  QString title = QFileInfo(programFile).fileName();
  if (const auto dot = title.indexOf(QLatin1Char('.')); dot >= 0) title.truncate(dot);
  return title.left(1) + title.mid(1).toLower();
}

namespace {

// The cursor of the whole program while it lives: busy during a command, the ordinary one over
// a modal box that a busy command shows.
class TCursor {
 public:
  explicit TCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
  ~TCursor() { QGuiApplication::restoreOverrideCursor(); }
  TCursor(const TCursor&) = delete;
  TCursor& operator=(const TCursor&) = delete;
};

class TSystemMessageBoxes : public TMessageBoxes {
 public:
  void ShowError(const QString& caption, const QString& text) override {
    const TCursor arrow(Qt::ArrowCursor);
    MakeErrorBox(caption, text)->exec();
  }
  void ShowMessage(const QString& caption, const QString& text) override {
    const TCursor arrow(Qt::ArrowCursor);
    MakeMessageBox(caption, text)->exec();
  }
};

// What keeps the window from being shown, or "" when nothing does: a platform named for the
// toolkit (by -platform or QT_QPA_PLATFORM) needs no display server unless it is X or Wayland.
std::string MissingDisplay(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
      std::strncmp(platform, "wayland", 7) != 0)
    return "";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return "";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "DISPLAY and WAYLAND_DISPLAY are unset";
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered ? "" : "no X server answers at DISPLAY=" + std::string(display);
}

// Without a display the toolkit would abort with advice to reinstall; the program says what is
// missing in one line instead, and ends with 1. Returns argc, for the toolkit's start.
int& RequireDisplay(int& argc, char** argv) {
  if (const std::string missing = MissingDisplay(argc, argv); !missing.empty()) {
    std::fprintf(stderr,
                 "%s: no display to show the window on (%s); run it in a desktop session, or "
                 "under a virtual X server: xvfb-run %s\n",
                 argv[0], missing.c_str(), argv[0]);
    std::exit(1);
  }
  return argc;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& caption, const QString& text) {
  return std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                                       QApplication::activeWindow());
}

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& caption, const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok,
                                           QApplication::activeWindow());
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  // Centred on the screen, not on the window.
  box->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    box->move(screen->availableGeometry().center() - box->rect().center());
  return box;
}

TApplication::TApplication(int& argc, char** argv)
    : app_(RequireDisplay(argc, argv), argv),
      ownBoxes_(std::make_unique<TSystemMessageBoxes>()),
      boxes_(ownBoxes_.get()) {
  KeepFewHeapArenas(4);
  Application = this;
  // What the user does in a memo runs as a handler, with its errors in the error box.
  SetMemoHandlerRunner([this](const std::function<void()>& handler) { RunHandler(handler); });
}

TApplication::~TApplication() {
  delete mainForm_;
  SetMemoHandlerRunner(nullptr);
  Application = nullptr;
}

void TApplication::Initialize() {
  // Every text a user sees is Russian, the toolkit's own included.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  auto* translator = new QTranslator(&app_);
  if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  InstallAccessibleInterfaces();
}

int TApplication::Run() {
  if (!mainForm_) return 0;
  mainForm_->show();
  return QApplication::exec();
}

QString TApplication::Title() const {
  return ApplicationTitle(QCoreApplication::applicationFilePath());
}

void TApplication::ShowException(const Exception& error) {
  ++boxesShown_;
  boxes_->ShowError(Title(), cp1251::ToUnicode(ErrorBoxText(error.Message())));
}

void TApplication::RunHandler(const std::function<void()>& handler) {
  const QScopedValueRollback running(running_, running_ + 1);
  try {
    handler();
  } catch (...) {
    ShowException(CurrentError());
  }
}

void TApplication::RunCommand(const std::function<void()>& handler) {
  RunHandler([&] {
    const TCursor busy(Qt::WaitCursor);
    handler();
  });
}

void TApplication::SetMessageBoxes(TMessageBoxes* boxes) {
  boxes_ = boxes ? boxes : ownBoxes_.get();
}

void TApplication::ShowMessage(const AnsiString& message) {
  ++boxesShown_;
  boxes_->ShowMessage(Title(), cp1251::ToUnicode(message));
}

void ShowMessage(const AnsiString& message) { Application->ShowMessage(message); }
