#pragma once
// A Dialogs that records every box and answers from a script, so GUI tests can assert the
// exact title, text, icon and buttons of each message.
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/core/dialogs.h"

namespace orufax {

// How a failed comparison shows a box: its texts readable, not as bytes.
inline void PrintTo(const MessageBox& b, std::ostream* os) {
    *os << "{\"" << b.title << "\", \"" << b.text << "\", icon " << static_cast<int>(b.icon) << ", buttons "
        << static_cast<int>(b.buttons) << (b.secondIsDefault ? ", second default" : "") << "}";
}

}  // namespace orufax

namespace orufax::test {

class RecordingDialogs : public Dialogs {
public:
    std::vector<MessageBox> boxes;
    std::vector<std::string> errors;
    std::vector<FilePick> filePicks;
    std::vector<FilePick> savePicks;
    std::vector<std::string> folderPicks;  // start folders asked for

    // Answers in order; when empty, a box is answered with its default button (the first,
    // OK / Yes, unless the box makes the second the default).
    std::deque<MsgResult> answers;
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    // Called after each box is recorded (e.g. to look at the window state meanwhile).
    std::function<void(const MessageBox&)> onShow;
    // Called when a file picker is asked for, before it answers (e.g. to throw).
    std::function<void(const FilePick&)> onPickFile;

    MsgResult Show(const MessageBox& box) override {
        boxes.push_back(box);
        if (onShow) onShow(box);
        if (!answers.empty()) {
            MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        // Unscripted, a box is answered as Enter answers it: with its default button.
        if (box.secondIsDefault && box.buttons != MsgButtons::Ok)
            return box.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
        return box.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }
    std::optional<std::string> PickFile(const FilePick& pick) override {
        filePicks.push_back(pick);
        if (onPickFile) onPickFile(pick);
        if (fileAnswers.empty()) return std::nullopt;
        auto r = fileAnswers.front();
        fileAnswers.pop_front();
        return r;
    }
    std::optional<std::string> PickSaveFile(const FilePick& pick) override {
        savePicks.push_back(pick);
        if (saveAnswers.empty()) return std::nullopt;
        auto r = saveAnswers.front();
        saveAnswers.pop_front();
        return r;
    }
    std::optional<std::string> PickFolder(const std::string& start) override {
        folderPicks.push_back(start);
        if (folderAnswers.empty()) return std::nullopt;
        auto r = folderAnswers.front();
        folderAnswers.pop_front();
        return r;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
};

}  // namespace orufax::test
