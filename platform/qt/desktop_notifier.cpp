#include "platform/qt/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace orufax::platform {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

DBusDesktopNotifier::DBusDesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

void DBusDesktopNotifier::Show(const reports::DesktopNotice& notice, std::function<void(bool)> shown,
                               std::function<void()> opened) {
    if (!bus_.isConnected()) {
        // No session bus at all: told later, as a service's answer would be.
        QTimer::singleShot(0, this, [shown] { shown(false); });
        return;
    }
    if (!listening_) {
        listening_ = bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
                                  SLOT(ActionInvoked(uint, QString))) &&
                     bus_.connect(kService, kPath, kInterface, "NotificationClosed", this,
                                  SLOT(NotificationClosed(uint, uint)));
    }
    // A service that takes markup in the body would read "<" and "&" of a name as markup;
    // one that does not shows the text as it is.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice, shown, opened](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> caps = *w;
                if (caps.isError()) {
                    shown(false);  // no service on the bus
                    return;
                }
                Notify(notice, caps.value().contains("body-markup"), shown, opened);
            });
}

void DBusDesktopNotifier::Notify(const reports::DesktopNotice& notice, bool markup,
                                 std::function<void(bool)> shown, std::function<void()> opened) {
    QString body = Text(notice.body);
    if (markup) body = body.toHtmlEscaped();
    const QString label = Text(notice.actionLabel);
    QVariantMap hints;
    hints.insert("desktop-entry", QString(kDesktopEntry));
    hints.insert("category", QString("transfer.error"));
    hints.insert("urgency", QVariant::fromValue(static_cast<uchar>(1)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // A failed fax stays on the desktop until the clerk has seen it: no expiry (0).
    call << QString(kAppName) << 0u << QString(kDesktopEntry) << Text(notice.title) << body
         << QStringList{kDefaultAction, label, kReportAction, label} << hints << 0;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, shown, opened](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> id = *w;
                if (id.isError()) {
                    shown(false);
                    return;
                }
                opened_[id.value()] = opened;
                shown(true);
            });
}

void DBusDesktopNotifier::ActionInvoked(uint id, const QString& action) {
    auto it = opened_.find(id);
    if (it == opened_.end() || (action != kDefaultAction && action != kReportAction)) return;
    // A copy: what it opens may show a window whose waits deliver the notice's closing.
    const std::function<void()> open = it->second;
    if (open) open();
}

void DBusDesktopNotifier::NotificationClosed(uint id, uint) { opened_.erase(id); }

}  // namespace orufax::platform
