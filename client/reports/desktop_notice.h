#pragma once
// A notice on the desktop: the one way the report watch tells the clerk of new failures
// while the program only sits in the background. The desktop's notification service is
// reached by platform code behind this interface.
#include <functional>
#include <string>

namespace orufax::reports {

// Texts in UTF-8, as the desktop takes them.
struct DesktopNotice {
    std::string title;
    std::string body;         // lines separated by "\n"
    std::string actionLabel;  // the notice's one action
};

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Hands the notice to the desktop's notification service without waiting for it.
    // `shown` is called once, later, on the calling thread: true when the service took the
    // notice, false when there is none or it refused. `opened` is called each time the user
    // clicks the notice or its action.
    virtual void Show(const DesktopNotice& notice, std::function<void(bool shown)> shown,
                      std::function<void()> opened) = 0;
};

}  // namespace orufax::reports
