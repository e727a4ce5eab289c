// Small stand-ins of what a desktop offers on its session bus, for runs of the real program, and
// a client that pokes at what the program offers there:
//
//   dbus_stubs serve [--watcher] [--notifications] [--markup]
//       Prints "bus ADDRESS" (the session bus it is on), takes the names asked for, prints
//       "ready", then one line for each call the program makes, until its standard input closes:
//         item SERVICE SENDER        RegisterStatusNotifierItem (the watcher of a tray)
//         notify ID APP REPLACES ICON SUMMARY BODY ACTIONS HINTS TIMEOUT
//                                    Notify (a notification server; ids count up from 1)
//       Fields are separated by tabs; a tab, a line break or a backslash in a value is written
//       \t, \n, \r or \\. ACTIONS are joined by ",", HINTS are "key=type:value" joined by ";" in
//       the keys' order (type is the D-Bus signature: y for a byte, s for a string).
//       --markup: the server says it takes markup in the body.
//   dbus_stubs call SERVICE PATH INTERFACE METHOD [INT...]
//       Calls a method with 32-bit integer arguments; prints "ok" or "error NAME".
//   dbus_stubs get SERVICE PATH INTERFACE PROPERTY
//       Prints the property's value (a text, a number, or for a list of pictures "pictures N"
//       with N the pictures' count).
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {

QString Escaped(const QString& value) {
  QString out;
  for (const QChar c : value) {
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  return out;
}

void Print(const QStringList& fields) {
  QStringList escaped;
  for (const QString& field : fields) escaped << Escaped(field);
  std::fputs((escaped.join(u'\t') + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

QString HintText(const QVariant& value) {
  if (value.metaType().id() == QMetaType::UChar) return "y:" + QString::number(value.toUInt());
  if (value.metaType().id() == QMetaType::QString) return "s:" + value.toString();
  if (value.metaType().id() == QMetaType::Bool) return "b:" + QString::number(value.toBool());
  if (value.metaType().id() == QMetaType::Int) return "i:" + QString::number(value.toInt());
  if (value.metaType().id() == QMetaType::UInt) return "u:" + QString::number(value.toUInt());
  return QString("?:") + value.typeName();
}

// The watcher of a tray that speaks the StatusNotifierItem protocol: items register with it,
// and it says that a host (the panel that shows them) is there.
class TWatcher : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ Version)

 public:
  explicit TWatcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  QStringList Items() const { return items_; }
  static bool HostRegistered() { return true; }
  static int Version() { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    items_ << service;
    Print({"item", service, message.service()});
    emit StatusNotifierItemRegistered(service);
  }
  void RegisterStatusNotifierHost(const QString& /*service*/) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

// A notification server that shows nothing and writes down what it is sent.
class TNotifications : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  TNotifications(QObject* parent, bool markup) : QDBusAbstractAdaptor(parent), markup_(markup) {}

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    // A notice that replaces one keeps its id.
    const uint id = replaces != 0 && replaces < next_ ? replaces : next_++;
    QStringList hintTexts;
    for (auto it = hints.begin(); it != hints.end(); ++it)
      hintTexts << it.key() + "=" + HintText(it.value());
    Print({"notify", QString::number(id), app, QString::number(replaces), icon, summary, body,
           actions.join(u','), hintTexts.join(u';'), QString::number(timeout)});
    return id;
  }
  QStringList GetCapabilities() const {
    QStringList caps = {"body"};
    if (markup_) caps << "body-markup";
    return caps;
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) const {
    vendor = "Pelmiro tests";
    version = "1";
    specVersion = "1.2";
    return "stub";
  }
  void CloseNotification(uint /*id*/) {}

 signals:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& action);

 private:
  bool markup_;
  uint next_ = 1;
};

int Serve(const QStringList& args) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "dbus_stubs: no session bus\n");
    return 1;
  }
  Print({"bus", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")});
  QObject watcherObject;
  QObject notificationsObject;
  if (args.contains("--watcher")) {
    new TWatcher(&watcherObject);
    if (!bus.registerObject("/StatusNotifierWatcher", &watcherObject) ||
        !bus.registerService("org.kde.StatusNotifierWatcher"))
      return 1;
  }
  if (args.contains("--notifications")) {
    new TNotifications(&notificationsObject, args.contains("--markup"));
    if (!bus.registerObject("/org/freedesktop/Notifications", &notificationsObject) ||
        !bus.registerService("org.freedesktop.Notifications"))
      return 1;
  }
  Print({"ready"});
  // Ends with its standard input: whoever started it ends it by closing that.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&input] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
    }
  });
  return QCoreApplication::exec();
}

int Call(const QStringList& args) {
  if (args.size() < 4) return 2;
  QDBusMessage call = QDBusMessage::createMethodCall(args[0], args[1], args[2], args[3]);
  QList<QVariant> values;
  for (qsizetype i = 4; i < args.size(); ++i) values << args[i].toInt();
  call.setArguments(values);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    Print({"error", reply.errorName()});
    return 1;
  }
  Print({"ok"});
  return 0;
}

int Get(const QStringList& args) {
  if (args.size() != 4) return 2;
  QDBusMessage call =
      QDBusMessage::createMethodCall(args[0], args[1], "org.freedesktop.DBus.Properties", "Get");
  call.setArguments({args[2], args[3]});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
  if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
    Print({"error", reply.errorName()});
    return 1;
  }
  const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
  if (value.canConvert<QDBusArgument>()) {
    // The item's pictures: a list of (width, height, bytes).
    const auto argument = value.value<QDBusArgument>();
    int count = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
      int width = 0;
      int height = 0;
      QByteArray bytes;
      argument.beginStructure();
      argument >> width >> height >> bytes;
      argument.endStructure();
      ++count;
    }
    argument.endArray();
    Print({"pictures", QString::number(count)});
    return 0;
  }
  Print({value.toString()});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) return 2;
  const QString mode = args.takeFirst();
  if (mode == "serve") return Serve(args);
  if (mode == "call") return Call(args);
  if (mode == "get") return Get(args);
  return 2;
}

#include "dbus_stubs.moc"
