#pragma once
// Every message box and file or folder picker of the program goes through this seam:
// windows ask it, the real implementation shows Qt dialogs, and tests install one that
// records each box and answers from a script. Texts are UTF-8.
#include <optional>
#include <string>

namespace orufax {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageBox {
    std::string title;
    std::string text;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    // Stays above every window and belongs to none (a question asked from a small window
    // that must not hide behind the main one).
    bool topmost = false;
    // The second button (Cancel, No) is the default one, taken by Enter: for a question
    // whose safe answer is not to go on.
    bool secondIsDefault = false;

    bool operator==(const MessageBox&) const = default;
};

struct FilePick {
    std::string title;
    std::string startFolder;    // for a save picker: the suggested file, with its folder
    std::string filterName;     // e.g. "팩스전송파일"
    std::string filterPattern;  // e.g. "*.txt"
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MsgResult Show(const MessageBox& box) = 0;
    // The chosen file's full path, or nullopt when cancelled.
    virtual std::optional<std::string> PickFile(const FilePick& pick) = 0;
    // The file to write, chosen in a save picker (which asks before replacing one), or
    // nullopt when cancelled.
    virtual std::optional<std::string> PickSaveFile(const FilePick& pick) = 0;
    // The chosen folder, or nullopt when cancelled.
    virtual std::optional<std::string> PickFolder(const std::string& startFolder) = 0;
    // The platform's standard error box for an unexpected failure inside a handler.
    virtual void ShowError(const std::string& text) = 0;
};

}  // namespace orufax
