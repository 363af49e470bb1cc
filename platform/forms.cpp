#include "forms.h"

#include <poll.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// Whether a Wayland compositor answers at WAYLAND_DISPLAY: it takes the connection and answers a
// round trip within a few seconds. A socket of something else may take the connection and never
// answer, where the toolkit would wait for ever.
bool WaylandAnswers(const std::string& name) {
  // A name of a socket, not a path, lies in XDG_RUNTIME_DIR; without that the library would
  // complain on its own line.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (name.front() != '/' && (!runtime || *runtime != '/')) return false;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  bool answered = false;
  static constexpr wl_callback_listener kDone{
      [](void* answered, wl_callback*, uint32_t) { *static_cast<bool*>(answered) = true; }};
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &kDone, &answered);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!answered) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    if (answered || wl_display_flush(display) < 0) {
      wl_display_cancel_read(display);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{wl_display_get_fd(display), POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) break;
  }
  wl_callback_destroy(sync);
  wl_display_disconnect(display);
  return answered;
}

bool XAnswers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

// What keeps the window from being shown, or "" when nothing does: a platform named for the
// toolkit (by -platform or QT_QPA_PLATFORM) needs no display server unless it is X or Wayland.
// Unnamed, the toolkit tries Wayland where WAYLAND_DISPLAY is set and then X, so either will do.
std::string MissingDisplay(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
  const bool named = platform && *platform;
  const bool x = !named || std::strncmp(platform, "xcb", 3) == 0;
  const bool wayland = !named || std::strncmp(platform, "wayland", 7) == 0;
  if (!x && !wayland) return "";
  const auto set = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  const std::string waylandDisplay = wayland ? set("WAYLAND_DISPLAY") : "";
  const std::string xDisplay = x ? set("DISPLAY") : "";
  if (waylandDisplay.empty() && xDisplay.empty())
    return !x         ? "WAYLAND_DISPLAY is unset"
           : !wayland ? "DISPLAY is unset"
                      : "DISPLAY and WAYLAND_DISPLAY are unset";
  if (!waylandDisplay.empty() && WaylandAnswers(waylandDisplay)) return "";
  if (!xDisplay.empty() && XAnswers()) return "";
  std::string missing;
  if (!waylandDisplay.empty())
    missing = "no Wayland compositor answers at WAYLAND_DISPLAY=" + waylandDisplay;
  if (!xDisplay.empty())
    missing +=
        std::string(missing.empty() ? "" : ", and ") + "no X server answers at DISPLAY=" + xDisplay;
  else if (x)
    missing += ", and DISPLAY is unset";
  return missing;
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

// The program's icon as the desktop's icon theme has it: at 16, 22 and 24 px the drawings made on
// the pixel grid (16 px from its own, 22 and 24 px from the 24 px one, whose outer pixel the 22 px
// icon leaves out), at every other size the scalable drawing.
class TProgramIcon : public QIconEngine {
 public:
  TProgramIcon() : scalable_(QStringLiteral(":/MAINICON")) {
    const auto draw = [](const char* name, int size) {
      return QIcon(QString::fromLatin1(name)).pixmap(QSize(size, size), 1.0);
    };
    drawn_ = {{16, draw(":/MAINICON16", 16)},
              {22, draw(":/MAINICON24", 24).copy(1, 1, 22, 22)},
              {24, draw(":/MAINICON24", 24)}};
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const auto drawn = drawn_.find(size.width());
    if (mode == QIcon::Normal && size.width() == size.height() && drawn != drawn_.end())
      return drawn->second;
    return scalable_.pixmap(size, 1.0, mode, state);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device()->devicePixelRatioF();
    painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
  }
  // The sizes that a window manager is offered: the theme's.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) sizes.append(QSize(size, size));
    return sizes;
  }
  QIconEngine* clone() const override { return new TProgramIcon(*this); }

 private:
  QIcon scalable_;
  std::map<int, QPixmap> drawn_;
};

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
  QApplication::setWindowIcon(QIcon(new TProgramIcon));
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
