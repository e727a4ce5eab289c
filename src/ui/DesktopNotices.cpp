#include "ui/DesktopNotices.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>
#include <utility>

#include "BuildConfig.h"
#include "common/Reports.h"
#include "common/Texts.h"
#include "ui/QtText.h"
#include "ui/Trace.h"

namespace pelmiro {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A server that does not answer in this time is taken to be gone.
constexpr int kCallTimeoutMs = 5000;

constexpr unsigned char kNormal = 1;
constexpr unsigned char kCritical = 2;

// The body as a server that reads markup shows it as it is.
QString Escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'&')
      out += QStringLiteral("&amp;");
    else if (c == u'<')
      out += QStringLiteral("&lt;");
    else if (c == u'>')
      out += QStringLiteral("&gt;");
    else
      out += c;
  }
  return out;
}

}  // namespace

TDesktopNotices::TDesktopNotices(QObject* parent) : QObject(parent) {}

TDesktopNotices::~TDesktopNotices() = default;

unsigned char TDesktopNotices::Urgency(int kind) {
  // Low would keep a success out of sight: desktops show low notices in their lists only.
  return kind == nkError ? kCritical : kNormal;
}

QVariantList TDesktopNotices::NotifyArguments(const QString& text, const QString& title, int kind,
                                              int displayMs, unsigned replacesId, bool markup) {
  // A notice's line breaks are Windows ones; the server's are "\n".
  QString body = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (markup) body = Escaped(body);
  const QString appId = QString::fromLatin1(build::AppId);
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(Urgency(kind)));
  hints.insert(QStringLiteral("desktop-entry"), appId);
  return {FromCp1251(text::kAppTitle),
          QVariant::fromValue(static_cast<uint>(replacesId)),
          appId,  // the installed icon's name in the icon theme
          title,
          body,
          QStringList(),
          hints,
          displayMs};
}

bool TDesktopNotices::Connect() {
  if (bus_) return bus_->isConnected();
  // Qt's platform layer has already reached the session bus when the tray icon was made (to
  // look for a tray on it); this finds that connection.
  bus_ = QDBusConnection::sessionBus();
  if (!bus_->isConnected()) return false;
  server_watcher_ = std::make_unique<QDBusServiceWatcher>(kService, *bus_,
                                                          QDBusServiceWatcher::WatchForOwnerChange);
  connect(server_watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this] { ForgetServer(); });
  return true;
}

void TDesktopNotices::Show(const QString& text, const QString& title, int kind, int displayMs) {
  if (!Connect()) {
    Trace(QStringLiteral("notice dropped: no session bus"));
    return;
  }
  waiting_ = TWaiting{text, title, kind, displayMs};
  SendNext();
}

void TDesktopNotices::SendNext() {
  if (calling_ || !waiting_) return;
  if (!markup_) {
    AskCapabilities();
    return;
  }
  const TWaiting notice = std::move(*waiting_);
  waiting_.reset();
  SendNotice(notice);
}

void TDesktopNotices::AskCapabilities() {
  calling_ = true;
  const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                          QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(ask, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    calling_ = false;
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
      // No server: the notice is dropped, as where there is no tray either.
      Trace(QStringLiteral("notice dropped: ") + reply.error().name());
      waiting_.reset();
      return;
    }
    markup_ = reply.value().contains(QStringLiteral("body-markup"));
    SendNext();
  });
}

void TDesktopNotices::SendNotice(const TWaiting& notice) {
  calling_ = true;
  QDBusMessage notify =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  notify.setArguments(NotifyArguments(notice.Text, notice.Title, notice.Kind, notice.DisplayMs,
                                      last_id_, *markup_));
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(notify, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    calling_ = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
      Trace(QStringLiteral("notice dropped: ") + reply.error().name());
      ForgetServer();
    } else {
      last_id_ = reply.value();
    }
    SendNext();
  });
}

void TDesktopNotices::ForgetServer() {
  markup_.reset();
  last_id_ = 0;
}

}  // namespace pelmiro
