#pragma once
// The reply-number window ("회신번호"): created at start and hidden, not destroyed, when it
// closes. Every showing fetches the SMS account's authorised numbers from the linkage
// host; a click on a number asks whether to use it and stores it as the reply number.
#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>

#include "client/shell/startup.h"

class QTableWidget;

namespace orufax::net {
class HttpClient;
}

namespace orufax {

class TOruFaxCallBackForm : public QDialog {
    Q_OBJECT
public:
    explicit TOruFaxCallBackForm(ShellContext& shell, QWidget* parent = nullptr);
    ~TOruFaxCallBackForm() override;

    // Fetches the list anew (each time the window is shown).
    void FormShow();
    // `row` counts the header row as 0, as the grid's fixed row.
    void CallBack_ListClickCell(int row, int col);

    // The read time-out of the list request (tests shorten it).
    void SetReadTimeout(std::chrono::milliseconds t) { readTimeout_ = t; }
    bool Fetching() const { return fetching_; }

    QTableWidget* CallBack_List;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ResetGrid();
    void LogFailure(const std::string& textCp949);

    ShellContext& shell_;
    std::chrono::milliseconds readTimeout_{10000};
    // A fetch is under way: its wait lets events through, and a showing meanwhile must not
    // start a second one.
    bool fetching_ = false;
};

}  // namespace orufax
