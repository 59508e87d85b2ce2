#pragma once
// The notice window: the notice page in a web view, a close button and the box that keeps
// notices away for a day. It reads what the start left in LF_Var.
#include <QWidget>

class QCheckBox;
class QPushButton;
class QWebEngineView;

namespace orufax::notice {

class TLF_Notice_Form : public QWidget {
    Q_OBJECT
public:
    explicit TLF_Notice_Form(QWidget* parent = nullptr);

    QWebEngineView* WebBrowser1 = nullptr;
    QPushButton* btn_close = nullptr;
    QCheckBox* cbx_close = nullptr;

    // The designed client area; the controls keep these distances to its bottom edge.
    static constexpr int kDesignedWidth = 572;
    static constexpr int kDesignedHeight = 448;

signals:
    // After the window closed (by any way) and the flag, if due, was written.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void btn_closeClick();

private:
    void FormShow();
    bool FormCloseQuery();
    void PlaceControls();

    bool shown_ = false;
};

}  // namespace orufax::notice
