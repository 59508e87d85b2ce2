#pragma once
// The pieces the main window's pages are built from: every page has the same client
// area, the same send row and the same footer, so each page class builds its controls
// from these and only says what differs.
#include <QLabel>
#include <QRect>
#include <QString>
#include <functional>

#include "client/shell/page_host.h"
#include "client/shell/qt_named.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace orufax {

namespace page_parts {

inline constexpr int kClientWidth = 395;
inline constexpr int kClientHeight = 396;
inline constexpr int kSendRowY = 318;  // send and exit buttons
inline constexpr int kFooterY = 354;   // logo and support desk

QPushButton* Button(QWidget* parent, const QString& caption, const char* name, QRect geometry);
QLabel* Label(QWidget* parent, const QString& text, QRect geometry, const char* name = nullptr);
QLineEdit* ReadOnlyField(QWidget* parent, const char* name, QRect geometry);
// A read-only preview in the fixed-pitch font, both scroll bars always shown.
QPlainTextEdit* Preview(QWidget* parent, const char* name, QRect geometry);
// A page heading: bold, 24 pixels, centred. The page must already be in the page list,
// whose font it takes.
QLabel* Heading(QWidget* page, const QString& text, int y, const char* name);
// The send button at its place in the send row.
QPushButton* SendButton(QWidget* page, const char* name);

// The row of a page that picks a file ("전송파일", the read-only path, "파일선택"), the
// preview below it and the send button.
struct FileRow {
    QLineEdit* field;
    QPushButton* pick;
    QPlainTextEdit* preview;
    QPushButton* send;
};
FileRow AddFileRow(QWidget* page, const char* label, const char* field, const char* pick, const char* preview,
                   const char* send);

// The footer every page carries (the logo that opens the home page, the support desk)
// and the exit button of the send row, which closes the main window; returns that button.
QPushButton* AddFooter(PageHost& host, QWidget* page, const char* imageName, const char* exitName);

// A new page at its place in the main window's page list, where the window keeps an
// empty stand-in until the page is made (it may be made only when first needed).
QWidget* AddPage(PageHost& host, Page which, const char* name);

}  // namespace page_parts

}  // namespace orufax
