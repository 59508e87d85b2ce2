#include "client/shell/qt_application.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "client/shell/dialogs.h"
#include "client/shell/errors.h"

namespace orufax {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (dialogs_) {
            ShowCaught(*dialogs_, e);
        } else {
            std::fprintf(stderr, "OruFax: %s\n", e.what());
        }
    } catch (...) {
        std::fprintf(stderr, "OruFax: internal fault: an exception of unknown type\n");
        if (dialogs_)
            dialogs_->ShowError(InternalFaultText(std::runtime_error("an exception of unknown type")));
    }
    return false;
}

}  // namespace orufax
