#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace pelmiro {

// Notices through the desktop's notification server (org.freedesktop.Notifications on the
// session bus), where the tray shows no balloons of its own. Each notice replaces the program's
// previous one, as a balloon replaces the one on screen. The bus is only ever called
// asynchronously: the main thread never waits for it. With no bus or no server, a notice is
// dropped.
class TDesktopNotices : public QObject {
  Q_OBJECT
 public:
  // The session bus is first reached with the first notice.
  explicit TDesktopNotices(QObject* parent = nullptr);
  ~TDesktopNotices() override;

  // `kind` is a NoticeKind; `displayMs` how long it asks to stay.
  void Show(const QString& text, const QString& title, int kind, int displayMs);

  // The urgency of a notice of `kind`: normal for information and warnings, critical for errors.
  static unsigned char Urgency(int kind);
  // The arguments of the server's Notify for one notice. `markup`: the server reads the body as
  // markup, so that the text's own "<" and "&" are escaped.
  static QVariantList NotifyArguments(const QString& text, const QString& title, int kind,
                                      int displayMs, unsigned replacesId, bool markup);

 private:
  struct TWaiting {
    QString Text;
    QString Title;
    int Kind;
    int DisplayMs;
  };

  bool Connect();
  // Sends what waits, once no call is under way; asks the server what it reads first.
  void SendNext();
  void AskCapabilities();
  void SendNotice(const TWaiting& notice);
  // The server is gone, or another one came: what we knew of it no longer holds.
  void ForgetServer();

  std::optional<QDBusConnection> bus_;
  std::unique_ptr<QDBusServiceWatcher> server_watcher_;
  std::optional<TWaiting> waiting_;  // the newest notice not yet sent
  bool calling_ = false;
  std::optional<bool> markup_;  // the server's answer, once it gave one
  unsigned last_id_ = 0;        // the server's id of our last notice
};

}  // namespace pelmiro
