#pragma once
// The desktop's notification service: the freedesktop.org interface
// org.freedesktop.Notifications on the session bus, which every Linux desktop provides
// (GNOME, KDE, Xfce, dunst, ...). Every call is asynchronous, so the window never waits
// for a service that is slow or hangs.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>

#include "client/reports/desktop_notice.h"

namespace orufax::platform {

class DBusDesktopNotifier : public QObject, public reports::DesktopNotifier {
    Q_OBJECT
public:
    // `bus`: the session bus, or another one (tests run a bus of their own).
    explicit DBusDesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);

    void Show(const reports::DesktopNotice& notice, std::function<void(bool shown)> shown,
              std::function<void()> opened) override;

    // The program's name and icon as the service shows them (the desktop entry's).
    static constexpr const char* kAppName = "OruFax";
    static constexpr const char* kDesktopEntry = "kr.co.solvane.OruFax";
    // The two actions: a click on the notice itself, and its button.
    static constexpr const char* kDefaultAction = "default";
    static constexpr const char* kReportAction = "report";
    // How long a call may wait for the service before the notice counts as not shown.
    static constexpr int kCallTimeoutMs = 5000;

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    void Notify(const reports::DesktopNotice& notice, bool markup, std::function<void(bool)> shown,
                std::function<void()> opened);

    QDBusConnection bus_;
    bool listening_ = false;
    // What a click on each shown notice opens, by the service's notice id.
    std::map<uint, std::function<void()>> opened_;
};

}  // namespace orufax::platform
