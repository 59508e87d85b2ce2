#pragma once
#include "client/core/dialogs.h"

class QWidget;

namespace orufax {

// The real dialogs: Qt message boxes and pickers, owned by the active window.
class QtDialogs : public Dialogs {
public:
    MsgResult Show(const MessageBox& box) override;
    std::optional<std::string> PickFile(const FilePick& pick) override;
    std::optional<std::string> PickSaveFile(const FilePick& pick) override;
    std::optional<std::string> PickFolder(const std::string& startFolder) override;
    void ShowError(const std::string& text) override;
};

}  // namespace orufax
