// A desktop's notification service for the end-to-end tests: owns
// org.freedesktop.Notifications on the bus it is given and writes every notice it is sent
// to a file, one line each, tab-separated: id, application, icon, title, body (line breaks
// as \n), actions joined by "|", expiry. A file FILE.click holding an id and an action
// ("1 report") makes it send ActionInvoked, as a click on the notice does.
// Usage: fake_notifications BUS-ADDRESS FILE [CAPABILITY...]; prints "ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    Notifications(QString log, QStringList capabilities)
        : log_(std::move(log)), capabilities_(capabilities) {}

public slots:
    QStringList GetCapabilities() { return capabilities_; }
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int timeout) {
        const uint id = ++last_;
        QString copy = body;
        copy.replace("\n", "\\n");
        QFile f(log_);
        if (f.open(QIODevice::Append)) {
            f.write((QStringList{QString::number(id), app, icon, summary, copy, actions.join("|"),
                                 QString::number(timeout)}
                         .join("\t") +
                     "\n")
                        .toUtf8());
        }
        return id;
    }
    void CloseNotification(uint) {}
    void GetServerInformation() {}

private:
    QString log_;
    QStringList capabilities_;
    uint last_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_notifications BUS-ADDRESS FILE [CAPABILITY...]\n");
        return 2;
    }
    QStringList caps{"actions", "body"};
    for (int i = 3; i < argc; ++i) caps << argv[i];
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), "fake");
    Notifications service(QString::fromLocal8Bit(argv[2]), caps);
    if (!bus.isConnected() ||
        !bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.Notifications")) {
        std::fprintf(stderr, "fake_notifications: cannot own the name on %s\n", argv[1]);
        return 1;
    }
    const QString click = QString::fromLocal8Bit(argv[2]) + ".click";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile f(click);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QStringList parts = QString::fromUtf8(f.readAll()).trimmed().split(' ');
        f.close();
        f.remove();
        if (parts.size() != 2) return;
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << parts[0].toUInt() << parts[1];
        bus.send(signal);
    });
    poll.start(100);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_notifications.moc"
